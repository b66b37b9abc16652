#include "foundation/file_type.hpp"

#include <string_view>

namespace sarnik {
namespace {

using Bytes2 = std::array<std::uint8_t, 2>;
using Bytes4 = std::array<std::uint8_t, 4>;

bool is_jpeg(Buffer& buffer) {
  buffer.to_start();
  // A JPEG is taken only with 8 bytes at hand, though the marker has two.
  return buffer.make_sure_of(8) && buffer.skip_2_if_equal(Bytes2{0xFF, 0xD8});
}

// Runs from where the JPEG test left the cursor: the file's first byte.
bool is_tiff(Buffer& buffer) {
  if (!buffer.make_sure_of(8)) return false;
  return buffer.skip_4_if_equal(Bytes4{'M', 'M', 0x00, '*'}) || buffer.skip_4_if_equal(Bytes4{'I', 'I', '*', 0x00});
}

}  // namespace

bool is_pdf(Buffer& buffer) {
  buffer.to_start();
  return buffer.make_sure_of(5) && buffer.skip_if_equal("%PDF-");
}

bool is_png(Buffer& buffer) {
  buffer.to_start();
  using namespace std::string_view_literals;
  return buffer.make_sure_of(8) && buffer.skip_if_equal("\x89PNG\r\n\x1A\n"sv);
}

bool is_webp(Buffer& buffer) {
  buffer.to_start();
  // The four bytes after "RIFF" are the chunk length, which is not checked.
  return buffer.make_sure_of(20) && buffer.skip_4_if_equal(Bytes4{'R', 'I', 'F', 'F'}) && buffer.advance(4) &&
         buffer.make_sure_of(4) && buffer.skip_4_if_equal(Bytes4{'W', 'E', 'B', 'P'});
}

File_type detect_file_type(const std::filesystem::path& path) {
  Buffer buffer(path);
  if (is_pdf(buffer)) return {1, "pdf"};
  if (is_jpeg(buffer)) return {2, "jpg"};
  if (is_tiff(buffer)) return {3, "tiff"};
  if (is_png(buffer)) return {4, "png"};
  if (is_webp(buffer)) return {5, "webp"};
  return {0, ""};
}

}  // namespace sarnik
