/*
 * Asks for huge pages on large blocks, shrinking the range to whole pages and ignoring the result
 * of the request.
 */
#include "foundation/memory_advice.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace sarnik {

void advise_filled_whole(const void* data, std::size_t bytes) noexcept {
  // Below a huge page the hint can do nothing.
  if (data == nullptr || bytes < (std::size_t{2} << 20)) return;
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (page_size <= 0) return;
  const auto page = static_cast<std::uintptr_t>(page_size);
  // Rounds up, and the end down: with 4096-byte pages, 0x1001 becomes 0x2000.
  const auto start = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace sarnik
