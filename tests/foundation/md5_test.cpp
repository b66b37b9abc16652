/*
 * Checks an incremental MD5 object and a helper that digests a file. Bytes go in through update,
 * finalize closes the object and returns the hex digest, and hexdigest repeats it afterwards;
 * constructing from a string feeds and closes in one step. The order is enforced: reading before
 * closing or feeding after it throws. The file tests write scratch files and compare their digest
 * with that of the same bytes in memory.
 */
#include "foundation/md5.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

using testing::Temp_folder;
using testing::write_bytes;

// The test suite of RFC 1321, plus inputs that end just around the padding
// boundaries (55, 56 and 64 bytes) and one of many blocks.
TEST(MD5Test, KnownDigests) {
  struct Row {
    const char* name;
    std::string input;
    const char* digest;
  };
  const Row rows[] = {
      {"empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"alphanumerics", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"eight times 1234567890",
       "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {"55 bytes", std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
      {"56 bytes", std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
      {"64 bytes", std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
      {"a million a", std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MD5Sum sum(row.input);
    EXPECT_EQ(sum.hexdigest(), row.digest);
    EXPECT_EQ(sum.finalize(), row.digest);  // finishing again changes nothing
  }
}

TEST(MD5Test, FeedingInPiecesEqualsFeedingAtOnce) {
  std::string text;
  // 7 and 53 share no factor, so the text runs through 53 different characters before it repeats.
  // That period does not divide 64, so the four full blocks within the 300 bytes differ from each
  // other.
  for (int i = 0; i < 300; ++i) text += static_cast<char>('A' + (i * 7) % 53);
  const std::string whole = MD5Sum(text).hexdigest();
  // Every split point, so that pieces end inside, at and across block edges.
  for (std::size_t split = 0; split <= text.size(); ++split) {
    // finalize closes an object for good, so each split needs a fresh one. Splits 0 and 300 also
    // show that an empty piece is accepted while the object is open.
    MD5Sum sum;
    sum.update(text.data(), static_cast<std::uint32_t>(split));
    sum.update(text.data() + split, static_cast<std::uint32_t>(text.size() - split));
    ASSERT_EQ(sum.finalize(), whole) << "split at " << split;
  }
  MD5Sum bytewise;
  for (char c : text) bytewise.update(&c, 1);
  EXPECT_EQ(bytewise.finalize(), whole);
}

TEST(MD5Test, FinishedAndUnfinishedStatesAreEnforced) {
  MD5Sum sum;
  try {
    (void)sum.hexdigest();
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Intern fejl: kontrolsummen er ikke afsluttet");
  }
  // The refused read above must leave the object open and empty, since this feed has to give the
  // plain digest of abc.
  sum.update("abc", 3);
  EXPECT_EQ(sum.finalize(), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(sum.hexdigest(), sum.hexdigest());
  try {
    sum.update("x", 1);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Intern fejl: kontrolsummen er allerede afsluttet");
  }
  // A finished object refuses even an empty feed.
  EXPECT_THROW(sum.update("", 0), std::runtime_error);
  // Neither refused feed may have touched the stored digest.
  EXPECT_EQ(sum.hexdigest(), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(MD5Test, FilesAroundTheReadChunkSizeEqualTheirContentAsText) {
  Temp_folder folder;
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{32767}, std::size_t{32768},
                           std::size_t{32769}, std::size_t{3 * 32768 + 5}}) {
    SCOPED_TRACE(size);
    std::string content(size, '\0');
    // The term i / 7 keeps the content from repeating every 256 bytes: byte 0 is 0, but byte 32768
    // is 4681 & 0xff = 73, so the first two chunks differ.
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    const auto path = folder / ("f" + std::to_string(size));
    write_bytes(path, content);
    EXPECT_EQ(md5_of_file(path, ""), MD5Sum(content).hexdigest());
    // The seed is hashed ahead of the content, so its four bytes also shift where the file's bytes
    // fall within the 64-byte blocks.
    EXPECT_EQ(md5_of_file(path, "seed"), MD5Sum("seed" + content).hexdigest());
  }
}

TEST(MD5Test, EmptyFileGivesTheDigestOfTheSeedAlone) {
  Temp_folder folder;
  write_bytes(folder / "empty", "");
  EXPECT_EQ(md5_of_file(folder / "empty", ""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5_of_file(folder / "empty", "abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(MD5Test, MissingFileNamesItsPath) {
  Temp_folder folder;
  const auto path = folder / "missing.csv";
  try {
    md5_of_file(path, "");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Kunne ikke åbne filen " + path.string());
  }
}

}  // namespace
}  // namespace sarnik
