#pragma once
// The backup archive writer: a ustar archive, optionally behind the 128-byte
// text prefix, with one block of NUL bytes as end marker (tar_header.hpp has
// the layout). The archive is built under a temporary name in the target's
// folder and replaces the target the safe way (safe_write.hpp) only when
// `commit` succeeded, so an older archive of that name survives a failed or
// cancelled backup, and no archive is ever left behind incomplete. Its
// temporary is held against the sweeps of other running copies while it is
// written (Sweep_guard::held).
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/file_system.hpp"
#include "foundation/safe_write.hpp"
#include "foundation/user_cancel.hpp"

namespace sarnik::tar {

// A folder whose content is being packed: as the caller named it, as it
// really is (links resolved), and its entry name in the archive (empty for
// the base folder itself, else ending in '/').
struct Name_root {
  std::filesystem::path folder;
  std::filesystem::path resolved;
  std::string name;
};

// What a caller sees of the files that add_folder and add_folder_contents
// pack: each file's bytes in order as they are copied into the archive, so
// that it can check them without reading the file a second time. What a call
// throws fails the archive.
class File_watch {
 public:
  virtual ~File_watch() = default;
  // The file at `path` (as the folder's listing names it) is to be copied.
  virtual void begin(const std::filesystem::path& path) = 0;
  // Its next bytes, at most 256 KiB at a time.
  virtual void bytes(std::string_view data) = 0;
  // All its bytes were copied, as many as its entry's header promised.
  virtual void end() = 0;
};

// A file or folder of what is being packed that no archive can hold: a name
// too long for an entry or one the reader refuses, a link that leads out of
// the folder packed, a file or folder that cannot be read, listed or looked
// at (whatever the system's reason), or that changes while it is packed.
// Every failure on the side of what is packed comes as this type: it
// belongs to the folder being packed, not to the archive's target. The text
// names the file, gives the system's reason in Danish, and says what the
// user can do.
class Unpackable_file : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure of the archive's target: the archive file could not be made,
// written, forced to disk or given its name (a full disk, a folder gone or
// write-protected, no access). Every failure on the target's side comes as
// this type. The text names the archive file and gives the system's reason
// in Danish; it never names a file being packed, which is not at fault.
class Target_error : public std::runtime_error {
 public:
  Target_error(const std::string& text, std::filesystem::path target, std::error_code code)
      : std::runtime_error(text), target_(std::move(target)), code_(code) {}
  // The archive's path, as the caller named it.
  const std::filesystem::path& target() const noexcept { return target_; }
  // The system's error; empty where there was none.
  std::error_code code() const noexcept { return code_; }

 private:
  std::filesystem::path target_;
  std::error_code code_;
};

// Files packed from memory in place of what the disk holds, by their path
// as the folder's listing names them (the folder as the caller named it,
// then the file's name): a backup packs the master data it is about to
// stamp before any of it reaches the disk. A file of these that the folder
// does not hold is packed all the same, in its place by name. They are kept
// by folder, so that each folder packed finds its own at once, however many
// folders have some: a system backup packs hundreds of books, each with its
// own.
class Contents_in_place {
 public:
  // The files of one folder, by name.
  using Files = std::map<std::string, std::string, std::less<>>;
  // `content` is packed in place of the file at `path`, the last one given
  // for a path. Precondition: `path` ends in a file name.
  void put(const std::filesystem::path& path, std::string content);
  // The files given for `folder` (named as by put, a separator at its end or
  // not); nullptr when there are none.
  const Files* in_folder(const std::filesystem::path& folder) const;

 private:
  std::map<std::filesystem::path, Files> by_folder_;
};

class archive {
 public:
  // Starts an archive for `archive_path` whose entry names are formed against
  // `base_folder`, and writes the prefix when `noise` is not empty. Raises
  // `user_cancel` when `cancel` is set, std::runtime_error "noise too long"
  // for a `noise` above 72 bytes (both before any file is made) and
  // Target_error "Kunne ikke oprette filen \"<archive_path>\":\n<the
  // system's reason>" when the file cannot be made or the prefix written.
  archive(std::filesystem::path archive_path, std::filesystem::path base_folder,
          const Cancel_flag* cancel, std::string noise);
  // An archive that was not committed is closed and removed; never throws.
  ~archive();
  archive(const archive&) = delete;
  archive& operator=(const archive&) = delete;

  // Appends one file entry. Exactly the number of bytes named in its header is
  // copied: a file that shrinks or grows meanwhile fails the archive. Checks
  // `cancel` before every 256 KiB chunk. Raises Unpackable_file for the file,
  // Target_error "Fejl under skrivning af arkivet \"<archive_path>\":\n<the
  // system's reason>" when the archive cannot be written (a full disk reads
  // as one), and `user_cancel`.
  void add_file(const std::filesystem::path& path, const Cancel_flag* cancel);

  // Appends one file entry named `name` (relative to the base folder, '/' as
  // separator) holding `content`, for a file that exists only in memory.
  // Raises the writer's Target_error and `user_cancel`.
  void add_content(const std::string& name, std::string_view content, const Cancel_flag* cancel);

