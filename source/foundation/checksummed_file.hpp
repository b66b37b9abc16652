#pragma once
// Checksummed data files. Every data file of a book, the book index and the
// settings carry a sidecar named after the file with ".checksum" appended,
// holding the file's fingerprint: the MD5 digest of a fixed program constant
// followed by the file's bytes, as 32 lower-case hexadecimal digits. Readers
// refuse a file whose fingerprint does not match, so a change made outside
// the program is caught before the file is read.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <exception>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "foundation/md5.hpp"
#include "foundation/regular_file.hpp"
#include "foundation/safe_write.hpp"

namespace sarnik {

// The bytes of a checksummed data file as a reader or a writer met them: the
// fingerprint's running sum over them (the seed and every byte, unfinished)
// and the identity of the file that held them (file_system.hpp). A writer
// can carry such bytes into a longer version of the file
// (fingerprint_protected_ofile::begin_with): without reading them again when
// the identity is settled, that is, taken more than one step of the file's
// times after its last change on a file system whose change time is the
// kernel's own (identity_settled), so that any later change of the file
// shows in it; else only after reading them and finding them the same.
struct Fingerprinted_bytes {
  MD5Sum sum;
  File_identity identity;
  bool settled = false;
};

// Such bytes as a replacement learns them once its file is in place, shared
// by the writer's owner with whoever carries them on: empty until then, and
// when they could not be learnt.
using Placed_bytes = std::shared_ptr<const std::optional<Fingerprinted_bytes>>;

// The sidecar's path: the data file's path with ".checksum" appended.
std::filesystem::path fingerprint_path(const std::filesystem::path& data_file);

// The fingerprint of the file's present bytes. Throws std::runtime_error
// "Kunne ikke åbne filen <path>" or the read error of md5_of_file.
std::string compute_fingerprint(const std::filesystem::path& data_file);
// The fingerprint of bytes held in memory, as compute_fingerprint gives it for
// a file of these bytes. Throws gsl::narrowing_error above 4294967295 bytes.
std::string fingerprint_of(std::string_view content);
// A fingerprint to be fed a file's bytes piece by piece (MD5Sum::update);
// finalize() then gives what fingerprint_of gives for them.
MD5Sum start_fingerprint();

// The fingerprint that the sidecar of `data_file` holds, as the readers
// compare it (its first word): empty when the sidecar stands there but is no
// regular file (it matches no fingerprint), nothing when there is none.
// A sidecar that is there but that the system will not let be opened or
// read throws Read_error (regular_file.hpp); an open that fails where no
// sidecar stands (too many files open) throws it naming `data_file`.
std::optional<std::string> sidecar_fingerprint(const std::filesystem::path& data_file);

// Writes the sidecar of an existing data file, the safe way (safe_write.hpp).
// Throws the fingerprint's errors or Write_error; the old sidecar then stays.
void write_fingerprint(const std::filesystem::path& data_file);

// Appends `tail` to an existing data file (made durable), then writes its new
// sidecar the safe way. `present`, when given, is the fingerprint's running
// sum over the file's present bytes (as validate_fingerprint hands it out),
// which spares reading the file again; the caller vouches that the file has
// not changed since. Unlike fingerprint_protected_ofile this changes the
// data file in place: a failure or a killed process between the two steps
// leaves the file longer than its sidecar says, which every reader refuses.
// Meant only for a file in a folder that nothing refers to yet and that is
// removed when the operation fails (a book being restored). Throws the file
// layer's std::system_error, the fingerprint's errors and Write_error.
void append_to_checksummed_file(const std::filesystem::path& data_file, std::string_view tail,
                                const MD5Sum* present = nullptr);

// True when the sidecar holds the data file's fingerprint (its first word is
// compared; a trailing line end is harmless, upper-case digits are not).
// Without a sidecar the answer is `accept_missing`; a sidecar or data file
// that is no regular file gives false at once, and so does a data file
// missing beside its sidecar. Failures are logged at error severity; a
// sidecar or data file that is there but that the system would not let be
// read throws Read_error (regular_file.hpp), and any other failure that says
// nothing of the files (no memory) is thrown as it is: only a file that
// fails its check gives false. When the fingerprint was computed and matches,
// `present` (if given) receives its running sum, unfinished: the seed and the
// file's bytes as they were read.
bool validate_fingerprint(const std::filesystem::path& data_file, bool accept_missing,
                          std::optional<MD5Sum>* present = nullptr);

// Writes a data file and its sidecar the safe way. The content goes to a
// temporary file beside the target while the fingerprint is computed on the
// way; nothing at the target changes until close() succeeds.
//
//   fingerprint_protected_ofile out(path);
//   if (!out.is_open()) throw ...;     // the temporary could not be created
//   out << ...;                        // write as to any stream
//   out.close();                       // throws Write_error; old files stay
//
// An object destroyed without a successful close() (an exception on the way,
// an early return) leaves the old data file and sidecar untouched and removes
// its temporary files.
class fingerprint_protected_ofile : public std::ostream {
 public:
  // Opens the temporary file. The mode is accepted for the callers' sake; the
  // file is always written whole, as bytes. An open failure shows only in the
  // stream state and in is_open().
  explicit fingerprint_protected_ofile(const std::filesystem::path& path,
                                       std::ios_base::openmode mode = std::ios_base::out | std::ios_base::binary |
                                                                      std::ios_base::trunc);
  ~fingerprint_protected_ofile() override;
  fingerprint_protected_ofile(const fingerprint_protected_ofile&) = delete;
  fingerprint_protected_ofile& operator=(const fingerprint_protected_ofile&) = delete;

