/*
 * Writes small files into a scratch folder and checks which kind detect_file_type gives them, then
 * tests the Buffer that reads a file in windows. The kind must follow from the leading bytes, so
 * the tables hold contents at, just below and just above the length at which each signature
 * counts. Paths that lead to no regular file must end in an exception whose Danish text is
 * compared whole. The Buffer test is one long sequence in which every step starts from the window
 * and cursor left by the step before.
 */
#include "foundation/file_type.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "foundation/file_buffer.hpp"
#include "foundation/scratch_folder.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using testing::Scratch_folder;
using testing::write_bytes;

// Takes ints so that values above 0x7F need no cast at the call, and appends one char at a time so
// that zero bytes are kept, where a plain string literal would end at the first of them.
std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

const std::string png_signature = bytes({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A});
const std::string jpeg_start = bytes({0xFF, 0xD8, 0xFF, 0xE0});
// 16 bytes in all: "RIFF", four length bytes and "WEBPVP8 ". Four more bytes reach the 20 that a
// WebP needs, and three more stop at 19.
const std::string webp_start = "RIFF" + bytes({0x24, 0x00, 0x00, 0x00}) + "WEBPVP8 ";

TEST(FileTypeTest, KindsFromTheFirstBytes) {
  struct Row {
    const char* name;
    std::string content;
    File_type expected;
  };
  // The rows fix the least length per kind: 5 bytes for PDF, 8 for JPEG and TIFF, 20 for WebP.
  // Below it the answer is {0, ""}, even when all the bytes present fit the signature.
  const std::vector<Row> rows = {
      {"empty file", "", {0, ""}},
      {"1 byte", "%", {0, ""}},
      {"2 bytes of a JPEG marker", bytes({0xFF, 0xD8}), {0, ""}},
      {"3 bytes of little-endian TIFF", "II*", {0, ""}},
      {"4 bytes of a PDF signature", "%PDF", {0, ""}},
      {"5 bytes of a PDF signature", "%PDF-", {1, "pdf"}},
      {"PDF document", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj", {1, "pdf"}},
      {"PDF signature not at the start", " %PDF-1.4\n", {0, ""}},
      {"7 bytes starting as JPEG", jpeg_start + "abc", {0, ""}},
      {"8 bytes starting as JPEG", jpeg_start + "abcd", {2, "jpg"}},
      {"big-endian TIFF", "MM" + bytes({0x00, 0x2A, 0x00, 0x00, 0x00, 0x08}), {3, "tiff"}},
      {"little-endian TIFF", "II" + bytes({0x2A, 0x00, 0x08, 0x00, 0x00, 0x00}), {3, "tiff"}},
      {"TIFF signature in 7 bytes", "II" + bytes({0x2A, 0x00, 0x08, 0x00, 0x00}), {0, ""}},
      {"mixed TIFF byte order", "MI" + bytes({0x2A, 0x00, 0x08, 0x00, 0x00, 0x00}), {0, ""}},
      {"PNG picture", png_signature + std::string(30, '\0'), {4, "png"}},
      {"PNG signature alone", png_signature, {4, "png"}},
      {"PNG signature with one byte wrong", png_signature.substr(0, 7) + "\x0B", {0, ""}},
      {"WebP picture", webp_start + std::string(12, 'x'), {5, "webp"}},
      {"WebP of exactly 20 bytes", webp_start + "abcd", {5, "webp"}},
      {"WebP shorter than 20 bytes", webp_start + "abc", {0, ""}},
      {"RIFF that is a WAVE", "RIFF" + bytes({0x24, 0x00, 0x00, 0x00}) + "WAVEfmt " + std::string(12, 'x'), {0, ""}},
      {"text", "Dato;Bilag;Tekst\n", {0, ""}},
  };
  Scratch_folder scratch;
  // Every row is written under the same name without an extension, so only the content can decide
  // the kind.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path path = scratch / "voucher";
    write_bytes(path, row.content);
    EXPECT_EQ(detect_file_type(path), row.expected);
  }
}

TEST(FileTypeTest, LargeFileIsRecognisedFromItsFirstWindow) {
  Scratch_folder scratch;
  // The filler 0x55 brings the file to 5,000,008 bytes, far more than the 2048 that a Buffer
  // window holds after a small request.
  write_bytes(scratch / "big.png", png_signature + std::string(5'000'000, '\x55'));
  EXPECT_EQ(detect_file_type(scratch / "big.png"), (File_type{4, "png"}));
}

