#pragma once
// A C stdio stream over a staged file (safe_write.hpp), for a library that
// writes only to a FILE*: what it writes lands in the temporary beside the
// target through the file layer, and the target changes only when the caller
// puts the staged file in its place.
#include <cstdio>
#include <exception>

#include "foundation/safe_write.hpp"

namespace sarnik {

class Staged_stdio_stream {
 public:
  // Opens the stream on `file`, which outlives the stream and is not
  // finished meanwhile. Throws std::system_error when no stream can be made.
  explicit Staged_stdio_stream(Staged_file& file);
  Staged_stdio_stream(const Staged_stdio_stream&) = delete;
  Staged_stdio_stream& operator=(const Staged_stdio_stream&) = delete;
  // Closes the stream unless it was closed already.
  ~Staged_stdio_stream();

  // The stream. Whoever holds it may close it (fclose), once.
  std::FILE* get() const { return stream_; }
  bool closed() const { return stream_ == nullptr; }
  // Throws the first failure to write (Staged_file::append's Write_error),
  // if there was one. The stream itself is told of none: the library sees
  // every byte taken and says nothing in words of its own, and the bytes
  // after a failure are dropped.
  void throw_failure() const;

 private:
  static ssize_t write(void* cookie, const char* data, std::size_t size);
  static int close(void* cookie);

  Staged_file& file_;
  std::FILE* stream_ = nullptr;
  std::exception_ptr failure_;
};

}  // namespace sarnik
