#pragma once
// Recognises the kinds of file that vouchers may be, from their first bytes.
#include <filesystem>
#include <string>

#include "foundation/file_buffer.hpp"

namespace sarnik {

// The kind of a file: 0 none of the others (extension ""), 1 PDF ("pdf"),
// 2 JPEG ("jpg"), 3 TIFF ("tiff"), 4 PNG ("png"), 5 WebP ("webp").
struct File_type {
  int kind = 0;
  std::string extension;
  friend bool operator==(const File_type&, const File_type&) = default;
};

// Signature tests on a buffer. Each starts from the file's first byte, moves
// the cursor past the signature on a match, and answers false for a file too
// short to hold it.
bool is_pdf(Buffer& buffer);
bool is_png(Buffer& buffer);
bool is_webp(Buffer& buffer);

// The kind of the file at `path`. Only the first window of the file is read;
// files of 0 to 4 bytes are of kind 0. Throws the Danish errors of Buffer's
// constructor and reads: a missing file, a folder, anything that is not a
// regular file (refused at once, a named pipe too) and a failed open or read.
File_type detect_file_type(const std::filesystem::path& path);

}  // namespace sarnik
