/*
 * Computes MD5 digests of texts, byte runs and files. Bytes enter through update, which counts
 * them in bits, keeps an incomplete 64-byte block in buffer_ and runs transform on each full one.
 * finalize sends the padding and the length through the same update, then stores the hexadecimal
 * text and closes the object to further input. The file functions feed an optional seed first and
 * then the file in chunks, so seed and content are summed as one continuous run of bytes.
 */
#include "foundation/md5.hpp"

#include <bit>
#include <cstring>
#include <stdexcept>

#include <gsl/narrow>

#include "foundation/regular_file.hpp"

namespace sarnik {
namespace {

constexpr std::uint32_t initial_state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// `s` must lie in 1 to 31, since a shift by 32 is undefined; the steps use 4 to 23.
inline std::uint32_t rotl(std::uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

inline std::uint32_t load_le32(const unsigned char* p) {
  // Each byte is widened before its shift: left as int, a high byte of 0x80 or more would reach
  // the sign bit.
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline void store_le32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// The four auxiliary functions of the rounds, in the forms that need the fewest
// operations.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// The two masked halves never share a set bit, so the addition carries nothing and equals an OR.
#define MD5_G(x, y, z) (((x) & (z)) + ((y) & ~(z)))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// One step changes only `a`. The calls below rotate the order of the four names instead of moving
// values between variables, so four steps update each of them once.
#define MD5_STEP(f, a, b, c, d, x, t, s) \
  (a) += f((b), (c), (d)) + (x) + (t);   \
  (a) = rotl((a), (s)) + (b)

void transform(std::uint32_t state[4], const unsigned char* block) {
  std::uint32_t x[16];
  // A little-endian machine already holds the words in MD5's byte order; memcpy also accepts a
  // block at any alignment.
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(x, block, sizeof x);
  } else {
    for (int i = 0; i < 16; ++i) x[i] = load_le32(block + 4 * i);
  }
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

  MD5_STEP(MD5_F, a, b, c, d, x[0], 0xd76aa478, 7);
  MD5_STEP(MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12);
  MD5_STEP(MD5_F, c, d, a, b, x[2], 0x242070db, 17);
  MD5_STEP(MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22);
  MD5_STEP(MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7);
  MD5_STEP(MD5_F, d, a, b, c, x[5], 0x4787c62a, 12);
  MD5_STEP(MD5_F, c, d, a, b, x[6], 0xa8304613, 17);
  MD5_STEP(MD5_F, b, c, d, a, x[7], 0xfd469501, 22);
  MD5_STEP(MD5_F, a, b, c, d, x[8], 0x698098d8, 7);
  MD5_STEP(MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12);
  MD5_STEP(MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17);
  MD5_STEP(MD5_F, b, c, d, a, x[11], 0x895cd7be, 22);
  MD5_STEP(MD5_F, a, b, c, d, x[12], 0x6b901122, 7);
  MD5_STEP(MD5_F, d, a, b, c, x[13], 0xfd987193, 12);
  MD5_STEP(MD5_F, c, d, a, b, x[14], 0xa679438e, 17);
  MD5_STEP(MD5_F, b, c, d, a, x[15], 0x49b40821, 22);

  // The second round takes the words five apart, modulo 16: 1, 6, 11, 0, 5 and so on.
  MD5_STEP(MD5_G, a, b, c, d, x[1], 0xf61e2562, 5);
  MD5_STEP(MD5_G, d, a, b, c, x[6], 0xc040b340, 9);
  MD5_STEP(MD5_G, c, d, a, b, x[11], 0x265e5a51, 14);
  MD5_STEP(MD5_G, b, c, d, a, x[0], 0xe9b6c7aa, 20);
  MD5_STEP(MD5_G, a, b, c, d, x[5], 0xd62f105d, 5);
  MD5_STEP(MD5_G, d, a, b, c, x[10], 0x02441453, 9);
  MD5_STEP(MD5_G, c, d, a, b, x[15], 0xd8a1e681, 14);
  MD5_STEP(MD5_G, b, c, d, a, x[4], 0xe7d3fbc8, 20);
  MD5_STEP(MD5_G, a, b, c, d, x[9], 0x21e1cde6, 5);
  MD5_STEP(MD5_G, d, a, b, c, x[14], 0xc33707d6, 9);
  MD5_STEP(MD5_G, c, d, a, b, x[3], 0xf4d50d87, 14);
  MD5_STEP(MD5_G, b, c, d, a, x[8], 0x455a14ed, 20);
  MD5_STEP(MD5_G, a, b, c, d, x[13], 0xa9e3e905, 5);
  MD5_STEP(MD5_G, d, a, b, c, x[2], 0xfcefa3f8, 9);
  MD5_STEP(MD5_G, c, d, a, b, x[7], 0x676f02d9, 14);
  MD5_STEP(MD5_G, b, c, d, a, x[12], 0x8d2a4c8a, 20);

  // Here the words are three apart, starting at 5.
  MD5_STEP(MD5_H, a, b, c, d, x[5], 0xfffa3942, 4);
  MD5_STEP(MD5_H, d, a, b, c, x[8], 0x8771f681, 11);
  MD5_STEP(MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16);
  MD5_STEP(MD5_H, b, c, d, a, x[14], 0xfde5380c, 23);
  MD5_STEP(MD5_H, a, b, c, d, x[1], 0xa4beea44, 4);
  MD5_STEP(MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11);
  MD5_STEP(MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16);
  MD5_STEP(MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23);
  MD5_STEP(MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4);
  MD5_STEP(MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11);
  MD5_STEP(MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16);
  MD5_STEP(MD5_H, b, c, d, a, x[6], 0x04881d05, 23);
  MD5_STEP(MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4);
  MD5_STEP(MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11);
  MD5_STEP(MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16);
  MD5_STEP(MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23);

  // Here the words are seven apart, starting at 0.
  MD5_STEP(MD5_I, a, b, c, d, x[0], 0xf4292244, 6);
  MD5_STEP(MD5_I, d, a, b, c, x[7], 0x432aff97, 10);
  MD5_STEP(MD5_I, c, d, a, b, x[14], 0xab9423a7, 15);
  MD5_STEP(MD5_I, b, c, d, a, x[5], 0xfc93a039, 21);
  MD5_STEP(MD5_I, a, b, c, d, x[12], 0x655b59c3, 6);
  MD5_STEP(MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10);
  MD5_STEP(MD5_I, c, d, a, b, x[10], 0xffeff47d, 15);
  MD5_STEP(MD5_I, b, c, d, a, x[1], 0x85845dd1, 21);
  MD5_STEP(MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6);
  MD5_STEP(MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10);
  MD5_STEP(MD5_I, c, d, a, b, x[6], 0xa3014314, 15);
  MD5_STEP(MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21);
  MD5_STEP(MD5_I, a, b, c, d, x[4], 0xf7537e82, 6);
  MD5_STEP(MD5_I, d, a, b, c, x[11], 0xbd3af235, 10);
  MD5_STEP(MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15);
  MD5_STEP(MD5_I, b, c, d, a, x[9], 0xeb86d391, 21);

  // Adding to the old state, not replacing it, chains this block to all earlier ones.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I
#undef MD5_STEP

}  // namespace

MD5Sum::MD5Sum() {
  std::memcpy(state_, initial_state, sizeof state_);
  count_[0] = count_[1] = 0;
  std::memset(buffer_, 0, sizeof buffer_);
  std::memset(digest_, 0, sizeof digest_);
}

MD5Sum::MD5Sum(const std::string& text) : MD5Sum() {
  update(text.data(), gsl::narrow<std::uint32_t>(text.size()));
  finalize();
}

// Leaves count_ alone; update has already counted these bytes.
void MD5Sum::feed_blocks(const unsigned char* blocks, std::size_t block_count) {
  for (std::size_t i = 0; i < block_count; ++i) transform(state_, blocks + 64 * i);
}

void MD5Sum::update(const char* data, std::uint32_t count) {
  update(reinterpret_cast<const unsigned char*>(data), count);
}

void MD5Sum::update(const unsigned char* data, std::uint32_t count) {
  if (finalized_) throw std::runtime_error("Intern fejl: kontrolsummen er allerede afsluttet");
  if (count == 0) return;
  // Bytes waiting in buffer_, taken from the bit count before it grows: 70 bytes fed are 560 bits,
  // and 560 / 8 modulo 64 gives 6.
  std::size_t used = (count_[0] >> 3) & 0x3f;
  // The shift loses the top three bits of the byte count; `count >> 29` below adds them to the
  // high word. For 536870912 bytes the low part is 0 and the high part 1.
  const std::uint32_t low_bits = count << 3;
  count_[0] += low_bits;
  // An unsigned sum smaller than what was added has wrapped, which is the carry.
  if (count_[0] < low_bits) ++count_[1];
  count_[1] += count >> 29;

  std::size_t rest = count;
  if (used != 0) {
    const std::size_t room = 64 - used;
    // When `rest` equals `room` the block is full and is transformed at once, so buffer_ never
    // keeps 64 waiting bytes.
    if (rest < room) {
      std::memcpy(buffer_ + used, data, rest);
      return;
    }
    std::memcpy(buffer_ + used, data, room);
    transform(state_, buffer_);
    data += room;
    rest -= room;
  }
  // Whole blocks straight from the caller's bytes, without copying.
  feed_blocks(data, rest / 64);
  data += rest / 64 * 64;
  rest %= 64;
  // Any earlier partial block has been used up by now, so the leftover starts at the front of
  // buffer_.
  if (rest != 0) std::memcpy(buffer_, data, rest);
}

const std::string& MD5Sum::finalize() {
  if (finalized_) return hex_;
  // The length is saved before padding, because update counts the padding bytes as well.
  unsigned char bits[8];
  store_le32(bits, count_[0]);
  store_le32(bits + 4, count_[1]);
  static const unsigned char padding[64] = {0x80};
  const std::uint32_t used = (count_[0] >> 3) & 0x3f;
  // Pads to 56 bytes modulo 64, leaving 8 for the length. With 3 bytes used, 53 are added; with 60
  // used, 60 are added and the length ends a second block. The result is 1 to 64, so `padding` is
  // long enough.
  const std::uint32_t pad_length = used < 56 ? 56 - used : 120 - used;
  update(padding, pad_length);
  update(bits, 8);
  for (int i = 0; i < 4; ++i) store_le32(digest_ + 4 * i, state_[i]);

  static const char digits[] = "0123456789abcdef";
  hex_.resize(32);
  for (int i = 0; i < 16; ++i) {
    hex_[2 * i] = digits[digest_[i] >> 4];
    hex_[2 * i + 1] = digits[digest_[i] & 0x0f];
  }
  std::memset(state_, 0, sizeof state_);
  count_[0] = count_[1] = 0;
  std::memset(buffer_, 0, sizeof buffer_);
  // Set only after the padding is fed, since update throws once this is true.
  finalized_ = true;
  return hex_;
}

const std::string& MD5Sum::hexdigest() const {
  if (!finalized_) throw std::runtime_error("Intern fejl: kontrolsummen er ikke afsluttet");
  return hex_;
}

std::string md5_of_file(const std::filesystem::path& path, std::string_view seed) {
  MD5Sum sum = md5_sum_of_file(path, seed);
  // finalize returns a reference into the local `sum`; returning by value copies the text before
  // `sum` is destroyed.
  return sum.finalize();
}

MD5Sum md5_sum_of_file(const std::filesystem::path& path, std::string_view seed) {
  MD5Sum sum;
  if (!seed.empty()) sum.update(seed.data(), gsl::narrow<std::uint32_t>(seed.size()));
  Regular_ifstream in(path);
  // Runs before the general open check, so an error thrown here takes precedence over that
  // message.
  in.refuse_unreadable();
  in.require_open("Kunne ikke åbne filen " + path.string());
  add_file_to_sum(sum, in, path);
  return sum;
}

void add_file_to_sum(MD5Sum& sum, Regular_ifstream& in, const std::filesystem::path& path) {
  // On the stack, not made and freed for each file: a backup sums thousands
  // of them, and the allocator gave the memory back to the system after
  // each (a trim of the heap, felt by every core).
  constexpr std::size_t chunk = 32768;
  char buffer[chunk];
  while (in) {
    in.read(buffer, chunk);
    // The last read usually comes up short and fails the stream, yet its bytes count: 40000 bytes
    // arrive as 32768 and then 7232. A read that gets nothing feeds nothing.
    const auto got = in.gcount();
    if (got > 0) sum.update(buffer, static_cast<std::uint32_t>(got));
  }
  in.refuse_unreadable();
  // Reaching the end of the file also stops the loop, so only bad() is treated as an error.
  if (in.bad()) throw std::runtime_error("Fejl under læsning af filen \"" + path.string() + "\"");
}

}  // namespace sarnik
