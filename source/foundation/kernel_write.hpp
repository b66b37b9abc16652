#pragma once
// How the operating system's file layer (file_system.hpp) hands the bytes of
// a file it writes to the kernel: write(2). A test puts another in place to
// play a file system that takes none of them and tells of no error, as some
// network and FUSE file systems answer when they can take no more.
#include <cstddef>

#include <sys/types.h>

namespace sarnik {

class Kernel_write {
 public:
  virtual ~Kernel_write() = default;
  // write(fd, data, length): the bytes written (0 for none), or -1 with
  // errno set.
  virtual ssize_t write(int fd, const void* data, std::size_t length);
};

// Puts `write` in force for the lifetime of this object (for tests; made
// before, and ended after, any file is written meanwhile).
class Scoped_kernel_write {
 public:
  explicit Scoped_kernel_write(Kernel_write& write);
  ~Scoped_kernel_write();
  Scoped_kernel_write(const Scoped_kernel_write&) = delete;
  Scoped_kernel_write& operator=(const Scoped_kernel_write&) = delete;

 private:
  Kernel_write* previous_;
};

}  // namespace sarnik