  // Appends an entry for `folder`, then everything inside it (sorted by name,
  // links followed, other than files and folders skipped, and the temporaries
  // of safe writes too: is_temporary_name), each folder's entry before its
  // content. A `folder` that is itself a link is packed through it under the
  // link's name. What cannot be packed raises Unpackable_file: a link inside
  // it that leads out of the folder it leads to "Filen \"<path>\" er en
  // henvisning til et sted uden for mappen \"<folder>\"…", a name the
  // reader would refuse (a control character of ASCII, bytes that are no
  // UTF-8) "Filen \"<path, utf_convert::visible_form>\" har et navn med
  // kontroltegn eller ugyldige tegn…", a name whose entry would be longer
  // than an entry holds "Filen (Mappen) \"<path, visible_form>\" har et for
  // langt navn…", a file or folder that cannot be read (with the system's
  // reason) or that changes while it is packed. The writer's failures raise
  // Target_error as add_file. Checks `cancel` before the folder, every
  // sub-folder and every chunk of file data. `watch`, when given, sees every
  // file packed from the disk. A file of `in_place`, when given, is packed
  // with the bytes it holds there instead of the disk's (and is not shown to
  // `watch`).
  void add_folder(const std::filesystem::path& folder, const Cancel_flag* cancel, File_watch* watch = nullptr,
                  const Contents_in_place* in_place = nullptr);
  // What add_folder appends after the folder's own entry: everything inside
  // `folder`, entry by entry. Checks `cancel` before every entry as well.
  void add_folder_contents(const std::filesystem::path& folder, const Cancel_flag* cancel,
                           File_watch* watch = nullptr, const Contents_in_place* in_place = nullptr);

  // Writes the end marker, forces the data to disk and gives the archive its
  // name. Raises Target_error "Fejl under behandling af filen
  // \"<archive_path>\":\n<the system's reason>" when any of
  // this fails; an archive that did not get its name is removed (one whose
  // folder could not be synchronised afterwards stays). Does nothing when not
  // open.
  void commit();
  // The part of commit before the name: the end marker written and the data
  // forced to disk, for a caller that waits for a check of its own before it
  // names the archive; commit then only gives the name. Raises and removes
  // the archive as commit does. Does nothing when not open or done before.
  void finish_data();

  // Whether the archive is still being written (neither committed nor failed
  // in commit).
  bool is_open() const noexcept { return staged_ != nullptr; }

 private:
  void write_all(const char* data, std::size_t length, const std::string& error_text);
  // Appends a file entry named `name` (checked) holding `content`.
  void add_content_entry(const std::string& name, std::string_view content);
  // What a failed write of an entry says: the archive could not be written.
  std::string write_error_text() const { return "Fejl under skrivning af arkivet \"" + archive_path_.string() + "\""; }
  // Raises Target_error for a failure of the staged file, after discarding it.
  [[noreturn]] void fail_target(const std::string& text, const Write_error& e);
  // The base folder as it really is, resolved once.
  const std::filesystem::path& resolved_base() const;
  Name_root root_of(const std::filesystem::path& folder) const;
  // The entry name comes from `name_of`, asked once the file or folder is
  // known to be packed. Without `follow`, a link found at `path` fails the
  // archive as a changed file.
  void internal_add_file(const std::filesystem::path& path, const std::function<std::string()>& name_of,
                         bool follow, const Cancel_flag* cancel);
  void add_folder_below(const std::filesystem::path& folder, const std::function<std::string()>& name_of,
                        bool follow, const Name_root& root, const Cancel_flag* cancel,
                        std::set<std::pair<dev_t, ino_t>>& visiting);
  // What a folder holds, by name, with the files of `in_place_` that lie in
  // it among them, and those files.
  struct Folder_entries {
    std::vector<Listed_entry> entries;
    const Contents_in_place::Files* in_place = nullptr;
  };
  Folder_entries entries_of(const std::filesystem::path& folder) const;
  // One listed entry of the folder whose entry name is `folder_name`, packed
  // from `in_place` (that folder's files in memory, or none) where it is
  // there.
  void add_entry(const Listed_entry& entry, const Contents_in_place::Files* in_place, const std::string& folder_name,
                 const Name_root& root, const Cancel_flag* cancel, std::set<std::pair<dev_t, ino_t>>& visiting);
  bool is_own_file(dev_t device, ino_t inode) const noexcept;
  void discard() noexcept;

  std::filesystem::path archive_path_;
  std::filesystem::path base_folder_;
  mutable std::optional<std::filesystem::path> resolved_base_;
  const Cancel_flag* cancel_;
  std::string noise_;
  std::unique_ptr<Staged_file> staged_;
  std::unique_ptr<char[]> buffer_;  // a header and one chunk of file data, reused
  dev_t device_ = 0;
  ino_t inode_ = 0;
  File_watch* watch_ = nullptr;  // during add_folder and add_folder_contents
  const Contents_in_place* in_place_ = nullptr;  // likewise
};

// Archives everything inside `folder` (the folder itself gets no entry, names
// are relative to it; temporaries are left out as by add_folder) into
// `archive_path` and commits it. `cancel` is checked as by
// add_folder_contents. On failure nothing is left at
// `archive_path` (an existing file there stays as it was) and the exception
// travels on.
void pack_folder(const std::filesystem::path& folder, const std::filesystem::path& archive_path,
                 const Cancel_flag* cancel, std::string_view noise);

}  // namespace sarnik::tar