  // True from a successful open until close() or a failure.
  bool is_open() const { return state_ == State::open || state_ == State::prepared; }
  const std::filesystem::path& path() const { return path_; }

  // Checks the stream, makes the content durable, writes the sidecar the same
  // way and replaces the old data file and sidecar. Throws Write_error (or
  // std::runtime_error "Fejl ved skrivning af filen \"<path>\"" when the
  // stream failed; Write_error "Kunne ikke oprette filen \"<path>\"..." when
  // it never opened) and leaves the old files as they were; the stream is bad
  // afterwards, and a later close() throws the same error again. A close()
  // after a successful one does nothing.
  void close();

  // The first half of close(): content and sidecar are durable under their
  // temporary names; nothing at the target has changed yet. Used with
  // replace_together() when several files must change as one. Throws as
  // close() does.
  void prepare();

  // Starts the content with the bytes of the file now at path(), when it is
  // still the file `known` describes (the same identity, before and after
  // the copy), and the fingerprint carries on from their sum. Bytes of a
  // settled identity are copied without passing through the program (shared
  // with the old file where the file system allows); the others are read,
  // summed and written in one pass, and carried only when their sum is the
  // known one. The old file stays as it is. False, with nothing written, when
  // the file is another, changed or gone: the caller then writes the whole
  // content. Call before anything else is written. Throws as the writes do.
  bool begin_with(const Fingerprinted_bytes& known);

  // Asks the replacement to learn the bytes of the new file as it puts them
  // in place (written()), for a caller that will carry them on. Call before
  // prepare(). The replacement then waits, where needed, until the identity
  // can be settled: at most one step of the file system's times, and only
  // on one whose change time is the kernel's own, in fine steps
  // (Stamp_keeping). An identity not settled by then (whole seconds, times
  // ahead of the clock, any other file system) is left unsettled, and the
  // next writer reads the bytes.
  void keep_written() { keep_written_ = true; }

  // After the replacement of a writer that keeps what it wrote: the bytes of
  // the new file and its identity as put in place. Empty when they could not
  // be learnt (the file changed meanwhile) or were not asked for.
  const std::optional<Fingerprinted_bytes>& written() const { return written_; }

  // The cause of a failed write of the stream, which a caller that only sees
  // the stream go bad passes on; null when no write failed.
  std::exception_ptr write_failure() const;

 private:
  friend void replace_together(std::span<fingerprint_protected_ofile* const> files);
  enum class State { open, prepared, replaced, failed };
  class Buffer;
  void drop_files(State state);
  [[noreturn]] void fail_with(const std::exception& error);
  void throw_if_failed() const;
  // After the rename: learns written_ from placed_.
  void learn_placed() noexcept;
  // Starts the content anew, as when just opened. Throws Write_error.
  void start_again();

  // The staged data file, read-only, with its sum and identity before the
  // rename: what the replacement learns written_ from.
  struct Placed {
    int fd = -1;
    MD5Sum sum;
    File_identity identity;
    ~Placed();
  };

