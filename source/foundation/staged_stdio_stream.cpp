/*
 * Offers a Staged_file as a C FILE stream, for code that writes through stdio. What is written
 * gathers in the stream's buffer and reaches the file through write, which keeps the first
 * exception for throw_failure to raise later.
 */
#include "foundation/staged_stdio_stream.hpp"

#include <cerrno>
#include <string_view>
#include <system_error>

namespace sarnik {

Staged_stdio_stream::Staged_stdio_stream(Staged_file& file) : file_(file) {
  const cookie_io_functions_t functions{nullptr, &Staged_stdio_stream::write, nullptr, &Staged_stdio_stream::close};
  // The stream holds this object's address, so the object must stay in place while the stream is
  // open.
  stream_ = ::fopencookie(this, "w", functions);
  if (stream_ == nullptr) throw std::system_error(errno, std::generic_category(), "fopencookie");
  // Large pieces, as the staged file writes each one through the file layer.
  std::setvbuf(stream_, nullptr, _IOFBF, 1 << 16);
}

Staged_stdio_stream::~Staged_stdio_stream() {
  // Closing flushes the buffer through write, then calls close.
  if (stream_ != nullptr) std::fclose(stream_);
}

void Staged_stdio_stream::throw_failure() const {
  if (failure_) std::rethrow_exception(failure_);
}

ssize_t Staged_stdio_stream::write(void* cookie, const char* data, std::size_t size) {
  auto* self = static_cast<Staged_stdio_stream*>(cookie);
  // No exception may pass through the C library's frames.
  if (!self->failure_) {
    try {
      self->file_.append(std::string_view(data, size));
    } catch (...) {
      self->failure_ = std::current_exception();
    }
  }
  // Reports full success even after a failure, so the failure shows only through throw_failure.
  return static_cast<ssize_t>(size);
}

int Staged_stdio_stream::close(void* cookie) {
  // Keeps the destructor from closing the stream a second time.
  static_cast<Staged_stdio_stream*>(cookie)->stream_ = nullptr;
  return 0;
}

}  // namespace sarnik
