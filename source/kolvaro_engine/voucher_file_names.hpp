#pragma once
// The rules every voucher file name obeys: which files may be attached, which
// characters a name may carry, how the name of an attached file is normalised
// and shortened, the byte limits that keep a journal voucher file archivable,
// and the choice of a free name when files are copied out to a folder. All
// names are UTF-8; every length is a count of bytes.
#include <filesystem>
#include <string>
#include <string_view>

#include "foundation/file_type.hpp"

namespace sarnik {

// The longest decorated journal voucher file name that still fits the
// backup archive's name field: 94 minus the length of the folder name
// "bilag", that is 89.
int max_voucher_filename_bytes();
// The longest original file name without extension the program accepts:
// max_voucher_filename_bytes() minus the length of "99999999" minus 15, that
// is 66.
int max_undecorated_voucher_filename_bytes();
// Whether the file-name part of `path`, archived as "999/bilag/<name>", is
// shorter than 100 bytes: true for names of up to 89 bytes.
// Throws gsl::narrowing_error for a length beyond the 32-bit range.
bool fits_in_backup(const std::filesystem::path& path);

// True for an empty text, and for valid UTF-8 whose ASCII characters are all
// letters, digits or one of " !#$%&'()+,-.;=@[]_`{}" and that holds no
// other control character and no invisible format character
// (utf_convert::is_invisible_format: marks that turn the direction of text,
// line and paragraph separators, zero-width characters, ...).
bool filename_characters_allowed(std::string_view text);

// A path's text as UTF-8: its bytes with every invalid sequence repaired.
std::string path_to_utf8(const std::filesystem::path& path);

// Whether `name` is a single file name that stays in its folder: not empty,
// no '/', no NUL byte, and neither "." nor "..".
bool is_plain_file_name(std::string_view name);

// The kind of the file at `path` when it is a voucher file (kinds 1 to 5).
// Throws std::runtime_error "Filen <path> er ikke af typen pdf, tiff, jpg,
// png eller webp" for any other kind, and detect_file_type's error for a file
// that cannot be read.
File_type check_voucher_file_type(const std::filesystem::path& path);

struct Normalized_filename {
  bool truncated = false;                   // the stem had to be shortened
  std::filesystem::path normalized_name;    // file name only: stem, '.', the kind's extension
};

// The name under which a file is attached: the stem of its file name with
// every refused character, control character and invisible format
// character dropped and blanks trimmed (utf_convert::sanitize_filename), cut to
// max_undecorated_voucher_filename_bytes() bytes on a character boundary, or
// "unavngivet" when nothing of it is left, then a dot and the extension of
// the kind its content shows (the name's own extension plays no part). Reads
// the file; changes nothing on disk. Throws check_voucher_file_type's errors.
Normalized_filename check_and_build_normalized_filename(const std::filesystem::path& path);

// The name under which posting stores a file attached as `original` (its
// file-name part). A name that filename_characters_allowed takes comes back
// as it is. Any other is cleaned as the name of a file attached today is:
// stem and extension each by utf_convert::sanitize_filename, "unavngivet"
// for a stem of which nothing is left, without the cut to a length. Earlier
// versions attached names with characters that the cleaning now drops (an
// invisible format character, a mark that turns the text's direction, a
// control character beyond ASCII); posted, the file is stored without them.
std::filesystem::path stored_voucher_file_name(const std::filesystem::path& original);

// `wanted` when nothing exists there; otherwise the first of
// "<stem>(1)<ext>", "<stem>(2)<ext>", ... in the same folder at which
// nothing exists, trying up to 100,000 numbers. Throws
// std::filesystem::filesystem_error "exists" when existence cannot be told,
// and "Der er ikke flere ledige navne til filen \"<wanted>\"" when every
// number is taken.
std::filesystem::path filename_no_clobber(const std::filesystem::path& wanted);

}  // namespace sarnik