// Only a regular file is read, links followed; anything else is refused at
// once in Danish. A named pipe with no writer would block an open or a read
// for ever: the test finishing at all shows that it is not waited on.
TEST(FileTypeTest, WhatIsNoRegularFileIsRefusedAtOnce) {
  Scratch_folder scratch;
  write_bytes(scratch / "kvittering.pdf", "%PDF-1.4\n");
  fs::create_symlink(scratch / "kvittering.pdf", scratch / "genvej.pdf");
  fs::create_directory(scratch / "mappe.pdf");
  ASSERT_EQ(::mkfifo((scratch / "rør.pdf").c_str(), 0600), 0);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (scratch / "sokkel.pdf").string();
  // sun_path is a fixed array. Strictly less leaves room for the final zero, which the {}
  // initialisation has already put there; a longer scratch path ends the test here instead of
  // being copied past the array.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
  // It is bind that makes the socket's entry in the folder; without it the socket row would find
  // nothing under that name.
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // The link is followed to the pipe, yet the message expected below names the link, the path the
  // caller gave.
  fs::create_symlink(scratch / "rør.pdf", scratch / "genvej til rør.pdf");
  struct Row {
    const char* name;
    fs::path path;
    std::string error;  // empty: read as a PDF
  };
  const auto q = [](const fs::path& p) { return "\"" + p.string() + "\""; };
  const std::vector<Row> rows = {
      {"a regular file", scratch / "kvittering.pdf", ""},
      {"a link to one", scratch / "genvej.pdf", ""},
      {"missing", scratch / "mangler.pdf", "Filen " + q(scratch / "mangler.pdf") + " findes ikke"},
      {"in a missing folder", scratch / "væk" / "a.pdf", "Filen " + q(scratch / "væk" / "a.pdf") + " findes ikke"},
      {"a folder", scratch / "mappe.pdf", q(scratch / "mappe.pdf") + " er en mappe, ikke en fil"},
      {"a named pipe", scratch / "rør.pdf", q(scratch / "rør.pdf") + " er ikke en almindelig fil"},
      {"a link to a named pipe", scratch / "genvej til rør.pdf",
       q(scratch / "genvej til rør.pdf") + " er ikke en almindelig fil"},
      {"a socket", socket_path, q(socket_path) + " er ikke en almindelig fil"},
      {"a device", "/dev/zero", "\"/dev/zero\" er ikke en almindelig fil"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      // Either way through is checked. A path that is read must be a PDF and have an empty error
      // in its row; one that throws must match the row's text, so an exception for the regular
      // file fails against "".
      EXPECT_EQ(detect_file_type(row.path), (File_type{1, "pdf"}));
      EXPECT_EQ(row.error, "");
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), row.error);
    }
  }
  ::close(listener);
}

TEST(FileBufferTest, WindowsCursorAndBoundsChecks) {
  Scratch_folder scratch;
  std::string content;
  // 251 does not divide the window size of 2048, so the byte values do not repeat in step with the
  // windows and a wrong offset shows up as a wrong value.
  for (int i = 0; i < 5000; ++i) content += static_cast<char>(i % 251);
  write_bytes(scratch / "data", content);
  Buffer buffer(scratch / "data");
  // Before the first load the window is empty, so even one byte is out of bounds.
  EXPECT_EQ(buffer.window_size(), 0);
  EXPECT_THROW(buffer.bounds_check(1), std::range_error);

  EXPECT_TRUE(buffer.load_window(0, 4));
  EXPECT_EQ(buffer.window_size(), 2048) << "at least 2048 bytes are read";
  EXPECT_TRUE(buffer.skip_2_if_equal({0, 1}));
  EXPECT_EQ(buffer.cursor(), 2);
  // The cursor now stands on the bytes 2 and 3, so the pair that matched before no longer does.
  EXPECT_FALSE(buffer.skip_2_if_equal({0, 1}));
  EXPECT_EQ(buffer.cursor(), 2) << "a failed comparison leaves the cursor";
  // equal_4 only compares, while skip_4_if_equal also moves the cursor, here from 2 to 6.
  EXPECT_TRUE(buffer.equal_4({2, 3, 4, 5}));
  EXPECT_EQ(buffer.cursor(), 2);
  EXPECT_TRUE(buffer.skip_4_if_equal({2, 3, 4, 5}));
  EXPECT_EQ(buffer.cursor(), 6);

  // Moving past the window loads the next one where the cursor lands.
  EXPECT_TRUE(buffer.advance(3000));
  // Cursor 6 plus 3000 is 3006, beyond the 2048 bytes loaded. The new window starts there, with
  // the 1994 bytes left in the file and the cursor back at 0.
  EXPECT_EQ(buffer.window_start(), 3006);
  EXPECT_EQ(buffer.cursor(), 0);
  EXPECT_EQ(buffer.window_size(), 5000 - 3006);
  // The bytes at 3006 and 3007 are 245 and 246, which shows that the window holds the right part
  // of the file.
  EXPECT_TRUE(buffer.skip_2_if_equal({3006 % 251, 3007 % 251}));

  // Near the end only what the file holds is there; comparing beyond it throws.
  EXPECT_FALSE(buffer.load_window(4998, 4));
  EXPECT_EQ(buffer.window_size(), 2);
  try {
    buffer.equal_4({0, 0, 0, 0});
    ADD_FAILURE() << "compared past the window";
  } catch (const std::range_error& e) {
    EXPECT_STREQ(e.what(), "Intern fejl: der blev læst uden for det indlæste stykke af filen");
  }
  EXPECT_FALSE(buffer.make_sure_of(3));
  EXPECT_TRUE(buffer.make_sure_of(2));

  buffer.to_start();
  EXPECT_EQ(buffer.window_start(), 0);
  EXPECT_EQ(buffer.cursor(), 0);
  // The length 3 is given because the first byte is zero; without it the view would be empty.
  EXPECT_TRUE(buffer.skip_if_equal(std::string_view("\x00\x01\x02", 3)));

  EXPECT_FALSE(buffer.load_window(10000, 1)) << "beyond the end";
  EXPECT_EQ(buffer.window_size(), 0);
}

}  // namespace
}  // namespace sarnik
