#pragma once
// The one safe way to replace a file: the new content is written to a
// temporary file in the target's folder, checked, made durable, and only then
// renamed over the target; the folder is made durable last. A failure at any
// step leaves every target exactly as it was. All calls go through the file
// layer in force (file_system.hpp).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "foundation/file_system.hpp"
#include "foundation/user_cancel.hpp"

namespace sarnik {

// A failed safe write. The Danish text names the target file (or folder),
// then ":" and, on a line of its own, the operating system's reason in Danish
// (with_danish_reason); code() holds that reason. Callers put their own
// context in front of the text.
class Write_error : public std::runtime_error {
 public:
  Write_error(const std::string& text, std::error_code code);
  std::error_code code() const { return code_; }

 private:
  std::error_code code_;
};

// Whether a staged file holds its second names against the sweep for what
// killed writers left (remove_abandoned_temporaries), for a file written
// into a folder that another running copy of the program may sweep
// meanwhile (a backup folder): its temporary, from its creation until it is
// renamed into place or removed, and the copy that keeps the old target
// while replace_files puts the new one in place, are each locked
// (File_system::lock_file) before a sweep can take them for a dead writer's.
// A file system that has no such locks writes them unheld (logged), and its
// sweeps remove nothing.
enum class Sweep_guard { none, held };

// New content for one target, held under a temporary name beside it until
// replace_files puts it in the target's place. Destroying a staged file that
// has not replaced its target removes the temporary file and nothing else.
class Staged_file {
 public:
  // Creates the temporary file. Throws Write_error
  // "Kunne ikke oprette filen \"<target>\"".
  explicit Staged_file(std::filesystem::path target, Sweep_guard guard = Sweep_guard::none);
  Staged_file(Staged_file&& other) noexcept;
  Staged_file& operator=(Staged_file&&) = delete;
  ~Staged_file();

  // Adds bytes at the end. Precondition: not finished. Throws Write_error
  // "Fejl ved skrivning af filen \"<target>\""; the staged file is then
  // unusable.
  void append(std::string_view data);
  // Adds the first `bytes` bytes of the open file `source` at the end
  // (Writable_file::append_copy). Throws and fails as append does.
  void append_copy(int source, std::uint64_t bytes);
  // Makes the content durable and closes the temporary file. Precondition: not
  // finished. Throws Write_error as append does.
  void finish();
  // Closes the temporary file and leaves making its content durable to
  // replace_file_groups, which syncs all the files it puts in place
  // together. Precondition and failures as for finish.
  void finish_unsynced();

  bool finished() const { return finished_; }
  bool replaced() const { return replaced_; }
  const std::filesystem::path& target() const { return target_; }
  const std::filesystem::path& temporary() const { return temporary_; }

 private:
  friend void replace_files(std::span<Staged_file* const> files);
  friend void replace_file_groups(std::span<const std::vector<Staged_file*>> groups,
                                  std::vector<std::filesystem::path>* old_copies);
  [[noreturn]] void fail(const std::system_error& error);
  void close_file(bool sync);
  void hold_temporary();

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::unique_ptr<Writable_file> file_;
  Sweep_guard guard_;
  std::unique_ptr<File_lock> held_;  // the temporary's lock, when guarded
  bool finished_ = false;
  bool synced_ = false;
  bool failed_ = false;
  bool replaced_ = false;
};

// Puts every staged file in its target's place, in the given order, then makes
// the folders durable. All or nothing: when any step fails, each target is
// restored to what it was (missing targets stay missing) and Write_error is
// thrown: "Kunne ikke erstatte filen \"<target>\"" or, when a folder could not
// be made durable, "Fejl ved skrivning af mappen \"<folder>\"".
// Two or more files inside the first target's folder (or below it) are also
// all or nothing across a killed process: before the first of them is renamed
// a replacement record (replacement_record_path of the first target) is made
// durable, and it is removed last; the next reader completes what it finds
// with complete_interrupted_replacements. Targets outside that folder are put
// in place before all others and made durable before the record is written,
// so a killed process leaves them new with the rest old, or everything new.
// Precondition: every file is finished (synced) and none has replaced its
// target yet.
void replace_files(std::span<Staged_file* const> files);

// A failed replace_file_groups: the group whose step failed, or none when a
// sync made for all groups together failed.
class Group_write_error : public Write_error {
 public:
  Group_write_error(const Write_error& error, std::optional<std::size_t> group)
      : Write_error(error), group_(group) {}
  std::optional<std::size_t> group() const { return group_; }