  std::filesystem::path path_;
  State state_ = State::open;
  std::exception_ptr failure_;  // the first failure, thrown again by later calls
  std::unique_ptr<Buffer> buffer_;
  std::unique_ptr<Staged_file> sidecar_;
  bool keep_written_ = false;
  std::unique_ptr<Placed> placed_;
  std::optional<Fingerprinted_bytes> written_;
};

// Replaces the data files and sidecars of several writers as one step, in the
// given order (for each file the sidecar first, then the data file), after
// preparing each writer not yet prepared. On failure every target is as it was
// before, every writer is failed, and the error of close() is thrown.
// Precondition: no writer has replaced its files yet.
void replace_together(std::span<fingerprint_protected_ofile* const> files);

// What the readers below say of a data file that fails its check (or cannot
// be checked): "Konsistenscheck fejlede for filen \"<path>\"".
std::string failed_check_text(const std::filesystem::path& path);

// Reads a checksummed data file: the fingerprint is checked before the file is
// opened. Throws std::runtime_error "Konsistenscheck fejlede for filen
// \"<path>\"" when it does not match (or is missing and `accept_missing` is
// false) or when the file or its sidecar is no regular file (never waited
// on: regular_file.hpp), "filen kunne ikke åbnes" when the file is gone
// after a passed check, and Read_error for a file or sidecar that the
// system would not let be read.
class fingerprint_protected_ifile : public Regular_ifstream {
 public:
  // `present` as for validate_fingerprint. The file is always read as bytes.
  fingerprint_protected_ifile(const std::filesystem::path& path, std::ios_base::openmode mode, bool accept_missing,
                              std::optional<MD5Sum>* present = nullptr);
};

// Reads a checksummed data file from the disk once: the stream hands out its
// bytes while their fingerprint is computed on the way, so a big file is not
// read a second time for its check. What the stream gave counts only once
// matches() says the file is the one its sidecar describes; a reader of it
// must be one that survives any bytes.
//
//   fingerprint_checked_ifile in(path, false);   // throws as below
//   try { parse(in); } catch (...) { if (!in.matches()) throw mismatch; throw; }
//   if (!in.matches()) throw mismatch;
//
// The constructor throws std::runtime_error "Konsistenscheck fejlede for
// filen \"<path>\"" when the sidecar is missing (and `accept_missing` is
// false) or the data file is missing beside its sidecar, and "filen kunne
// ikke åbnes" when it is missing without one. Anything but a plain file
// counts as missing. A file or sidecar that is there but that the system
// will not let be opened or read throws Read_error (regular_file.hpp).
class fingerprint_checked_ifile : public std::istream, public Read_failure_source {
 public:
  fingerprint_checked_ifile(const std::filesystem::path& path, bool accept_missing);
  ~fingerprint_checked_ifile() override;
  fingerprint_checked_ifile(const fingerprint_checked_ifile&) = delete;
  fingerprint_checked_ifile& operator=(const fingerprint_checked_ifile&) = delete;

  // The file's size when it was opened.
  std::uint64_t size() const { return size_; }

  // Reads what the stream has not handed out yet and compares the
  // fingerprint of all the file's bytes with the sidecar: true when they
  // agree, or when there is no sidecar and a missing one was accepted. A
  // read error is a mismatch (read_error() tells it). Failures are logged at
  // error severity; never throws. Later calls give the first answer.
  bool matches();
  // After matches() said false: the system's error of a read that failed,
  // empty when the bytes were read and did not match.
  std::error_code read_error() const noexcept override;

  // After matches() said true for a file with its sidecar: the bytes read,
  // when the file had the same identity when it was opened and when it was
  // read to its end; settled when it was opened more than one step of its
  // times after its last change, on a file system whose change time is the
  // kernel's own.
  const std::optional<Fingerprinted_bytes>& bytes() const { return bytes_; }

 private:
  class Buffer;
  std::filesystem::path path_;
  std::unique_ptr<Buffer> buffer_;
  std::optional<File_identity> opened_;  // the identity when opened
  std::int64_t opened_at_ = 0;            // the clock just before
  std::optional<std::string> expected_;  // the sidecar's fingerprint
  std::uint64_t size_ = 0;
  std::optional<bool> matched_;  // once matches() has been asked
  std::optional<Fingerprinted_bytes> bytes_;
};

}  // namespace sarnik
