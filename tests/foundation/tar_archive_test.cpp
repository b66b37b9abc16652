/*
 * Checks the writer of backup archives, which are tar files with an optional 128-byte text in
 * front. The tests build a small folder tree in a scratch folder, pack it, and read the archive
 * back by walking its 512-byte blocks or with the tar command. An archive replaces an older one
 * only on commit, so the tests of failing and cancelling count the files left in the output
 * folder, which catches temporary files too. Trouble in the middle of writing comes from threads
 * that cancel or change a file, from a file layer that fails a chosen call, and from a file-size
 * limit in a child process.
 */
#include "foundation/tar_archive.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/fault_injection.hpp"
#include "foundation/scratch_folder.hpp"
#include "foundation/tar_header.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::Scratch_folder;
using testing::write_bytes;

const std::string backup_noise = "kolbak - Kolvaro sikkerhedskopi";

std::string nuls(std::size_t n) { return std::string(n, '\0'); }

// Runs the command through the shell and returns what it writes to standard output. *status
// becomes the wait status, 0 for success, but stays untouched when the pipe cannot be opened, so
// callers should set it to something else than 0 first.
std::string run_command(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char chunk[4096];
  // Reads until fread returns 0, so the output has been drained before pclose waits for the
  // command to end.
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
  *status = ::pclose(pipe);
  return output;
}

