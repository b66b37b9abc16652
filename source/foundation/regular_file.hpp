#pragma once
// The one way a file is opened for reading: only a regular file (links
// followed) is opened, and never by waiting. A named pipe without a writer
// would block an open or a read for ever, and a device or socket is no file
// of anyone's; both are refused at once, as a folder is.
#include <cstddef>
#include <filesystem>
#include <istream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <system_error>
#include <vector>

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

// A regular file read as a stream, in place of std::ifstream (always binary).
// An open that fails throws nothing: the stream is failed, is_open() is false
// and open_error() tells why. A read error sets badbit. Seeking works as on a
// file stream.
class Regular_ifstream : public std::istream {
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
  // caller's own words for a file it cannot open, for any other failure.
  void require_open(const std::string& text) const;
  // Why the last open failed; kind none while open or before any open.
  const Open_error& open_error() const noexcept { return error_; }

 private:
  class Buffer final : public std::streambuf {
   public:
    ~Buffer() override;
    void attach(int fd);
    int fd() const noexcept { return fd_; }

   protected:
    int_type underflow() override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

   private:
    int fd_ = -1;
    std::streamoff start_ = 0;  // the file offset of eback()
    std::vector<char> space_;
  };

  Buffer buffer_;
  Open_error error_{Open_error_kind::none, ""};
};

}  // namespace sarnik
