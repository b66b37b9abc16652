/*
 * Builds the header blocks that stand before each entry's data in a backup archive, and the text
 * prefix that may precede them. ustar_file_header takes a path through entry_name, which settles
 * the stored name, reads the size of a file, and hands both to make_header. That fills a zeroed
 * block and computes the checksum last. No state is kept between calls; what does not fit its
 * field ends in an exception, not in a shortened value.
 */
#include "foundation/tar_header.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "foundation/contract.hpp"
#include "foundation/logging.hpp"

namespace sarnik::tar {
namespace {

// Fills from the right, so unused places on the left stay '0': octal(1000, 11) gives
// "00000001750".
std::string octal(std::uint64_t value, int width) {
  std::string digits(static_cast<std::size_t>(width), '0');
  for (int i = width - 1; i >= 0 && value != 0; --i, value >>= 3) {
    digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + (value & 7));
  }
  // Digits that did not fit make the text longer than the field allows, so
  // copy_with_null_terminator refuses it instead of writing a wrong number.
  while (value != 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + (value & 7)));
    value >>= 3;
  }
  return digits;
}

// Checks no bounds and writes no NUL: the caller keeps `text` within its field and relies on the
// block being zeroed.
void put(Header_block& block, std::size_t offset, std::string_view text) {
  std::copy(text.begin(), text.end(), block.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Empty is what lexically_relative gives when no relative path exists. A name such as "..a" is
// inside and passes.
bool starts_outside(const std::string& relative) {
  return relative.empty() || relative == ".." || relative.starts_with("../") ||
         relative.starts_with('/');
}

}  // namespace

std::uint32_t header_checksum(const Header_block& block) noexcept {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < block_size; ++i) {
    const bool in_chksum = i >= chksum_offset && i < chksum_offset + chksum_length;
    // The cast keeps bytes above 127, as in UTF-8 names, from counting as negative where char is
    // signed.
    sum += in_chksum ? std::uint32_t{' '} : static_cast<unsigned char>(block[i]);
  }
  return sum;
}

void copy_with_null_terminator(char* field, std::size_t field_length, std::string_view digits) {
  // With a length of 0 the unsigned subtraction below would wrap and let any text through.
  PRECONDITION(field_length > 0);
  if (digits.size() > field_length - 1) throw std::range_error("Intern fejl: et tal er for stort til sit felt i arkivet");
  std::copy(digits.begin(), digits.end(), field);
  field[digits.size()] = '\0';
}

std::string archive_prefix(std::string_view noise) {
  std::string prefix = "128\n";
  prefix += noise;
  prefix += "\nRemove first 128 bytes to get a standard tar file\n";
  // The fixed text takes 55 bytes, so 72 bytes of noise give 127 and leave one for the closing
  // line break.
  if (prefix.size() >= prefix_block_size) throw std::runtime_error("Intern fejl: arkivets indledende tekst er for lang");
  prefix.resize(prefix_block_size - 1, ' ');
  prefix += '\n';
  return prefix;
}

std::string entry_name(const std::filesystem::path& path, const std::filesystem::path& base_folder,
                       bool is_folder) {
  namespace fs = std::filesystem;
  // Links are resolved first, so a link inside the base folder that leads out of it is refused
  // below.
  const fs::path resolved = fs::weakly_canonical(path);
  const fs::path base = fs::weakly_canonical(base_folder);
  std::string name = resolved.lexically_relative(base).generic_string();
  std::replace(name.begin(), name.end(), '\\', '/');
  // An archive must unpack into the folder it was made from: a name reaching
  // out of it would be refused by the reader, so it is refused here already.
  if (starts_outside(name)) {
    throw std::runtime_error("Intern fejl: filen \"" + path.string() + "\" ligger uden for folderen \"" +
                             base_folder.string() + "\"");
  }
  // Added before the length check, so the slash counts towards the 99 bytes.
  if (is_folder && !name.ends_with('/')) name += '/';
  return fitting_entry_name(std::move(name));
}

std::string fitting_entry_name(std::string name) {
  logging::log_debug() << "ustar_file_header \"" << name << "\", bytes: " << name.size();
  if (name.size() > max_name_bytes) {
    logging::log_error() << "ustar_file_header: filename too long \"" << name << "\", " << name.size() << " bytes";
    throw std::runtime_error("Intern fejl: filnavn er for langt: \"" + name + "\"");
  }
  return name;
}

Header_block make_header(std::string_view name, std::int64_t size, bool is_folder) {
  PRECONDITION(!name.empty() && name.size() <= max_name_bytes);
  PRECONDITION(size >= 0 && size <= max_file_size);
  PRECONDITION(!is_folder || size == 0);
  Header_block block{};
  put(block, name_offset, name);
  put(block, mode_offset, is_folder ? "0040777" : "0100777");
  block[typeflag_offset] = is_folder ? '5' : '0';
  put(block, magic_offset, "ustar");
  put(block, version_offset, "00");
  copy_with_null_terminator(block.data() + size_offset, size_length,
                            octal(static_cast<std::uint64_t>(size), 11));
  // Must come after every other field is set, as the sum covers them all.
  copy_with_null_terminator(block.data() + chksum_offset, chksum_length,
                            octal(header_checksum(block), 7));
  return block;
}

Header_block ustar_file_header(const std::filesystem::path& path,
                               const std::filesystem::path& base_folder, bool is_folder) {
  const std::string name = entry_name(path, base_folder, is_folder);
  std::int64_t size = 0;
  if (!is_folder) {
    const std::uintmax_t length = std::filesystem::file_size(path);
    // Compared unsigned, before the cast, so a huge length cannot turn negative and slip past.
    if (length > static_cast<std::uintmax_t>(max_file_size)) {
      throw std::runtime_error("Filen er for stor: \"" + path.string() + "\"");
    }
    size = static_cast<std::int64_t>(length);
  }
  return make_header(name, size, is_folder);
}

}  // namespace sarnik::tar
