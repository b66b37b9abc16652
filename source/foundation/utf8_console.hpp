#pragma once
// The command line and the console as UTF-8. main replaces its argument
// vector by repaired UTF-8 copies (Utf8_command_line) and puts converting
// buffers on the standard streams that are attached to a terminal
// (winutf8::install_console_utf8). Streams redirected to a file or a pipe keep
// their ordinary buffers and pass bytes unchanged.
#include <initializer_list>
#include <ios>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "foundation/utf_convert.hpp"

namespace sarnik {

// Replaces main's argument count and vector by UTF-8 copies of the arguments,
// invalid sequences repaired to U+FFFD; its end puts the saved ones back.
class Utf8_command_line {
 public:
  Utf8_command_line(int& argc, char**& argv);
  Utf8_command_line(const Utf8_command_line&) = delete;
  Utf8_command_line& operator=(const Utf8_command_line&) = delete;
  ~Utf8_command_line();

 private:
  int& argc_;
  int saved_argc_;
  char**& argv_;
  char** saved_argv_;
  std::vector<std::string> arguments_;
  std::vector<char*> pointers_;  // ends with a null pointer
};

namespace winutf8 {

// Output to a terminal: bytes are gathered (255 at a time) and written as
// valid UTF-8; a sequence split between two writes is completed, a bad one
// becomes U+FFFD. overflow returns end-of-file and sync -1 when the write
// fails.
class utf8_console_output_streambuf : public std::streambuf {
 public:
  explicit utf8_console_output_streambuf(int fd);
  ~utf8_console_output_streambuf() override;

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  bool write_pending();
  char buffer_[256];
  utf_convert::utf8_to_utf32_converter decoder_{false};
  int fd_;
};

// Input from a terminal, repaired to valid UTF-8. The end-of-input key ends
// the input for good: later reads give end-of-file at once. Up to 8 bytes stay
// available for putting back.
class utf8_console_input_streambuf : public std::streambuf {
 public:
  explicit utf8_console_input_streambuf(int fd);

 protected:
  int_type underflow() override;

 private:
  std::string buffer_;
  utf_convert::utf8_to_utf32_converter decoder_{false};
  int fd_;
  bool ended_ = false;
};

// The set-up of one standard stream (std::cin, std::cout, std::cerr or
// std::clog): installs a converting buffer when the stream's file is a
// terminal; its end flushes it and restores the stream (failures dropped).
// Any other stream throws std::runtime_error
// "windows_console_utf8: unknown file handle".
class windows_console_utf8 {
 public:
  explicit windows_console_utf8(std::ios& stream);
  windows_console_utf8(const windows_console_utf8&) = delete;
  windows_console_utf8& operator=(const windows_console_utf8&) = delete;
  ~windows_console_utf8();

  bool installed() const noexcept { return made_ != nullptr; }

 private:
  std::ios& stream_;
  std::streambuf* made_ = nullptr;
  std::streambuf* previous_ = nullptr;
};

struct Console_set_up_deleter {
  void operator()(std::vector<std::unique_ptr<windows_console_utf8>>* set_ups) const noexcept;
};
using Console_set_up =
    std::unique_ptr<std::vector<std::unique_ptr<windows_console_utf8>>, Console_set_up_deleter>;

// One windows_console_utf8 for each non-null stream; the deleter ends them in
// the order given. main passes std::cin, std::cout and std::cerr.
Console_set_up install_console_utf8(std::initializer_list<std::ios*> streams);

}  // namespace winutf8
}  // namespace sarnik
