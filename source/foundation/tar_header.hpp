#pragma once
// The layout of the program's backup archives: ustar header blocks as the
// program writes them, their checksum, and the optional 128-byte text prefix
// that tells a person how to turn the file into a standard tar file. The
// writer (tar_archive.hpp) and the reader (tar_unpack.hpp) share it.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace sarnik::tar {

inline constexpr std::size_t block_size = 512;
using Header_block = std::array<char, block_size>;

// Field offsets and widths of a ustar header block.
inline constexpr std::size_t name_offset = 0, name_length = 100;
inline constexpr std::size_t mode_offset = 100, mode_length = 8;
inline constexpr std::size_t size_offset = 124, size_length = 12;
inline constexpr std::size_t chksum_offset = 148, chksum_length = 8;
inline constexpr std::size_t typeflag_offset = 156;
inline constexpr std::size_t magic_offset = 257, magic_length = 6;
inline constexpr std::size_t version_offset = 263;
inline constexpr std::size_t prefix_offset = 345, prefix_length = 155;

// Longest entry name in bytes (the field keeps room for a terminating NUL).
inline constexpr std::size_t max_name_bytes = 99;
// Largest file size that 11 octal digits can hold (8^11 - 1).
inline constexpr std::int64_t max_file_size = 8589934591;
// Length of the text prefix, and the longest `noise` text that fits in it.
inline constexpr std::size_t prefix_block_size = 128;
inline constexpr std::size_t max_noise_bytes = 72;

// Sum of the block's 512 bytes taken as values 0..255, the eight chksum bytes
// counted as blanks whatever they hold.
std::uint32_t header_checksum(const Header_block& block) noexcept;

// Copies `digits` to `field`, then one NUL. Throws std::range_error
// "copy_with_null_terminator" when `digits` is longer than field_length - 1.
void copy_with_null_terminator(char* field, std::size_t field_length, std::string_view digits);

// The 128-byte prefix for a non-empty `noise`. Throws std::runtime_error
// "noise too long" when `noise` exceeds 72 bytes.
std::string archive_prefix(std::string_view noise);

// The entry name of `path` inside `base_folder`: both resolved as far as they
// exist, made relative, '/' as separator, a trailing '/' for a folder. Throws
// std::runtime_error when the path lies outside the base folder or the name
// exceeds 99 bytes (after an error log line).
std::string entry_name(const std::filesystem::path& path, const std::filesystem::path& base_folder,
                       bool is_folder);

// `name` when it fits the name field (at most 99 bytes); else throws
// std::runtime_error "Intern fejl: filnavn er for langt: \"<name>\"" (after
// an error log line).
std::string fitting_entry_name(std::string name);

// The header block for an entry with an already formed name. Preconditions:
// the name has 1 to 99 bytes; 0 <= size <= max_file_size; a folder has size 0.
Header_block make_header(std::string_view name, std::int64_t size, bool is_folder);

// The header block of `path` as an entry under `base_folder`; a file's size is
// read from the file system (a failure raises std::filesystem::filesystem_error,
// a size above max_file_size std::runtime_error "Filen er for stor: \"<path>\"").
Header_block ustar_file_header(const std::filesystem::path& path,
                               const std::filesystem::path& base_folder, bool is_folder);

}  // namespace sarnik::tar
