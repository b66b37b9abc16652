/*
 * Swaps main's arguments and the terminal streams' buffers for ones that hold repaired UTF-8, and
 * puts the old ones back at the end. Bytes run through a decoder to code points and back to UTF-8,
 * in both directions. Each stream buffer keeps one decoder for its whole life, since a character
 * may be split between two reads or writes.
 */
#include "foundation/utf8_console.hpp"

#include <cerrno>
#include <iostream>
#include <stdexcept>
#include <unistd.h>

namespace sarnik {
namespace {

// An unfinished sequence stays in `decoder` and yields nothing yet: with C3 at the end of one call
// and A9 at the start of the next, the second call returns both bytes of U+00E9.
std::string repaired(std::string_view bytes, utf_convert::utf8_to_utf32_converter& decoder) {
  std::u32string code_points;
  decoder.convert(bytes, code_points);
  return utf_convert::utf32_to_utf8(code_points);
}

// A write may take fewer bytes than offered, so the rest is offered again; a result of 0 counts as
// failure, or the loop might not end.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

Utf8_command_line::Utf8_command_line(int& argc, char**& argv)
    : argc_(argc), saved_argc_(argc), argv_(argv), saved_argv_(argv) {
  for (int i = 0; i < argc; ++i) {
    utf_convert::utf8_to_utf32_converter decoder(false);
    std::u32string code_points;
    decoder.convert(argv[i] == nullptr ? "" : argv[i], code_points);
    decoder.finish(code_points);
    arguments_.push_back(utf_convert::utf32_to_utf8(code_points));
  }
  // Pointers are taken once `arguments_` has stopped growing: growth moves the strings, and a
  // short string keeps its text inside itself.
  for (std::string& argument : arguments_) pointers_.push_back(argument.data());
  pointers_.push_back(nullptr);
  argv_ = pointers_.data();
  argc_ = static_cast<int>(arguments_.size());
}

Utf8_command_line::~Utf8_command_line() {
  argc_ = saved_argc_;
  argv_ = saved_argv_;
}

namespace winutf8 {

utf8_console_output_streambuf::utf8_console_output_streambuf(int fd) : fd_(fd) {
  // The put area is 255 of the 256 bytes; the 256th character arrives through overflow, goes into
  // the spare byte and is written with the rest.
  setp(buffer_, buffer_ + sizeof buffer_ - 1);
}

utf8_console_output_streambuf::~utf8_console_output_streambuf() { write_pending(); }

bool utf8_console_output_streambuf::write_pending() {
  const std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  const bool ok = write_all(fd_, repaired(pending, decoder_));
  // Emptied after a failed write too, so those bytes are not offered again.
  setp(buffer_, buffer_ + sizeof buffer_ - 1);
  return ok;
}

utf8_console_output_streambuf::int_type utf8_console_output_streambuf::overflow(int_type c) {
  // The put area leaves one byte free, so there is always room for c.
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return write_pending() ? traits_type::not_eof(c) : traits_type::eof();
}

int utf8_console_output_streambuf::sync() { return write_pending() ? 0 : -1; }

utf8_console_input_streambuf::utf8_console_input_streambuf(int fd) : fd_(fd) {}

utf8_console_input_streambuf::int_type utf8_console_input_streambuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  // With 20 old bytes the last 8 are kept; 5 new ASCII bytes then make 13, and reading goes on at
  // index 8.
  const std::size_t keep = std::min<std::size_t>(8, buffer_.size());
  buffer_.erase(0, buffer_.size() - keep);
  if (!ended_) {
    char bytes[256];
    ssize_t n;
    do {
      n = ::read(fd_, bytes, sizeof bytes);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
      buffer_ += repaired(std::string_view(bytes, static_cast<std::size_t>(n)), decoder_);
    } else {
      // A read error other than an interruption ends the input as well.
      ended_ = true;
      std::u32string tail;
      decoder_.finish(tail);
      buffer_ += utf_convert::utf32_to_utf8(tail);
    }
  }
  // Set anew each time, because changing the string may move its storage.
  setg(buffer_.data(), buffer_.data() + keep, buffer_.data() + buffer_.size());
  if (buffer_.size() == keep) return traits_type::eof();
  return traits_type::to_int_type(buffer_[keep]);
}

windows_console_utf8::windows_console_utf8(std::ios& stream) : stream_(stream) {
  int fd;
  if (&stream == &std::cin)
    fd = STDIN_FILENO;
  else if (&stream == &std::cout)
    fd = STDOUT_FILENO;
  else if (&stream == &std::cerr || &stream == &std::clog)
    fd = STDERR_FILENO;
  else
    throw std::runtime_error("windows_console_utf8: unknown file handle");
  if (!::isatty(fd)) return;
  if (fd == STDIN_FILENO)
    made_ = new utf8_console_input_streambuf(fd);
  else
    made_ = new utf8_console_output_streambuf(fd);
  previous_ = stream.rdbuf(made_);
}

windows_console_utf8::~windows_console_utf8() {
  if (made_ == nullptr) return;
  try {
    // Pending output is flushed while the buffer still exists, and the stream gets its old buffer
    // back before this one is deleted.
    made_->pubsync();
    stream_.rdbuf(previous_);
  } catch (...) {
  }
  delete made_;
}

void Console_set_up_deleter::operator()(std::vector<std::unique_ptr<windows_console_utf8>>* set_ups) const noexcept {
  if (set_ups == nullptr) return;
  // Reset one by one, as the standard does not fix the order in which a vector destroys its
  // elements.
  for (auto& set_up : *set_ups) set_up.reset();
  delete set_ups;
}

Console_set_up install_console_utf8(std::initializer_list<std::ios*> streams) {
  // Held with its deleter from the start, so an unknown stream that throws later in the list still
  // ends the set-ups already made.
  Console_set_up set_ups(new std::vector<std::unique_ptr<windows_console_utf8>>);
  for (std::ios* stream : streams)
    if (stream != nullptr) set_ups->push_back(std::make_unique<windows_console_utf8>(*stream));
  return set_ups;
}

}  // namespace winutf8
}  // namespace sarnik
