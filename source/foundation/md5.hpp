#pragma once
// MD5 message digest (RFC 1321), the program's own implementation. Digests are
// given as 32 lower-case hexadecimal digits.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace sarnik {

class MD5Sum {
 public:
  // A fresh digest, ready to be fed.
  MD5Sum();
  // The finished digest of `text`. Throws gsl::narrowing_error for a text of
  // more than 4294967295 bytes.
  explicit MD5Sum(const std::string& text);

  // Feeds `count` bytes. Throws std::runtime_error "Intern fejl: kontrolsummen
  // er allerede afsluttet" once the digest is finished.
  void update(const unsigned char* data, std::uint32_t count);
  void update(const char* data, std::uint32_t count);

  // Finishes the digest (once) and returns its text; later calls return the
  // same text.
  const std::string& finalize();

  // The finished digest. Throws std::runtime_error "Intern fejl: kontrolsummen
  // er ikke afsluttet" before finalize().
  const std::string& hexdigest() const;

 private:
  void feed_blocks(const unsigned char* blocks, std::size_t block_count);

  bool finalized_ = false;
  std::uint32_t state_[4];
  std::uint32_t count_[2];  // bits fed so far, low word first
  unsigned char buffer_[64];
  unsigned char digest_[16];
  std::string hex_;
};

// The digest of the bytes of `seed` followed by every byte of the file.
// Throws std::runtime_error "Kunne ikke åbne filen <path>" when the file cannot
// be opened, open_regular_file's Open_error when it is no regular file (never
// waited on), and "Fejl under læsning af filen \"<path>\"" on a read error.
std::string md5_of_file(const std::filesystem::path& path, std::string_view seed);
// As md5_of_file, the sum left unfinished, so that more bytes can be fed.
MD5Sum md5_sum_of_file(const std::filesystem::path& path, std::string_view seed);

class Regular_ifstream;
// Feeds `sum` every byte `in`, the file at `path` opened by the caller,
// still holds. Throws Read_error (regular_file.hpp) for a read the system
// refused and "Fejl under læsning af filen \"<path>\"" for any other failed
// read.
void add_file_to_sum(MD5Sum& sum, Regular_ifstream& in, const std::filesystem::path& path);

}  // namespace sarnik
