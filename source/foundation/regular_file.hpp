#pragma once
// The one way a file is opened for reading: only a regular file (links
// followed) is opened, and never by waiting. A named pipe without a writer
// would block an open or a read for ever, and a device or socket is no file
// of anyone's; both are refused at once, as a folder is.
#include <cstddef>
#include <filesystem>
#include <istream>
#include <memory>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <system_error>

namespace sarnik {

// Why a file could not be opened for reading.
enum class Open_error_kind { none, missing, folder, not_regular, other };

// The failure of open_regular_file: a std::runtime_error with the Danish text
// the user reads, and its kind for callers that tell them apart.
class Open_error : public std::runtime_error {
 public:
  Open_error(Open_error_kind kind, const std::string& text, std::error_code code = {})
      : std::runtime_error(text), kind_(kind), code_(code) {}
  Open_error_kind kind() const noexcept { return kind_; }
  // The system's error for a file missing or not opened; empty otherwise.
  std::error_code code() const noexcept { return code_; }
  // True for a folder, pipe, socket or device: something that is there but
  // is no file to read.
  bool refuses_kind() const noexcept { return kind_ == Open_error_kind::folder || kind_ == Open_error_kind::not_regular; }

 private:
  Open_error_kind kind_;
  std::error_code code_;
};

// A file that is there but that the system would not let be opened or read
// (no access, a disk error, a looping link, ...): "Filen \"<path>\" kunne
// ikke læses:\n<the system's reason>\n<what to do>" (os_error.hpp:
// danish_reason, danish_remedy), never a file that merely fails its check.
class Read_error : public std::runtime_error {
 public:
  Read_error(const std::filesystem::path& path, std::error_code code);
  std::error_code code() const noexcept { return code_; }

 private:
  std::error_code code_;
};

// Opens the regular file at `path` for reading and returns its descriptor
// (close-on-exec, non-blocking, which changes nothing for a regular file; the
// caller closes it). Throws Open_error: "Filen \"<path>\" findes ikke",
// "\"<path>\" er en mappe, ikke en fil", "\"<path>\" er ikke en almindelig
// fil" (a pipe, socket or device), or "Filen \"<path>\" kan ikke åbnes" with
// the reason (with_danish_reason).
int open_regular_file(const std::filesystem::path& path);
// The same, but a file missing or not opened throws std::runtime_error(`text`),
// the caller's own words for it; something that is no regular file still
// throws the Open_error that says so.
int open_regular_file(const std::filesystem::path& path, const std::string& text);

// The whole content of the regular file at `path`, opened as
// open_regular_file does, for small files such as settings. Throws what
// open_regular_file throws, "Fejl ved læsning af filen \"<path>\"" with the
// reason, or "Filen \"<path>\" er for stor" beyond `limit` bytes.
std::string read_regular_file(const std::filesystem::path& path, std::size_t limit);

// A stream of a file that can tell why a read of it failed (badbit).
class Read_failure_source {
 public:
  virtual ~Read_failure_source() = default;
  // The system's error of the read that failed; empty when none did.
  virtual std::error_code read_error() const noexcept = 0;
};

// `text`, the caller's words for a failed read of `in`, followed by ":\n" and
// the system's reason in Danish when `in` is a file stream that knows it
// (Read_failure_source).
std::string read_failure_text(const std::string& text, const std::istream& in);

// A regular file read as a stream, in place of std::ifstream (always binary).
// An open that fails throws nothing: the stream is failed, is_open() is false
// and open_error() tells why. A read error sets badbit, and read_error()
// tells why. Seeking works as on a file stream. Opening and reading go
// through the file layer (file_system.hpp).
class Regular_ifstream : public std::istream, public Read_failure_source {
 public:
  Regular_ifstream();
  explicit Regular_ifstream(const std::filesystem::path& path);
  ~Regular_ifstream() override;
  Regular_ifstream(const Regular_ifstream&) = delete;
  Regular_ifstream& operator=(const Regular_ifstream&) = delete;

  // Opens `path` as open_regular_file does. Precondition: not open.
  void open(const std::filesystem::path& path);
  bool is_open() const noexcept;
  // Nothing while open. Otherwise throws open_error() when the path names
  // something that is no regular file, and std::runtime_error(`text`), the
  // caller's own words for a file it cannot open: as it stands for a file
  // that is missing, and followed by ":\n" and the system's reason in Danish
  // for one the system would not let be opened.
  void require_open(const std::string& text) const;
  // Why the last open failed; kind none while open or before any open.
  const Open_error& open_error() const noexcept { return error_; }
  // The system's error of the read that failed (badbit); empty when none did.
  std::error_code read_error() const noexcept override;
  // Throws Read_error for a file that is there but that the system would
  // not let be opened (for another reason than its being missing or no
  // regular file), or when a read of it failed; nothing otherwise.
  void refuse_unreadable() const;

 private:
  class Buffer final : public std::streambuf {
   public:
    ~Buffer() override;
    void attach(int fd);
    int fd() const noexcept { return fd_; }
    int error() const noexcept { return error_; }

   protected:
    int_type underflow() override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

   private:
    // 64 KiB to read into, taken at the first open from the spares of the
    // thread and left to the spares of the thread that ends the stream.
    class Space {
     public:
      Space() = default;
      ~Space();
      Space(const Space&) = delete;
      Space& operator=(const Space&) = delete;
      // Takes the space when it has none.
      void take();
      char* data() const noexcept { return data_.get(); }
      static constexpr std::size_t size() noexcept { return std::size_t{1} << 16; }

     private:
      std::unique_ptr<char[]> data_;
    };

    int fd_ = -1;
    int error_ = 0;  // errno of the read that failed
    std::streamoff start_ = 0;  // the file offset of eback()
    Space space_;
  };

  Buffer buffer_;
  Open_error error_{Open_error_kind::none, ""};
  std::filesystem::path path_;  // as last opened
};

}  // namespace sarnik