// Single quotes keep blanks and special characters in the path from being interpreted by the
// shell. The path must not contain a single quote itself, which would end the quoting.
std::string shell_quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Counts direct entries, folders included, without going into them. A folder that does not exist
// throws.
std::size_t entries_in(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// A sparse file: instant to make, read back as zeros, large enough that
// copying it takes long compared with another thread's reaction.
void make_sparse(const fs::path& path, std::uintmax_t size) {
  // resize_file needs an existing file, so an empty one is made first.
  write_bytes(path, "");
  fs::resize_file(path, size);
}

// Sets `flag` from another thread once the archive being written in `folder`
// has passed 1 MiB, that is while the writer on this thread copies file data.
class Cancel_when_started {
 public:
  // Starts watching at once. The thread keeps a reference to flag, so flag must outlive this
  // object; the folder path is moved into the thread's function and needs no such care.
  Cancel_when_started(Cancel_flag& flag, fs::path folder)
      : thread_([&flag, folder = std::move(folder), this] {
          // An upper limit for the watch, for when neither a large enough file nor stop_ ends it.
          const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
          while (!stop_.load() && std::chrono::steady_clock::now() < give_up) {
            // The error code keeps a folder that cannot be opened, or a file removed before its
            // size is asked for, from throwing; an exception leaving a thread's function would end
            // the process.
            std::error_code ec;
            // Any file counts, whatever its name, so the watch also works while the archive is
            // still written under a temporary one.
            for (const auto& entry : fs::directory_iterator(folder, ec)) {
              // The size comes first in the condition because that call sets ec. On failure it
              // returns the largest value of its type, which passes the size test, so ec has to be
              // looked at as well.
              if (entry.file_size(ec) > (1u << 20) && !ec) {
                flag.store(true);
                return;
              }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
          }
        }) {}
  ~Cancel_when_started() {
    // Asks the thread to end before waiting for it; joining alone could last until the minute is
    // up.
    stop_.store(true);
    thread_.join();
  }

 private:
  // Declared before thread_ because members are initialised in the order of declaration: the
  // thread reads this flag as soon as it starts.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The text as a POSIX regular expression that matches only itself.
std::string regex_quoted(const std::string& text) {
  std::string quoted;
  for (char c : text) {
    // A character with a meaning in patterns gets a backslash: in x.kolbak the dot is escaped, so
    // it matches a dot and not any character.
    if (std::string_view(".[]{}()\\*+?^$|").find(c) != std::string_view::npos) quoted += '\\';
    quoted += c;
  }
  return quoted;
}

TEST(TarPrefixTest, PrefixIsExactlyAsSpecifiedForTheBackupsText) {
  // 4 bytes for the number line, 32 for the text and its line break, 50 for the sentence with its
  // own, 41 blanks and a final line break make 128.
  const std::string expected = "128\nkolbak - Kolvaro sikkerhedskopi\n"
                               "Remove first 128 bytes to get a standard tar file\n" +
                               std::string(41, ' ') + "\n";
  ASSERT_EQ(expected.size(), 128u);
  EXPECT_EQ(tar::archive_prefix(backup_noise), expected);
  // 72 bytes is the most that fits: 4 + 73 + 50 + 1 = 128, with no blanks left. One byte more is
  // refused, not cut.
  const std::string longest(72, 'x');
  EXPECT_EQ(tar::archive_prefix(longest),
            "128\n" + longest + "\nRemove first 128 bytes to get a standard tar file\n\n");
  try {
    tar::archive_prefix(std::string(73, 'x'));
    ADD_FAILURE() << "73 bytes accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Intern fejl: arkivets indledende tekst er for lang");
  }
}

TEST(TarArchiveTest, ArchiveFileLayoutWithAndWithoutPrefix) {
  struct Row {
    const char* name;
    std::string noise;
    std::size_t prefix_length;
  };
  const std::vector<Row> rows = {
      {"no prefix for empty text", "", 0},
      {"backups text", backup_noise, 128},
      {"72 bytes of text", std::string(72, 'n'), 128},
  };
  for (const Row& row : rows) {
    // Adds the row's name to the failure messages of this scope; without it they would not tell
    // which row failed, as the rows share the same lines.
    SCOPED_TRACE(row.name);
    Scratch_folder scratch;
    fs::create_directory(scratch / "book");
    write_bytes(scratch / "book" / "a.csv", "abc");
    tar::pack_folder(scratch / "book", scratch / "out.kolbak", nullptr, row.noise);
    const std::string bytes = read_bytes(scratch / "out.kolbak");
    // Header, one block of data and one end block follow the prefix. The prefix is not a whole
    // number of blocks, so with it the headers no longer lie at multiples of 512.
    ASSERT_EQ(bytes.size(), row.prefix_length + 512 + 512 + 512);
    if (row.prefix_length > 0) {
      EXPECT_EQ(bytes.substr(0, 128), tar::archive_prefix(row.noise));
    }
    // The length is given because a literal alone would be read only up to its NUL, and the byte
    // after the name is part of what is checked.
    EXPECT_EQ(bytes.substr(row.prefix_length, 6), std::string("a.csv\0", 6));
    EXPECT_EQ(bytes.substr(row.prefix_length + 512, 512), "abc" + nuls(509));
    EXPECT_EQ(bytes.substr(row.prefix_length + 1024), nuls(512)) << "one end block and nothing after it";
  }
}

TEST(TarArchiveTest, TooLongTextOrCancelLeavesNoFileBehind) {
  Scratch_folder scratch;
  fs::create_directory(scratch / "book");
  fs::create_directory(scratch / "out");
  try {
    // The length is checked as the archive is opened; no entry or commit is needed to meet the
    // error.
    tar::archive a(scratch / "out" / "x.kolbak", scratch / "book", nullptr, std::string(73, 'x'));
    ADD_FAILURE() << "accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Intern fejl: arkivets indledende tekst er for lang");
  }
  Cancel_flag cancel{true};
  try {
    tar::archive a(scratch / "out" / "x.kolbak", scratch / "book", &cancel, backup_noise);
    ADD_FAILURE() << "not cancelled";
  } catch (const user_cancel& e) {
    EXPECT_STREQ(e.what(), "afbrudt af bruger");
  }
  // One count covers both attempts above, temporary files included.
  EXPECT_EQ(entries_in(scratch / "out"), 0u);
}

// Every field of the header block, byte for byte, for a file and a folder.
TEST(TarHeaderTest, HeaderFieldsAreWrittenByteForByte) {
  Scratch_folder scratch;
  fs::create_directories(scratch / "book" / "bilag");
  // 513 is 1001 in octal, which the size field shows as 00000001001, so a size written in decimal
  // would be noticed.
  write_bytes(scratch / "book" / "kontoplan.csv", std::string(513, 'k'));
  struct Row {
    const char* name;
    fs::path path;
    bool is_folder;
    std::string entry_name, mode, size;
    char typeflag;
  };
  const std::vector<Row> rows = {
      {"file", scratch / "book" / "kontoplan.csv", false, "kontoplan.csv", "0100777", "00000001001", '0'},
      {"folder", scratch / "book" / "bilag", true, "bilag/", "0040777", "00000000000", '5'},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const tar::Header_block block = tar::ustar_file_header(row.path, scratch / "book", row.is_folder);
    const std::string b(block.begin(), block.end());
    EXPECT_EQ(b.substr(0, 100), row.entry_name + nuls(100 - row.entry_name.size()));
    EXPECT_EQ(b.substr(100, 8), row.mode + nuls(1));
    EXPECT_EQ(b.substr(108, 8), nuls(8)) << "uid";
    EXPECT_EQ(b.substr(116, 8), nuls(8)) << "gid";
    EXPECT_EQ(b.substr(124, 12), row.size + nuls(1));
    // The file was written just now, so zeros here mean that its time is left out and does not
    // make two archives of the same content differ.
    EXPECT_EQ(b.substr(136, 12), nuls(12)) << "mtime";
    unsigned sum = 0;
    // The checksum is summed with its own eight bytes, 148 to 155, counted as blanks, since its
    // value is not known while it is being worked out. Bytes are added as unsigned; where char is
    // signed, those above 127 would be subtracted instead.
    for (std::size_t i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? 0x20u : static_cast<unsigned char>(b[i]);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%07o", sum);
    EXPECT_EQ(b.substr(148, 8), std::string(digits) + nuls(1));
    // The largest possible sum, 512 times 255, is 377000 in octal, which is six digits, so the
    // first of the seven is 0.
    EXPECT_EQ(b[148], '0');
    EXPECT_EQ(tar::header_checksum(block), sum);
    EXPECT_EQ(b[156], row.typeflag);
    EXPECT_EQ(b.substr(157, 100), nuls(100)) << "linkname";
    EXPECT_EQ(b.substr(257, 6), std::string("ustar\0", 6));
    EXPECT_EQ(b.substr(263, 2), "00");
    EXPECT_EQ(b.substr(265, 32), nuls(32)) << "uname";
    EXPECT_EQ(b.substr(297, 32), nuls(32)) << "gname";
    EXPECT_EQ(b.substr(329, 16), nuls(16)) << "devmajor, devminor";
    EXPECT_EQ(b.substr(345, 155), nuls(155)) << "prefix";
    EXPECT_EQ(b.substr(500, 12), nuls(12)) << "fill";
  }
}

TEST(TarHeaderTest, NumberFieldsRefuseTextsLongerThanTheirDigits) {
  // A field of 12 holds 11 digits and the closing NUL. Eleven octal sevens are 8 GiB less one
  // byte, the largest number it can take; the next one has 12 digits and is refused, not
  // shortened.
  char field[12];
  tar::copy_with_null_terminator(field, sizeof field, "77777777777");
  EXPECT_EQ(std::string(field, 12), std::string("77777777777\0", 12));
  EXPECT_THROW(tar::copy_with_null_terminator(field, sizeof field, "100000000000"), std::range_error);
  // The size is passed as 8 here: eight digits would fill the field and leave no place for the
  // NUL.
  EXPECT_THROW(tar::copy_with_null_terminator(field, 8, "12345678"), std::range_error);
}

TEST(TarHeaderTest, EntryNamesCountUtf8BytesAndLieInsideTheBaseFolder) {
  Scratch_folder scratch;
  const fs::path base = scratch / "book";
  fs::create_directories(base);
  fs::create_directories(scratch / "elsewhere");
  fs::create_symlink(scratch / "elsewhere", base / "link_out");
  // The letter takes two bytes in UTF-8, so 50 of them reach the same limit as 100 plain letters.
  std::string fifty_ae;
  for (int i = 0; i < 50; ++i) fifty_ae += "æ";
  struct Row {
    const char* name;
    fs::path path;
    bool is_folder;
    std::string expected;  // empty: refused
    std::string error;
  };
  // The name field has 100 bytes and one is for the NUL, so 99 are allowed, with a folder's
  // closing slash counted among them: 98 letters and the slash fit, 99 and the slash do not. The
  // files named here are not created, so a name has to be worked out without them.
  const std::vector<Row> rows = {
      {"file of 99 bytes", base / std::string(99, 'f'), false, std::string(99, 'f'), ""},
      {"file of 100 bytes", base / std::string(100, 'f'), false, "",
       "Intern fejl: filnavn er for langt: \"" + std::string(100, 'f') + "\""},
      {"50 letters æ are 100 bytes", base / fifty_ae, false, "",
       "Intern fejl: filnavn er for langt: \"" + fifty_ae + "\""},
      {"folder of 98 bytes and its slash", base / std::string(98, 'd'), true, std::string(98, 'd') + "/", ""},
      {"folder of 99 bytes and its slash", base / std::string(99, 'd'), true, "",
       "Intern fejl: filnavn er for langt: \"" + std::string(99, 'd') + "/\""},
      {"nested", base / "bilag" / "æble.pdf", false, "bilag/æble.pdf", ""},
      {"dot components resolved", base / "bilag" / ".." / "a.csv", false, "a.csv", ""},
      {"outside by ..", base / ".." / "a.csv", false, "",
       "Intern fejl: filen \"" + (base / ".." / "a.csv").string() + "\" ligger uden for folderen \"" +
           base.string() + "\""},
      {"outside through a link", base / "link_out" / "a.csv", false, "",
       "Intern fejl: filen \"" + (base / "link_out" / "a.csv").string() + "\" ligger uden for folderen \"" +
           base.string() + "\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A wrong outcome fails either way: a returned name is compared with expected, which is empty
    // for refusals, and a message with error, which is empty for accepted paths.
    try {
      const std::string name = tar::entry_name(row.path, base, row.is_folder);
      EXPECT_EQ(name, row.expected);
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), row.error);
    }
  }
}

TEST(TarArchiveTest, FileDataIsFilledToWholeBlocks) {
  struct Row {
    const char* name;
    std::size_t length;
    std::size_t data_blocks;
  };
  // 262144 bytes are 512 blocks. The last row has 700 bytes beyond three such chunks, which take
  // two more blocks, the second with 188 bytes of data and the rest zeros.
  const std::vector<Row> rows = {
      {"empty file: header only", 0, 0},  {"one byte", 1, 1},           {"one block", 512, 1},
      {"one block and a byte", 513, 2},   {"one chunk", 262144, 512},   {"a chunk and a byte", 262145, 513},
      {"several chunks", 3 * 262144 + 700, 3 * 512 + 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scratch_folder scratch;
    fs::create_directory(scratch / "book");
    std::string content(row.length, '\0');
    // The pattern repeats after 23 bytes, which divides neither 512 nor 262144, so neighbouring
    // blocks and chunks differ and one that is repeated or swapped with the next shows.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 23);
    write_bytes(scratch / "book" / "f", content);
    tar::pack_folder(scratch / "book", scratch / "out.tar", nullptr, "");
    const std::string bytes = read_bytes(scratch / "out.tar");
    ASSERT_EQ(bytes.size(), 512 * (1 + row.data_blocks + 1));
    const std::string data = bytes.substr(512, 512 * row.data_blocks);
    EXPECT_EQ(data.substr(0, row.length), content);
    EXPECT_EQ(data.substr(row.length), nuls(data.size() - row.length));
  }
}

TEST(TarArchiveTest, FolderEntryPrecedesItsContentAndEntriesAreSorted) {
  Scratch_folder scratch;
  const fs::path book = scratch / "book";
  fs::create_directories(book / "bilag" / "2024");
  write_bytes(book / "stamdata.csv", "s");
  write_bytes(book / "bilag" / "b.pdf", "b");
  write_bytes(book / "bilag" / "a.pdf", "a");
  write_bytes(book / "bilag" / "2024" / "x.png", "x");
  write_bytes(book / "kontoplan.csv", "k");
  ::mkfifo((book / "pipe").c_str(), 0600);  // neither file nor folder: skipped
  tar::pack_folder(book, scratch / "out.tar", nullptr, "");
  const std::string bytes = read_bytes(scratch / "out.tar");
  std::vector<std::string> names;
  // Headers are found by the text ustar at offset 257 of a block. The data blocks here hold one
  // letter and zeros, so none is mistaken for a header.
  for (std::size_t at = 0; at + 512 <= bytes.size(); at += 512) {
    // Built from a char pointer, the string stops at the NUL that ends the name in its field.
    if (bytes.compare(at + 257, 5, "ustar") == 0) names.emplace_back(bytes.c_str() + at);
  }
  // A folder's whole content comes before its next sibling, and siblings go by name: 2024 before
  // a.pdf before b.pdf. The packed folder itself has no entry.
  const std::vector<std::string> expected = {"bilag/",        "bilag/2024/",  "bilag/2024/x.png",
                                             "bilag/a.pdf",   "bilag/b.pdf",  "kontoplan.csv",
                                             "stamdata.csv"};
  EXPECT_EQ(names, expected);
}

// Steps from byte 0 in blocks of 512, so it needs an archive written without a prefix, which would
// shift the headers by 128. It looks at data blocks as well and relies on none of them having
// ustar at offset 257.
std::vector<std::string> entry_names(const fs::path& archive) {
  const std::string bytes = read_bytes(archive);
  std::vector<std::string> names;
  for (std::size_t at = 0; at + 512 <= bytes.size(); at += 512) {
    if (bytes.compare(at + 257, 5, "ustar") == 0) names.emplace_back(bytes.c_str() + at);
  }
  return names;
}

// Each entry of an archive written without a prefix: its name, and for a
// file its content.
std::vector<std::pair<std::string, std::string>> entries_with_content(const fs::path& archive) {
  const std::string bytes = read_bytes(archive);
  std::vector<std::pair<std::string, std::string>> entries;
  // Goes from header to header by the sizes it reads and stops at the first block without ustar,
  // normally the end block. A wrong size in a header therefore shows as missing entries.
  for (std::size_t at = 0; at + 512 <= bytes.size() && bytes.compare(at + 257, 5, "ustar") == 0;) {
    // Eleven octal digits at offset 124. The base must be given: 00000000011 means 9, the length
    // of "memory b1".
    const std::size_t size = std::stoul(bytes.substr(at + 124, 11), nullptr, 8);
    entries.emplace_back(bytes.c_str() + at, bytes.substr(at + 512, size));
    // The header and the data rounded up to whole blocks: 9 bytes give 512 + 520 / 512 * 512 =
    // 1024, and an entry without data gives just 512.
    at += 512 + (size + 511) / 512 * 512;
  }
  return entries;
}

// A folder's files given in memory are packed in place of what the disk
// holds, or beside it in their place by name where the disk has none, in
// that folder only (not in another folder with files of the same names),
// and also when the caller spells the folder otherwise than the files' paths
// do.
TEST(TarArchiveTest, ContentsInPlaceArePackedInTheirOwnFolderHoweverItIsSpelled) {
  struct Row {
    std::string name;
    std::string spelled;  // the book folder "b1" as add_folder is given it, below the base folder
  };
  const Row rows[] = {{"as named", "b1"}, {"with a separator at its end", "b1/"}, {"with a doubled separator", "/b1"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scratch_folder scratch;
    const fs::path base = scratch / "data";
    for (const char* book : {"b1", "b2"}) {
      fs::create_directories(base / book / "bilag");
      write_bytes(base / book / "stamdata.csv", std::string("disk ") + book);
      write_bytes(base / book / "bilag" / "x.pdf", "disk x");
    }
    // For b1 two files are replaced and a checksum file is added that the disk lacks. For b2 only
    // stamdata.csv is replaced, so its x.pdf must still come from disk although b1 has a replaced
    // file of the same name.
    tar::Contents_in_place in_place;
    in_place.put(base / "b1" / "stamdata.csv", "memory b1");
    in_place.put(base / "b1" / "stamdata.csv.checksum", "memory sum");
    in_place.put(base / "b1" / "bilag" / "x.pdf", "memory x");
    in_place.put(base / "b2" / "stamdata.csv", "memory b2");
    {
      tar::archive archive(scratch / "out.tar", base, nullptr, "");
      // Joined as text to keep the spelling under test: with the path operator, /b1 would count as
      // absolute and replace the base folder.
      archive.add_folder(base.string() + "/" + row.spelled, nullptr, nullptr, &in_place);
      archive.add_folder(base / "b2", nullptr, nullptr, &in_place);
      archive.commit();
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"b1/", ""},
        {"b1/bilag/", ""},
        {"b1/bilag/x.pdf", "memory x"},
        {"b1/stamdata.csv", "memory b1"},
        {"b1/stamdata.csv.checksum", "memory sum"},
        {"b2/", ""},
        {"b2/bilag/", ""},
        {"b2/bilag/x.pdf", "disk x"},
        {"b2/stamdata.csv", "memory b2"},
    };
    EXPECT_EQ(entries_with_content(scratch / "out.tar"), expected);
  }
}

// A folder packed by its name in the base folder may itself be a link (a
// book moved to another disk): it is packed through the link, under the
// link's name. A link inside a packed folder that leads out of it is refused
// in words, naming the file, whether the folder is a link or not.
TEST(TarArchiveTest, AFolderThatIsALinkIsPackedThroughItAndLinksOutOfItAreRefused) {
  Scratch_folder scratch;
  const fs::path data = scratch / "data";
  const fs::path moved = scratch / "other disk" / "book 2";
  fs::create_directories(data / "1");
  fs::create_directories(moved / "bilag");
  write_bytes(data / "1" / "a.csv", "a");
  write_bytes(moved / "b.csv", "b");
  write_bytes(moved / "bilag" / "c.pdf", "c");
  // The book's real place is outside the base folder, so it would be refused if it were judged by
  // where the link leads.
  fs::create_symlink(moved, data / "2");
  {
    tar::archive archive(scratch / "out.tar", data, nullptr, "");
    archive.add_folder(data / "1", nullptr);
    archive.add_folder(data / "2", nullptr);
    archive.commit();
  }
  // The link is entered as an ordinary folder under its own name, and nothing of the other disk's
  // path shows in the entries.
  EXPECT_EQ(entry_names(scratch / "out.tar"),
            (std::vector<std::string>{"1/", "1/a.csv", "2/", "2/b.csv", "2/bilag/", "2/bilag/c.pdf"}));

  write_bytes(scratch / "secret.txt", "not the book's");
  fs::create_directories(scratch / "elsewhere");
  struct Row {
    const char* name;
    fs::path link;
    fs::path leads_to;
    fs::path folder_named;
    fs::path shown;  // the link as the packing reaches it
  };
  // In the third row the link is made in the real folder but reported below data/2, the path the
  // packing follows. The last row leads to the base folder, which holds the packed one; followed,
  // it would come back to itself.
  const std::vector<Row> rows = {
      {"file link in a folder", data / "1" / "ud.txt", scratch / "secret.txt", data / "1", data / "1" / "ud.txt"},
      {"folder link in a folder", data / "1" / "ud", scratch / "elsewhere", data / "1", data / "1" / "ud"},
      {"link in a folder that is a link", moved / "bilag" / "ud.txt", scratch / "secret.txt", data / "2",
       data / "2" / "bilag" / "ud.txt"},
      {"link to the base folder", moved / "op", data, data / "2", data / "2" / "op"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Made after the first half of the test, because the same folders had to be packed without
    // trouble there.
    fs::create_symlink(row.leads_to, row.link);
    try {
      tar::archive archive(scratch / "refused.tar", data, nullptr, "");
      archive.add_folder(row.folder_named, nullptr);
      archive.commit();
      ADD_FAILURE() << "packed";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), "Filen \"" + row.shown.string() + "\" er en henvisning til et sted uden for mappen \"" +
                              row.folder_named.string() +
                              "\"\nog kan ikke komme med i sikkerhedskopien. Flyt filen ind i mappen.");
    }
    EXPECT_FALSE(fs::exists(scratch / "refused.tar"));
    // Removed before the next row, which uses the same folders and could otherwise be refused for
    // this link and not for its own.
    fs::remove(row.link);
  }
}

// A file whose name the reader refuses (a control character of ASCII, bytes
// that are no UTF-8), put into a book's folder by another program, would
// leave a backup that cannot be restored: the writer refuses it, showing
// the name so that the character can be seen, and leaves no archive. Names
// with invisible format characters, which books of earlier versions hold,
// are packed.
TEST(TarArchiveTest, ANameTheReaderRefusesIsRefusedVisiblyAndLeavesNoArchive) {
  struct Row {
    const char* name;
    std::string file_name;
    std::string shown;  // empty: packed
  };
  // A control character is shown by its code point, a byte that is no UTF-8 by its value. In the
  // second row the message names the folder and not the file in it, as a folder comes before its
  // content. U+0085 takes two bytes in UTF-8, both above 127, so it is not one of the refused
  // ASCII characters.
  const std::vector<Row> rows = {
      {"line break", "faktura\n1.pdf", "faktura<U+000A>1.pdf"},
      {"tab in a folder name", "ind\tbakke/a.pdf", "ind<U+0009>bakke"},
      {"invalid byte", "a\xFF.pdf", "a<0xFF>.pdf"},
      {"zero width space", "kvit\u200Btering.pdf", ""},
      {"right-to-left override", "faktura\u202Egpj.pdf", ""},
      {"control character beyond ASCII", "kvit\u0085tering.pdf", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scratch_folder scratch;
    const fs::path book = scratch / "1";
    const fs::path file = book / "bilag" / row.file_name;
    // The name may bring a folder of its own, as in the second row, so the file's parent is
    // created and not just bilag.
    fs::create_directories(file.parent_path());
    write_bytes(file, "%PDF-1.4");
    const fs::path archive = scratch / "out.kolbak";
    std::string error;
    try {
      tar::pack_folder(book, archive, nullptr, "");
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    if (row.shown.empty()) {
      EXPECT_EQ(error, "");
      // The names are compared unchanged: a character that is let through must not be replaced or
      // dropped in the archive.
      EXPECT_EQ(entry_names(archive), (std::vector<std::string>{"bilag/", "bilag/" + row.file_name}));
      continue;
    }
    EXPECT_EQ(error, "Filen \"" + (book / "bilag").string() + "/" + row.shown +
                         "\" har et navn med kontroltegn eller ugyldige tegn\nog kan ikke komme med i "
                         "sikkerhedskopien. Omdøb filen, eller flyt den ud af mappen.");
    EXPECT_FALSE(fs::exists(archive));
  }
}

TEST(TarArchiveTest, PackingAnEmptyFolderWritesPrefixAndEndMarker) {
  Scratch_folder scratch;
  fs::create_directory(scratch / "empty");
  tar::pack_folder(scratch / "empty", scratch / "out.kolbak", nullptr, backup_noise);
  // pack_folder writes no entry for the folder it is given, so an empty one leaves the prefix and
  // one end block, 640 bytes in all. add_folder, in contrast, does write an entry for its folder.
  EXPECT_EQ(read_bytes(scratch / "out.kolbak"), tar::archive_prefix(backup_noise) + nuls(512));
}

TEST(TarArchiveTest, UncommittedArchiveIsRemovedAndAnOlderArchiveSurvives) {
  Scratch_folder scratch;
  fs::create_directory(scratch / "book");
  write_bytes(scratch / "book" / "a.csv", "abc");
  write_bytes(scratch / "old.kolbak", "older backup");
  {
    tar::archive a(scratch / "old.kolbak", scratch / "book", nullptr, backup_noise);
    // The scope ends without a commit, so the destructor has to discard what was written. Code
    // that leaves by an exception relies on the same behaviour.
    a.add_file(scratch / "book" / "a.csv", nullptr);
  }
  EXPECT_EQ(read_bytes(scratch / "old.kolbak"), "older backup");
  // The two entries are the book folder and the older archive.
  EXPECT_EQ(entries_in(scratch.path()), 2u) << "no temporary file left";
  {
    tar::archive a(scratch / "old.kolbak", scratch / "book", nullptr, backup_noise);
    a.add_file(scratch / "book" / "a.csv", nullptr);
    a.commit();
    EXPECT_FALSE(a.is_open());
    a.commit();  // does nothing once committed
  }
  // The size shows that the 12 older bytes were replaced: prefix, header, one data block and the
  // end block.
  EXPECT_EQ(read_bytes(scratch / "old.kolbak").size(), 128u + 3 * 512);
  EXPECT_EQ(entries_in(scratch.path()), 2u);
}

TEST(TarArchiveTest, WriterFailuresNameTheFile) {
  Scratch_folder scratch;
  fs::create_directory(scratch / "book");
  struct Row {
    const char* name;
    std::function<void()> action;
    std::string error;
  };
  const fs::path missing_folder_archive = scratch / "missing" / "x.kolbak";
  const fs::path missing_file = scratch / "book" / "missing.csv";
  // The actions are only stored here and run in the loop below; they capture by reference, so the
  // paths they use must live until then. They fail at different points: in the constructor, on
  // opening the file, and on reading, since a folder can be opened but not read as a file.
  const std::vector<Row> rows = {
      {"archive folder missing",
       [&] { tar::archive a(missing_folder_archive, scratch / "book", nullptr, ""); },
       "Kunne ikke oprette filen \"" + missing_folder_archive.string() + "\":\nFilen eller mappen findes ikke"},
      {"file to add missing",
       [&] {
         tar::archive a(scratch / "x.tar", scratch / "book", nullptr, "");
         a.add_file(missing_file, nullptr);
       },
       "Kunne ikke åbne filen \"" + missing_file.string() +
           "\":\nFilen eller mappen findes ikke\nDen kan ikke komme med i sikkerhedskopien. Prøv igen."},
      {"a folder given as file cannot be read",
       [&] {
         tar::archive a(scratch / "x.tar", scratch.path(), nullptr, "");
         fs::create_directory(scratch / "book" / "sub");
         write_bytes(scratch / "book" / "sub" / "f", "12345");
         a.add_file(scratch / "book", nullptr);
       },
       "Fejl under læsning af filen \"" + (scratch / "book").string() +
           "\":\nDet er en mappe, ikke en fil\nDen kan ikke komme med i sikkerhedskopien. Prøv igen."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      row.action();
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), row.error);
    }
  }
  EXPECT_FALSE(fs::exists(scratch / "x.tar"));
}

TEST(TarArchiveTest, GnuTarListsAndExtractsOurArchiveOnceThePrefixIsRemoved) {
  Scratch_folder scratch;
  const fs::path book = scratch / "book";
  fs::create_directories(book / "bilag");
  write_bytes(book / "stamdata.csv", "\"Navn\";\"Firma ÆØÅ\"\n");
  write_bytes(book / "bilag" / "kvittering æøå.pdf", std::string(1024, 'p'));
  write_bytes(book / "tom.csv", "");
  tar::pack_folder(book, scratch / "book.kolbak", nullptr, backup_noise);

  // Starts as a failure, because run_command leaves it alone when the pipe cannot be opened.
  int status = -1;
  const std::string archive = shell_quoted(scratch / "book.kolbak");
  // tail -c +129 begins at byte 129, just after the prefix. The status is that of tar, the last
  // command in the pipe, and 2>&1 puts its complaints into the text shown on failure.
  const std::string listing = run_command("tail -c +129 " + archive + " | tar tvf - 2>&1", &status);
  EXPECT_EQ(status, 0) << listing;
  for (const char* name : {"bilag/", "bilag/kvittering æøå.pdf", "stamdata.csv", "tom.csv"}) {
    EXPECT_NE(listing.find(name), std::string::npos) << name << " missing in:\n" << listing;
  }
  fs::create_directory(scratch / "by_tar");
  const std::string extracted =
      run_command("tail -c +129 " + archive + " | tar xf - -C " + shell_quoted(scratch / "by_tar") + " 2>&1", &status);
  EXPECT_EQ(status, 0) << extracted;
  EXPECT_EQ(testing::tree_listing(scratch / "by_tar"), testing::tree_listing(book));
}

TEST(TarArchiveTest, CancelFlagIsCheckedByEveryOperationThatTakesIt) {
  Scratch_folder scratch;
  const fs::path book = scratch / "book";
  fs::create_directories(book / "bilag");
  write_bytes(book / "a.csv", "a");
  fs::create_directory(scratch / "out");
  struct Row {
    const char* name;
    std::function<void(Cancel_flag&)> action;
  };
  const fs::path out = scratch / "out" / "x.kolbak";
  // In the rows for add_file and add_folder the archive is opened without a flag and the flag is
  // set afterwards, so only the method under test can notice it. The empty file has no data to
  // copy, so a check made only between chunks would miss it. In the add_folder row a file is first
  // added with the flag still clear, and that must go through.
  const std::vector<Row> rows = {
      {"constructor", [&](Cancel_flag& c) { tar::archive a(out, book, &c, backup_noise); }},
      {"add_file",
       [&](Cancel_flag& c) {
         tar::archive a(out, book, nullptr, backup_noise);
         c.store(true);
         a.add_file(book / "a.csv", &c);
       }},
      {"add_file of an empty file",
       [&](Cancel_flag& c) {
         write_bytes(book / "empty.csv", "");
         tar::archive a(out, book, nullptr, backup_noise);
         c.store(true);
         a.add_file(book / "empty.csv", &c);
       }},
      {"add_folder",
       [&](Cancel_flag& c) {
         tar::archive a(out, book, nullptr, backup_noise);
         a.add_file(book / "a.csv", &c);
         c.store(true);
         a.add_folder(book / "bilag", &c);
       }},
      {"pack_folder", [&](Cancel_flag& c) { tar::pack_folder(book, out, &c, backup_noise); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Cancel_flag cancel{false};
    // These two take the flag into a single call, so it has to be set beforehand. The name is made
    // a std::string to compare the text and not the pointers.
    if (std::string(row.name) == "constructor" || std::string(row.name) == "pack_folder") cancel.store(true);
    try {
      row.action(cancel);
      ADD_FAILURE() << "not cancelled";
    } catch (const user_cancel& e) {
      EXPECT_STREQ(e.what(), "afbrudt af bruger");
    }
    // This also covers the row that had already added a whole file: leaving by the exception
    // discards the archive with its finished entries.
    EXPECT_EQ(entries_in(scratch / "out"), 0u);
  }
}

// The user presses Esc while the writer runs on another thread: it stops at its
// next check and leaves nothing behind.
TEST(TarArchiveTest, CancelWhileWritingStopsAndLeavesNoArchive) {
  struct Row {
    const char* name;
    std::function<void(const fs::path& book, const fs::path& out, Cancel_flag& cancel)> write;
  };
  // The first two rows have a single file of 1 GiB, so the flag must be noticed in the middle of
  // its data. The third has 400 files of 1 MiB; the watcher's limit is passed early, with hundreds
  // of entries still to come.
  const std::vector<Row> rows = {
      {"inside one large file (add_file)",
       [](const fs::path& book, const fs::path& out, Cancel_flag& cancel) {
         make_sparse(book / "big.pdf", 1ull << 30);
         tar::archive a(out, book, nullptr, backup_noise);
         a.add_file(book / "big.pdf", &cancel);
         a.commit();
       }},
      {"inside a folder (add_folder)",
       [](const fs::path& book, const fs::path& out, Cancel_flag& cancel) {
         fs::create_directories(book / "bilag");
         make_sparse(book / "bilag" / "big.pdf", 1ull << 30);
         tar::archive a(out, book, nullptr, backup_noise);
         a.add_folder(book / "bilag", &cancel);
         a.commit();
       }},
      {"between the entries of a packed folder",
       [](const fs::path& book, const fs::path& out, Cancel_flag& cancel) {
         for (int i = 0; i < 400; ++i) make_sparse(book / ("f" + std::to_string(1000 + i)), 1 << 20);
         tar::pack_folder(book, out, &cancel, backup_noise);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scratch_folder scratch;
    fs::create_directories(scratch / "book");
    fs::create_directories(scratch / "out");
    Cancel_flag cancel{false};
    bool cancelled = false;
    {
      // Its scope ends before the checks, so by then the watching thread has been joined and
      // touches neither the flag nor the folder.
      Cancel_when_started canceller(cancel, scratch / "out");
      try {
        row.write(scratch / "book", scratch / "out" / "book.kolbak", cancel);
      } catch (const user_cancel&) {
        cancelled = true;
      }
    }
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(entries_in(scratch / "out"), 0u);
  }
}

// A file that changes while it is copied would give an archive whose data do
// not match its header: the archive fails instead.
TEST(TarArchiveTest, FileThatShrinksWhileCopiedFailsTheArchive) {
  Scratch_folder scratch;
  fs::create_directories(scratch / "book");
  fs::create_directories(scratch / "out");
  const fs::path big = scratch / "book" / "big.pdf";
  make_sparse(big, 1ull << 30);
  std::string error;
  {
    // Serves as a signal between threads, not for cancelling: the watcher sets it once copying is
    // under way, the shrinker waits for it, and the archive itself gets no flag.
    Cancel_flag copying{false};
    Cancel_when_started watcher(copying, scratch / "out");
    std::thread shrinker([&] {
      while (!copying.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
      // The header already says 1 GiB when the file drops to 4096 bytes, so the data ends long
      // before the promised size.
      fs::resize_file(big, 4096);
    });
    try {
      tar::archive a(scratch / "out" / "x.kolbak", scratch / "book", nullptr, backup_noise);
      a.add_file(big, nullptr);
      a.commit();
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    // Destroying a std::thread that has not been joined ends the process. The catch above lets
    // control reach this line when the archive fails.
    shrinker.join();
  }
  // If the archive were finished in spite of the change, error would still be empty and fail here.
  EXPECT_EQ(error, "Filen \"" + big.string() + "\" blev ændret under tilføjelse til arkiv");
  EXPECT_EQ(entries_in(scratch / "out"), 0u);
}

// A file with more data than its size said when its header was written; a
// device whose size reads as 0 behaves so without any timing.
TEST(TarArchiveTest, FileWithMoreDataThanItsHeaderSaysFailsTheArchive) {
  Scratch_folder scratch;
  std::string error;
  try {
    tar::archive a(scratch / "x.kolbak", "/dev", nullptr, backup_noise);
    // The device gives zeros without end, so the writer has to stop at the data beyond the
    // header's size and cannot wait for the end of the file.
    a.add_file("/dev/zero", nullptr);
    a.commit();
  } catch (const std::runtime_error& e) {
    error = e.what();
  }
  EXPECT_EQ(error, "Filen \"/dev/zero\" blev ændret under tilføjelse til arkiv");
  EXPECT_EQ(entries_in(scratch.path()), 0u);
}

// Each step of writing the archive fails in turn through the file layer: the
// error is the target's, names the archive (never a file being packed, which
// is not at fault), no temporary file is left, and an older archive of the
// same name keeps its content.
TEST(TarArchiveTest, FailureAtEachStepKeepsTheOlderArchive) {
  Scratch_folder scratch;
  const fs::path book = scratch / "book";
  fs::create_directories(book / "bilag");
  write_bytes(book / "a.csv", std::string(600, 'a'));
  fs::create_directories(scratch / "out");
  const fs::path archive = scratch / "out" / "x.kolbak";
  // Three wordings tell how far the work had come: creating the file, which includes its prefix;
  // adding entries; and finishing, from the end marker on.
  const std::string writing = "Fejl under skrivning af arkivet \"" + archive.string() + "\"";
  // The injected failure is an input/output error, told with its reason.
  const std::string reason = ":\nFejl under læsning eller skrivning på drevet";
  const std::string finishing = "Fejl under behandling af filen \"" + archive.string() + "\"" + reason;
  struct Row {
    const char* name;
    File_operation operation;
    // Which call of the operation fails, counted from 1.
    int call;
    std::string error;
  };
  // Writes: the prefix, a.csv's header with its data, bilag/'s header, the
  // end marker.
  const std::vector<Row> rows = {
      {"create", File_operation::open, 1, "Kunne ikke oprette filen \"" + archive.string() + "\"" + reason},
      {"prefix", File_operation::write, 1, "Kunne ikke oprette filen \"" + archive.string() + "\"" + reason},
      {"file header and data", File_operation::write, 2, writing + reason},
      {"folder header", File_operation::write, 3, writing + reason},
      {"end marker", File_operation::write, 4, finishing},
      {"sync", File_operation::sync, 1, finishing},
      {"close", File_operation::close, 1, finishing},
      {"keeping the older archive", File_operation::link, 1, finishing},
      {"rename", File_operation::rename, 1, finishing},
      {"folder sync", File_operation::sync_folder, 1, finishing},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Written anew for each row, so that a row does not depend on what the one before it left.
    write_bytes(archive, "older archive");
    Fault_injecting_file_system layer;
    layer.fail_call(row.operation, row.call);
    std::string error = "no error";
    {
      // In force for the packing alone. Its scope ends before the checks, which then read without
      // the failing layer.
      Scoped_file_system in_force(layer);
      try {
        tar::pack_folder(book, archive, nullptr, backup_noise);
      } catch (const tar::Target_error& e) {
        error = e.what();
        EXPECT_EQ(e.target(), archive);
        EXPECT_EQ(e.code(), std::errc::io_error);
      } catch (const std::runtime_error& e) {
        error = "not the target's: " + std::string(e.what());
      }
    }
    // Tells a call that was not reached, for instance after a change in the number of writes, from
    // a failure that was met but not reported.
    EXPECT_TRUE(layer.failed());
    EXPECT_EQ(error, row.error);
    EXPECT_EQ(read_bytes(archive), "older archive");
    EXPECT_EQ(entries_in(scratch / "out"), 1u);
  }
}

// Writes beyond a file-size limit fail (EFBIG) in a child process: the real
// operating system's refusal, at the start, in the middle and at the end of an
// archive. (Every other step fails through the file layer above.)
void fail_writes_beyond(rlim_t bytes) {
  // A write past the limit raises SIGXFSZ, which by default ends the process. With the signal
  // ignored, the write returns the error that the test is about.
  std::signal(SIGXFSZ, SIG_IGN);
  // The soft and the hard limit are both lowered, and an ordinary process cannot raise the hard
  // one again, so this must run only in a process that is about to end.
  const rlimit limit{bytes, bytes};
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

// Death tests re-run the test in a new process, which gets a scratch folder of
// its own: the child reports texts with its folder's path as "<scratch>".
void report_write_failure(rlim_t limit, const fs::path& folder) {
  fs::create_directories(folder / "out");
  fail_writes_beyond(limit);
  std::string report;
  try {
    tar::pack_folder(folder / "book", folder / "out" / "x.kolbak", nullptr, backup_noise);
    report = "no error";
  } catch (const std::exception& e) {
    report = e.what();
    // Searches again from the start after each replacement; it ends because the text put in does
    // not contain the folder's path.
    for (std::size_t at; (at = report.find(folder.string())) != std::string::npos;) {
      report.replace(at, folder.string().size(), "<scratch>");
    }
    // Added only after an exception, so a run without one reports no count and cannot match the
    // parent's pattern.
    report += "|" + std::to_string(entries_in(folder / "out"));
  }
  // Standard error is the stream that the parent's death test compares with its pattern.
  std::fprintf(stderr, "%s\n", report.c_str());
  // Gives the exit code the parent expects. std::exit does not unwind the stack, so destructors of
  // local objects, such as the test's scratch folder, do not run here.
  std::exit(0);
}

TEST(TarArchiveDeathTest, FailedWritesAreReportedAndLeaveNoArchive) {
  Scratch_folder scratch;
  fs::create_directories(scratch / "book" / "bilag");
  write_bytes(scratch / "book" / "a.csv", std::string(600, 'a'));
  const std::string archive = "<scratch>/out/x.kolbak";
  struct Row {
    const char* name;
    rlim_t limit;
    std::string expected;
  };
  // Archive: prefix 128 bytes, a.csv header (to 640) and 1024 data bytes (to
  // 1664), bilag/ header (to 2176), end marker (to 2688).
  const std::string too_large = "\":\nFilen er for stor til drevets filsystem";
  // 100 falls inside the prefix, 1000 inside the data of a.csv and 2600 inside the end marker, so
  // the three rows reach the three wordings: creating, writing and finishing.
  const std::vector<Row> rows = {
      {"prefix", 100, "Kunne ikke oprette filen \"" + archive + too_large},
      {"file data", 1000, "Fejl under skrivning af arkivet \"" + archive + too_large},
      {"end marker", 2600, "Fejl under behandling af filen \"" + archive + too_large},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Cleared for each row so that the reported count concerns this row alone; the child creates
    // the folder again.
    fs::remove_all(scratch / "out");
    // The child reports the error text and how many files it left in out/.
    EXPECT_EXIT(report_write_failure(row.limit, scratch.path()), ::testing::ExitedWithCode(0),
                "^" + regex_quoted(row.expected) + "\\|0\n$")
        << row.name;
  }
}

}  // namespace
}  // namespace sarnik
