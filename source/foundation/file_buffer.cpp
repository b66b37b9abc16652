/*
 * Gives a movable view of a file: a window of loaded bytes and a cursor within it, so that the
 * place in the file is window_start_ + cursor_. Each load replaces the window and puts the cursor
 * at 0. Comparisons look only at loaded bytes and throw when too few remain, so make_sure_of goes
 * before them.
 */
#include "foundation/file_buffer.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "foundation/contract.hpp"
#include "foundation/file_system.hpp"
#include "foundation/os_error.hpp"
#include "foundation/regular_file.hpp"

namespace sarnik {
namespace {

std::string quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

Buffer::Buffer(const std::filesystem::path& path) : path_(path), fd_(open_regular_file(path)) {}

Buffer::~Buffer() { ::close(fd_); }

bool Buffer::load_window(std::int64_t offset, std::int64_t n) {
  PRECONDITION(offset >= 0 && n >= 0);
  window_start_ = offset;
  cursor_ = 0;
  window_.assign(static_cast<std::size_t>(std::max(n, min_window)), 0);
  std::size_t got = 0;
  // A read may give fewer bytes than asked, so it repeats until the window is full or the file
  // ends.
  while (got < window_.size()) {
    const auto at = static_cast<off_t>(offset) + static_cast<off_t>(got);
    const ssize_t r = file_system().read_at(fd_, window_.data() + got, window_.size() - got, at);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      // Taken before anything else can change errno.
      const std::error_code error = last_error();
      window_.clear();
      throw std::runtime_error(with_danish_reason("Fejl ved læsning af filen " + quoted(path_), error));
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  // Cuts off the zero filling that no read replaced, so window_size() counts only bytes of the
  // file.
  window_.resize(got);
  return window_size() >= n;
}

void Buffer::bounds_check(std::int64_t n) const {
  if (n < 0 || available() < n) throw std::range_error("Intern fejl: der blev læst uden for det indlæste stykke af filen");
}

bool Buffer::equal_at_cursor(const std::uint8_t* expected, std::int64_t n) const {
  bounds_check(n);
  return std::equal(expected, expected + n, window_.begin() + cursor_);
}

bool Buffer::skip_2_if_equal(const std::array<std::uint8_t, 2>& expected) {
  if (!equal_at_cursor(expected.data(), 2)) return false;
  cursor_ += 2;
  return true;
}

bool Buffer::equal_4(const std::array<std::uint8_t, 4>& expected) const {
  return equal_at_cursor(expected.data(), 4);
}

bool Buffer::skip_4_if_equal(const std::array<std::uint8_t, 4>& expected) {
  if (!equal_4(expected)) return false;
  cursor_ += 4;
  return true;
}

bool Buffer::skip_if_equal(std::string_view expected) {
  const auto n = static_cast<std::int64_t>(expected.size());
  if (!equal_at_cursor(reinterpret_cast<const std::uint8_t*>(expected.data()), n)) return false;
  cursor_ += n;
  return true;
}

bool Buffer::advance(std::int64_t k) {
  PRECONDITION(k >= 0);
  // Landing exactly on the window's end loads anew: with 2048 bytes and the cursor at 2000, 47
  // stays inside while 48 loads at 2048.
  if (cursor_ + k < window_size()) {
    cursor_ += k;
    return true;
  }
  return load_window(window_start_ + cursor_ + k, 0);
}

void Buffer::to_start() {
  if (window_start_ > 0) {
    load_window(0, 0);
  } else {
    cursor_ = 0;
  }
}

bool Buffer::make_sure_of(std::int64_t n) {
  if (available() >= n) return true;
  // The place in the file is kept: with the cursor at 2040 of 2048 and n = 16, the window restarts
  // at 2040 with cursor 0.
  return load_window(window_start_ + cursor_, n);
}

}  // namespace sarnik
