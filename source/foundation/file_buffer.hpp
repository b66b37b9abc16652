#pragma once
// Bounds-checked reading of a window of a file's bytes with a cursor; further
// windows are loaded on demand. Used to recognise files by their first bytes.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "foundation/regular_file.hpp"

namespace sarnik {

class Buffer {
 public:
  // Smallest number of bytes a window load asks for.
  static constexpr std::int64_t min_window = 2048;

  // Opens `path` for reading when it is a regular file (links followed); an
  // empty window at offset 0. Anything else is refused at once, without
  // waiting on it (open_regular_file, whose Open_error it throws).
  explicit Buffer(const std::filesystem::path& path);
  ~Buffer();
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  // Makes the window start at `offset` (>= 0) and fills it with up to
  // max(n, 2048) bytes; the cursor goes to 0. True when at least `n` bytes were
  // loaded; a position beyond the file gives an empty window and false. Throws
  // std::runtime_error "Fejl ved læsning af filen \"<path>\"" with the reason
  // (with_danish_reason) when the read fails.
  bool load_window(std::int64_t offset, std::int64_t n);

  // Throws std::range_error "Intern fejl: der blev læst uden for det indlæste
  // stykke af filen" unless at least `n` bytes lie between the cursor and
  // the window's end.
  void bounds_check(std::int64_t n) const;

  // Compares the bytes at the cursor with `expected` (file order), after
  // bounds_check. The skip forms move the cursor past them when equal.
  bool skip_2_if_equal(const std::array<std::uint8_t, 2>& expected);
  bool equal_4(const std::array<std::uint8_t, 4>& expected) const;
  bool skip_4_if_equal(const std::array<std::uint8_t, 4>& expected);
  // The same for a signature of any length, given as its bytes.
  bool skip_if_equal(std::string_view expected);

  // Moves the cursor k >= 0 bytes forward, loading a new window (minimum 0)
  // when the new position lies outside this one. False when that load failed.
  bool advance(std::int64_t k);
  // Back to the file's first byte, reloading only when the window starts later.
  void to_start();
  // True when n bytes lie after the cursor, loading a window at the cursor when
  // needed; false when the file has fewer.
  bool make_sure_of(std::int64_t n);

  std::int64_t window_start() const noexcept { return window_start_; }
  std::int64_t cursor() const noexcept { return cursor_; }
  std::int64_t window_size() const noexcept { return static_cast<std::int64_t>(window_.size()); }
  std::int64_t available() const noexcept { return window_size() - cursor_; }

 private:
  bool equal_at_cursor(const std::uint8_t* expected, std::int64_t n) const;

  std::vector<std::uint8_t> window_;
  std::filesystem::path path_;
  int fd_ = -1;
  std::int64_t window_start_ = 0;
  std::int64_t cursor_ = 0;
};

}  // namespace sarnik
