#include "foundation/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <system_error>

#include "foundation/contract.hpp"
#include "foundation/file_system.hpp"
#include "foundation/os_error.hpp"

namespace sarnik {
namespace {

std::string quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

// The read spaces a thread's streams are done with, kept for its next
// streams: a backup reads thousands of files on each of its threads, and a
// space made and freed for each had the allocator give memory back to the
// system after each file (a trim of the heap, felt by every core). A few
// are kept, for the files one reads at a time (a file and its sidecar).
class Spare_spaces {
 public:
  ~Spare_spaces() { ended_ = true; }
  static std::unique_ptr<char[]> take(std::size_t size) {
    if (!ended_ && spares_.count_ > 0) return std::move(spares_.kept_[--spares_.count_]);
    return std::make_unique_for_overwrite<char[]>(size);
  }
  // Frees `space` when as many are kept already, or when the thread ends.
  static void give_back(std::unique_ptr<char[]> space) noexcept {
    if (!ended_ && spares_.count_ < most) spares_.kept_[spares_.count_++] = std::move(space);
  }

 private:
  static constexpr std::size_t most = 4;
  static thread_local Spare_spaces spares_;
  // Set as the thread's spares go: a stream ended after them (at the end of
  // the program) frees its space itself.
  static thread_local bool ended_;
  std::array<std::unique_ptr<char[]>, most> kept_;
  std::size_t count_ = 0;
};

thread_local Spare_spaces Spare_spaces::spares_;
thread_local bool Spare_spaces::ended_ = false;

[[noreturn]] void throw_open_error(const std::filesystem::path& path, int error) {
  const std::error_code code(error, std::generic_category());
  if (error == ENOENT || error == ENOTDIR)
    throw Open_error(Open_error_kind::missing, "Filen " + quoted(path) + " findes ikke", code);
  throw Open_error(Open_error_kind::other, with_danish_reason("Filen " + quoted(path) + " kan ikke åbnes", code), code);
}

// Refuses what is not a regular file, with the text the user reads.
void require_regular(const struct stat& st, const std::filesystem::path& path) {
  if (S_ISREG(st.st_mode)) return;
  if (S_ISDIR(st.st_mode)) throw Open_error(Open_error_kind::folder, quoted(path) + " er en mappe, ikke en fil");
  throw Open_error(Open_error_kind::not_regular, quoted(path) + " er ikke en almindelig fil");
}

}  // namespace

Read_error::Read_error(const std::filesystem::path& path, std::error_code code)
    : std::runtime_error(with_danish_reason("Filen " + quoted(path) + " kunne ikke læses", code) + "\n" +
                         danish_remedy(code, false)),
      code_(code) {}

std::string read_failure_text(const std::string& text, const std::istream& in) {
  const auto* source = dynamic_cast<const Read_failure_source*>(&in);
  if (source == nullptr || !source->read_error()) return text;
  return with_danish_reason(text, source->read_error());
}

// The file is looked at before it is opened, so a device is never opened at
// all, and opened without waiting, so a pipe put in its place meanwhile
// cannot block; the open file is looked at again, which settles the race.
int open_regular_file(const std::filesystem::path& path) {
  struct stat st {};
  File_system& files = file_system();
  if (files.status(path, st, true) != 0) throw_open_error(path, errno);
  require_regular(st, path);
  int fd = -1;
  do {
    fd = files.open_for_reading(path, O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw_open_error(path, errno);
  try {
    if (::fstat(fd, &st) != 0) throw_open_error(path, errno);
    require_regular(st, path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  return fd;
}

int open_regular_file(const std::filesystem::path& path, const std::string& text) {
  try {
    return open_regular_file(path);
  } catch (const Open_error& error) {
    if (error.refuses_kind()) throw;
    throw std::runtime_error(text);
  }
}

std::string read_regular_file(const std::filesystem::path& path, std::size_t limit) {
  const int fd = open_regular_file(path);
  std::string content;
  char block[16384];
  for (;;) {
    const ssize_t r = file_system().read(fd, block, sizeof block);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      const std::error_code error(errno, std::generic_category());
      ::close(fd);
      throw std::runtime_error(with_danish_reason("Fejl ved læsning af filen " + quoted(path), error));
    }
    if (r == 0) break;
    if (content.size() + static_cast<std::size_t>(r) > limit) {
      ::close(fd);
      throw std::runtime_error("Filen " + quoted(path) + " er for stor");
    }
    content.append(block, static_cast<std::size_t>(r));
  }
  ::close(fd);
  return content;
}

Regular_ifstream::Buffer::Space::~Space() {
  if (data_) Spare_spaces::give_back(std::move(data_));
}

void Regular_ifstream::Buffer::Space::take() {
  if (!data_) data_ = Spare_spaces::take(size());
}

Regular_ifstream::Buffer::~Buffer() {
  if (fd_ >= 0) ::close(fd_);
}

void Regular_ifstream::Buffer::attach(int fd) {
  PRECONDITION(fd_ < 0);
  fd_ = fd;
  start_ = 0;
  space_.take();
  setg(space_.data(), space_.data(), space_.data());
}

Regular_ifstream::Buffer::int_type Regular_ifstream::Buffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (fd_ < 0) return traits_type::eof();
  start_ += egptr() - eback();
  ssize_t got = 0;
  do {
    got = file_system().read_at(fd_, space_.data(), space_.size(), static_cast<off_t>(start_));
  } while (got < 0 && errno == EINTR);
  // The stream turns the exception into badbit, as a file stream does with
  // a failed read.
  if (got < 0) {
    error_ = errno;
    throw std::system_error(error_, std::generic_category(), "read");
  }
  setg(space_.data(), space_.data(), space_.data() + got);
  if (got == 0) return traits_type::eof();
  return traits_type::to_int_type(*gptr());
}

Regular_ifstream::Buffer::pos_type Regular_ifstream::Buffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                                                      std::ios_base::openmode which) {
  if (fd_ < 0 || (which & std::ios_base::in) == 0) return pos_type(off_type(-1));
  off_type base = 0;
  if (dir == std::ios_base::cur) {
    base = start_ + (gptr() - eback());
  } else if (dir == std::ios_base::end) {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return pos_type(off_type(-1));
    base = st.st_size;
  }
  const off_type target = base + off;
  if (target < 0) return pos_type(off_type(-1));
  if (target >= start_ && target <= start_ + (egptr() - eback())) {
    // Within what is buffered: no read needed.
    setg(eback(), eback() + (target - start_), egptr());
  } else {
    start_ = target;
    setg(space_.data(), space_.data(), space_.data());
  }
  return pos_type(target);
}

Regular_ifstream::Buffer::pos_type Regular_ifstream::Buffer::seekpos(pos_type pos, std::ios_base::openmode which) {
  return seekoff(off_type(pos), std::ios_base::beg, which);
}

Regular_ifstream::Regular_ifstream() : std::istream(nullptr) {
  init(&buffer_);
  setstate(std::ios_base::failbit);
}

Regular_ifstream::Regular_ifstream(const std::filesystem::path& path) : Regular_ifstream() { open(path); }

Regular_ifstream::~Regular_ifstream() = default;

void Regular_ifstream::open(const std::filesystem::path& path) {
  PRECONDITION(!is_open());
  path_ = path;
  try {
    buffer_.attach(open_regular_file(path));
    error_ = Open_error(Open_error_kind::none, "");
    clear();
  } catch (const Open_error& error) {
    error_ = error;
    setstate(std::ios_base::failbit);
  }
}

bool Regular_ifstream::is_open() const noexcept { return buffer_.fd() >= 0; }

void Regular_ifstream::require_open(const std::string& text) const {
  if (is_open()) return;
  if (error_.refuses_kind()) throw error_;
  if (error_.kind() == Open_error_kind::other && error_.code())
    throw std::runtime_error(with_danish_reason(text, error_.code()));
  throw std::runtime_error(text);
}

void Regular_ifstream::refuse_unreadable() const {
  if (!is_open() && error_.kind() == Open_error_kind::other && error_.code()) throw Read_error(path_, error_.code());
  if (bad() && read_error()) throw Read_error(path_, read_error());
}

std::error_code Regular_ifstream::read_error() const noexcept {
  if (buffer_.error() == 0) return {};
  return {buffer_.error(), std::generic_category()};
}

}  // namespace sarnik
