#pragma once
// Hints to the system about how the program will use big blocks of memory.
#include <cstddef>

namespace sarnik {

// The block [data, data + bytes) has just been reserved and will be filled
// whole: where the system allows, it is backed by huge pages, so that filling
// it costs a few hundred page faults instead of one per 4 KiB. Only whole
// pages inside the block are touched by the hint. Never fails; a refused hint
// changes nothing.
void advise_filled_whole(const void* data, std::size_t bytes) noexcept;

}  // namespace sarnik