 private:
  std::optional<std::size_t> group_;
};

// Puts the files of many groups in place, each group as replace_files would
// (a group of two or more files gets its replacement record, so a killed
// process leaves every group whole, old or new), with the syncs made together
// for all groups (File_system::sync_files): one for the new content, one for
// the records and the names in the groups' folders, one for the renames,
// instead of a wait for the disk per file and folder in turn; nothing else
// on the disk is waited for. Files finished with finish_unsynced are made
// durable here. A failed sync is named by the first group's folder. All or
// nothing on failure: every group is put back as it was and
// Group_write_error is thrown, with the texts of replace_files. The second
// names that kept the old contents (temporaries, ".old") are removed last;
// with `old_copies` they are left to the caller instead, added to it: their
// removal waits for the disk on some file systems, and the caller may make
// it while it does other work (remove_files_quietly). Precondition: every
// group non-empty, its files finished, in one folder and none has replaced
// its target yet.
void replace_file_groups(std::span<const std::vector<Staged_file*>> groups,
                         std::vector<std::filesystem::path>* old_copies = nullptr);

// Removes the files through the file layer, several at a time; a name that
// cannot be removed is left. Never throws.
void remove_files_quietly(const std::vector<std::filesystem::path>& paths) noexcept;

// The replacement record that replace_files keeps beside `first_target` while
// it replaces several files: a hidden name ending in ".replacing".
std::filesystem::path replacement_record_path(const std::filesystem::path& first_target);

// Finishes every replacement that a killed process left half done in
// `folder`: a whole record has its remaining renames done (the new state), a
// damaged one (the process died while writing it, before any rename) has its
// temporaries removed (the old state). Leftover second names of old content go
// too, and the record last. Returns whether a record was found. The caller
// holds the lock that keeps other writers of the folder out. Throws Write_error
// "Kunne ikke erstatte filen \"<target>\"" when a rename fails or a look at
// what the record names fails (a look cannot tell, and a guess could lose
// the new state or refuse a sound record), Read_error (regular_file.hpp)
// for a record that the system would not let be read, and
// std::runtime_error "Mappen \"<folder>\" kunne ikke læses:\n<the system's
// reason>" when the folder (there) cannot be listed.
// A record may have come from anywhere (a restored archive brings its own),
// so only what this writer does is done: a temporary renamed over its own
// target beside it, under the name temporary_name_beside gave it, both inside
// `folder` (no absolute path outside it, no "..", no link on the way down, the
// temporary a plain file). A whole record that asks for anything else changes
// nothing and is refused as a damaged file: std::runtime_error
// "Konsistenscheck fejlede for filen \"<record>\"" (the details are logged).
// Of a damaged record only such temporaries and old copies are removed.
bool complete_interrupted_replacements(const std::filesystem::path& folder);
// The same for the one record that a replacement beginning with
// `first_target` leaves, for folders whose files have locks of their own.
bool complete_interrupted_replacement(const std::filesystem::path& first_target);

// The temporaries that the whole records in `folder` still have to put in
// place (complete_interrupted_replacements would rename them): the new
// content of an interrupted replacement, which a copy of the folder needs
// beside its record. An entry that cannot be looked at counts, so that
// nothing the completion may need is dropped. Reads only; never throws.
std::set<std::filesystem::path> pending_temporaries(const std::filesystem::path& folder);

// The complete safe write of one file: stage `content`, finish, replace.
// Throws Write_error as above.
void write_file_safely(const std::filesystem::path& target, std::string_view content);

// A name for a temporary file beside `target` that no other writer of this
// or another running process uses: ".<target's name>.<process id>-<n><suffix>",
// where `suffix` is ".tmp" (new content) or ".old" (a kept copy of the old).
std::filesystem::path temporary_name_beside(const std::filesystem::path& target, std::string_view suffix);

// The target's name when `file_name` (a name without folder) has the form
// temporary_name_beside gives, else nothing. A look-alike of the user's own
// (".notes.tmp") is no temporary. This one test decides what the sweeps below,
// the damaged-record clean-up and the backup archives count as ours.
std::optional<std::string_view> temporary_target_name(std::string_view file_name);
inline bool is_temporary_name(std::string_view file_name) { return temporary_target_name(file_name).has_value(); }

// Removes the temporaries that killed writers left in `folder` and in every
// folder below it (links are not followed); other files stay. Returns how
// many went and logs that number at info severity. The caller holds the lock
// that keeps every other writer, of this and of other running processes, out
// of the whole tree, and has completed its replacement records first (their
// temporaries are new content). A name that cannot be removed is logged and
// left; never throws.
std::size_t remove_leftover_temporaries(const std::filesystem::path& folder);
// The same for the temporaries of the given targets only, beside each, for a
// folder shared by files under locks of their own: the caller holds the lock
// of these targets.
std::size_t remove_leftover_temporaries_of(std::span<const std::filesystem::path> targets);

// The new content that a sweep left because it was written to lately: how
// many files, their bytes, and the time (of the real-time clock, in
// nanoseconds) from which a sweep with the same rule may take all of them.
struct Leftovers_written_lately {
  std::size_t files = 0;
  std::uintmax_t bytes = 0;
  std::int64_t free_from_ns = 0;
};

// Removes from `folder` (not below it) what writers killed while they put a
// file in place left beside the targets whose names `of_kind` accepts, with
// no lock of the caller's: their temporaries and the copies that kept the
// old targets (".tmp" and ".old" under the names temporary_name_beside
// gives, plain files), each only once it is locked here (File_system::
// lock_file): a staged file guarded with Sweep_guard::held holds its names
// for as long as its writer runs, so what another running writer writes is
// never taken. A copy of an old target whose target is missing (a writer
// killed while it put the old target back) may be its only copy: the newest
// such copy gets the target's name back (a second name, never over a file
// that has it) and the others go; where that cannot be done it stays. The
// temporaries that a replacement record in the folder still has to put in
// place (pending_temporaries) stay too. A name that cannot be looked at,
// locked or removed is logged and left; a folder that cannot be listed is
// logged. Only names of the writer's shape are looked at, never the
// targets beside them. `cancel` is read before the listing, after it, and
// before every look, lock, naming back and removal, each of which may be a
// round trip to a share. New content whose file was modified within the
// last `written_within` stays too: a writer that takes no lock (an older
// version of the program) may be writing it still; `written_lately`, when
// given, is told what so stayed. Returns how many went (logged at info
// severity); never throws.
std::size_t remove_abandoned_temporaries(const std::filesystem::path& folder,
                                         const std::function<bool(std::string_view target_name)>& of_kind,
                                         const Cancel_flag* cancel = nullptr, std::chrono::seconds written_within = {},
                                         Leftovers_written_lately* written_lately = nullptr) noexcept;

}  // namespace sarnik
