/*
 * Tests tar::unpack and tar::extract_file against archives built in memory, byte by byte. Most
 * tests describe entries as Entry values, which header, padded and entries turn into 512-byte
 * blocks; tar_of adds the end marker, and unpack_bytes writes the result to a scratch folder,
 * unpacks it and returns the error text and a listing of the target. The tests are mostly tables
 * of rows, each row with a scratch folder of its own, so what one row leaves behind cannot affect
 * the next. Others put a fault-injecting file system, a file size limit or a failing stream under
 * the reader, and one packs a real folder and unpacks it again.
 */
#include "foundation/tar_unpack.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "foundation/fault_injection.hpp"
#include "foundation/file_system.hpp"
#include "foundation/scratch_folder.hpp"
#include "foundation/tar_archive.hpp"
#include "support/pipe_watch.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::Scratch_folder;
using testing::tree_listing;
using testing::write_bytes;

// While it lives, a write that would make a file larger than `bytes` fails
// (EFBIG) instead of going on.
class File_size_limit {
 public:
  // The old limit is read first, because both the new limit and the destructor are built on it.
  explicit File_size_limit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // By default SIGXFSZ ends the process when a write passes the limit. With the signal ignored,
    // the write returns an error that the code under test can report.
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. A process without privileges may raise its soft limit again
    // up to the hard one, but may not raise a lowered hard limit, so the destructor depends on
    // rlim_max staying as it was.
    const rlimit limit{bytes, saved_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Undoes the two settings for the whole process, the limit first, so that the signal is still
  // ignored as long as the low limit is in force.
  ~File_size_limit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_handler_);
  }
  // A copy would put the saved limit and handler back a second time, at a moment nobody chose.
  File_size_limit(const File_size_limit&) = delete;
  File_size_limit& operator=(const File_size_limit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_handler_)(int) = SIG_DFL;
};

// Archives are crafted here field by field, independently of the writer, so
// that the reader meets what other programs and hostile hands can produce.
struct Entry {
  // Every field has a default that gives a valid header for an empty file, so a case names just
  // the fields in which it differs. The initialisers must follow the order of the fields here.
  std::string name = "";
  std::string data = "";
  char typeflag = '0';
  std::string prefix = "";
  // The length is given because the magic ends in a NUL, which a plain literal would drop. It must
  // stay six bytes long, as header replaces exactly six.
  std::string magic = std::string("ustar\0", 6);
  std::string version = "00";
  long size = -1;           // -1: the data's length
  int corrupt_byte = -1;    // a byte changed after the checksum was written
};

// Writes the value in octal, filled with zeros on the left: 600 with 11 digits gives 00000001130.
// The width is a minimum, so a value that needs more digits gives a longer text, which would push
// the later header fields out of place.
std::string octal_field(unsigned long value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*lo", digits, value);
  return text;
}

// Builds one 512-byte header block. Each replace must put in as many bytes as it takes out,
// otherwise the block changes length and the fields behind it move. Bytes that no field writes
// stay NUL, which also ends the texts that are shorter than their fields.
std::string header(const Entry& e) {
  std::string b(512, '\0');
  // A name over 100 bytes is cut to the size of its field and does not move on into the prefix
  // field.
  b.replace(0, std::min<std::size_t>(e.name.size(), 100), e.name.substr(0, 100));
  b.replace(100, 7, e.typeflag == '5' ? "0040777" : "0100777");
  // A size given in the entry wins over the data's length, so a header can declare more than
  // follows it. The 11 octal digits hold sizes up to 8589934591, enough for the 3221225472 bytes
  // that the test of free room declares.
  const long size = e.size >= 0 ? e.size : static_cast<long>(e.data.size());
  b.replace(124, 11, octal_field(static_cast<unsigned long>(size), 11));
  b[156] = e.typeflag;
  b.replace(257, 6, e.magic);
  b.replace(263, 2, e.version);
  // The prefix is not cut as the name is, so a case must keep it within the 155 bytes its field
  // has in the ustar format.
  b.replace(345, e.prefix.size(), e.prefix);
  unsigned sum = 0;
  // The checksum counts its own eight bytes, 148 to 155, as spaces, since its value is not known
  // yet. The cast to unsigned char matters for names with bytes above 0x7F, which would count as
  // negative where char is signed. The sum is at most 512 * 255 = 130560, or 377000 in octal, so
  // seven digits are enough.
  for (std::size_t i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? 0x20u : static_cast<unsigned char>(b[i]);
  b.replace(148, 7, octal_field(sum, 7));
  // Flipping the lowest bit changes a byte by exactly one, so the sum can no longer match. Byte 1
  // of "a.csv" turns from a dot into a slash; byte 150 is a digit of the stored checksum itself.
  // This has to come after the sum is written, or the sum would cover the change.
  if (e.corrupt_byte >= 0) b[static_cast<std::size_t>(e.corrupt_byte)] ^= 0x01;
  return b;
}

// Fills the data up to a whole number of 512-byte blocks: 3 bytes get 509 NULs. The outer modulo
// keeps data that already ends on a block, 0 or 1024 bytes, from getting a whole extra block.
std::string padded(const std::string& data) { return data + std::string((512 - data.size() % 512) % 512, '\0'); }

// Joins headers and data without an end marker, so that callers can cut the archive off or append
// to it. The fill follows the real data, not the declared size: an entry with a size but no data
// is a header alone.
std::string entries(const std::vector<Entry>& list) {
  std::string bytes;
  for (const Entry& e : list) bytes += header(e) + padded(e.data);
  return bytes;
}

// One block of NULs, where many tar programs write two. The tests treat a single block as a
// complete end.
const std::string end_marker(512, '\0');
// Comes from the program's own function, unlike the rest of the crafted bytes, so the tests follow
// the text that the writer puts in front.
const std::string text_prefix = tar::archive_prefix("kolbak - Kolvaro sikkerhedskopi");

std::string tar_of(const std::vector<Entry>& list) { return entries(list) + end_marker; }

struct Unpacked {
  std::string error;    // empty when the unpack succeeded
  std::string listing;  // of the target folder afterwards
};

// Unpacks `bytes` into scratch/target and reports the error with the archive's
// path written as "<archive>" and the target's as "<target>".
Unpacked unpack_bytes(const Scratch_folder& scratch, const std::string& bytes) {
  const fs::path archive = scratch / "archive.kolbak";
  const fs::path target = scratch / "target";
  write_bytes(archive, bytes);
  // An existing folder is no error here, which lets a test put links into the target before it
  // calls this function.
  fs::create_directories(target);
  Unpacked result;
  try {
    tar::unpack(target, archive);
  } catch (const std::runtime_error& e) {
    result.error = e.what();
    // Neither path is a part of the other, so the order of the two replacements makes no
    // difference. The inner loop ends because no label contains the path it stands for.
    for (const auto& [path, label] : {std::pair{archive.string(), "<archive>"}, {target.string(), "<target>"}}) {
      for (std::size_t at; (at = result.error.find(path)) != std::string::npos;) result.error.replace(at, path.size(), label);
    }
  }
  // Taken after a failure as well, so that a test can see whether a refused archive left anything
  // behind.
  result.listing = tree_listing(target);
  return result;
}

// The two forms of error text: failure wraps a cause found while reading an archive, not_a_backup
// says that the file as a whole is not one of the program's backups. A row's choice between them
// is part of what it tests.
std::string failure(const std::string& cause) { return "Fejl under behandling af filen \"<archive>\": " + cause; }
std::string not_a_backup(const std::string& what) {
  return "Filen \"<archive>\" er ikke en sikkerhedskopi fra Kolvaro: " + what;
}

TEST(TarUnpackTest, EachFormatErrorIsReportedWithItsText) {
  // 1024 bytes: a header, then "abc" with 509 bytes of fill. A second header therefore starts at
  // position 1024, and the byte after the end marker is at 1024 + 512 = 1536, the positions
  // expected in the messages below.
  const std::string one_file = entries({{.name = "a.csv", .data = "abc"}});
  struct Row {
    const char* name;
    std::string bytes;
    std::string error;
  };
  // The first rows cut the archive at different places: 300 bytes of a header, 100 of 600 declared
  // data bytes, 100 of 509 fill bytes. The later ones have a sound structure but entries that
  // cannot be created, such as a file whose folder has not come yet, since the unpacker does not
  // make missing parents. Two end blocks are refused here, after data that needed fill, but
  // accepted in ArchivesThatUnpack after data of whole blocks.
  const std::vector<Row> rows = {
      {"empty file", "", not_a_backup("den er tom")},
      {"header cut short", header({.name = "a.csv"}).substr(0, 300), failure("Formatfejl")},
      {"data cut short", header({.name = "a.csv", .size = 600}) + std::string(100, 'x'), failure("Fil for kort")},
      {"fill cut short", header({.name = "a.csv", .data = "abc"}) + "abc" + std::string(100, '\0'),
       failure("Fil for kort - ukomplet padding")},
      {"no end marker", one_file, failure("Formatfejl")},
      {"a byte after the end marker", one_file + end_marker + "x",
       failure("Formatfejl: data efter slutmarkør, position 1536")},
      {"two end blocks", one_file + end_marker + end_marker,
       failure("Formatfejl: data efter slutmarkør, position 1536")},
      {"wrong magic in the second header",
       tar_of({{.name = "a.csv", .data = "abc"}, {.name = "b.csv", .magic = std::string("ustaX\0", 6)}}),
       failure("Ikke korrekt arkivformat: intet gyldigt filhoved ved position 1024")},
      {"changed header byte", tar_of({{.name = "a.csv", .corrupt_byte = 1}}), failure("Checksumfejl")},
      {"changed chksum field", tar_of({{.name = "a.csv", .corrupt_byte = 150}}), failure("Checksumfejl")},
      {"empty name", tar_of({{.name = ""}}), failure("Tomt filnavn")},
      {"folder with a size", tar_of({{.name = "bilag/", .typeflag = '5', .size = 5}}),
       failure("Formatfejl: uventet størrelse for folderen \"bilag/\": 5")},
      {"file before its folder", tar_of({{.name = "bilag/a.pdf", .data = "p"}}),
       failure("Kunne ikke oprette filen \"<target>/bilag/a.pdf\"")},
      {"file named by a dot", tar_of({{.name = "."}}), failure("Kunne ikke oprette filen \"<target>/.\"")},
      {"folder in a missing folder", tar_of({{.name = "a/b/", .typeflag = '5'}}),
       failure("Kunne ikke oprette folderen \"<target>/a/b/\"")},
      {"folder where a file is", tar_of({{.name = "d", .data = "x"}, {.name = "d/", .typeflag = '5'}}),
       failure("Kunne ikke oprette folderen \"<target>/d/\"")},
      {"file where a folder is", tar_of({{.name = "d/", .typeflag = '5'}, {.name = "d", .data = "x"}}),
       failure("Kunne ikke oprette filen \"<target>/d\"")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scratch_folder scratch;
    EXPECT_EQ(unpack_bytes(scratch, row.bytes).error, row.error);
  }
}

// A file that is no archive, or an archive another program made, is named
// as not being a backup, and none of its bytes are quoted: what such a file
// holds is nothing to show a user.
TEST(TarUnpackTest, FilesThatAreNoBackupAreNamedSoWithoutTheirBytes) {
  // Holds an escape sequence and the two words that the assertions search for. The space after
  // \x07 is needed: a hex escape takes all the hex digits that follow, and the word begins with
  // two of them.
  const std::string raw = "\x1b]0;ustaX\x07 beskedtekst";
  // The GNU way to store a name too long for the 100-byte field: a pseudo entry with the name as
  // its data, then the real entry under a short name.
  const auto long_name = [](char typeflag) {
    return tar_of({{.name = "././@LongLink", .data = std::string(120, 'n'), .typeflag = typeflag},
                   {.name = "nnnn", .data = "abc"}});
  };
  struct Row {
    const char* name;
    std::string bytes;
    std::string error;
  };
  // The row with the text prefix shows that this program's own prefix does not make an archive
  // when only an end marker follows, although a bare end marker unpacks as an empty one in
  // ArchivesThatUnpack. In the last row an entry of another program is recognised even after an
  // ordinary file.
  const std::vector<Row> rows = {
      {"a text", raw + std::string(600, ' '), not_a_backup("den er ikke et arkiv")},
      {"shorter than a header", raw, not_a_backup("den er ikke et arkiv")},
      {"a header without magic", tar_of({{.name = raw, .magic = std::string("ustaX\0", 6)}}),
       not_a_backup("den er ikke et arkiv")},
      {"our text prefix before a lone end marker", text_prefix + end_marker, not_a_backup("den er ikke et arkiv")},
      {"pax extended header",
       tar_of({{.name = "PaxHeaders/a.csv", .data = "30 path=" + raw + "\n", .typeflag = 'x'},
               {.name = "a.csv", .data = "abc"}}),
       not_a_backup("den er et arkiv fra et andet program")},
      {"pax global header", tar_of({{.name = "pax_global_header", .data = "20 comment=x\n", .typeflag = 'g'}}),
       not_a_backup("den er et arkiv fra et andet program")},
      {"GNU long name", long_name('L'), not_a_backup("den er et arkiv fra et andet program")},
      {"GNU long link name", long_name('K'), not_a_backup("den er et arkiv fra et andet program")},
      {"GNU long name after a file of ours",
       tar_of({{.name = "a.csv", .data = "abc"}, {.name = "././@LongLink", .data = "n", .typeflag = 'L'}}),
       not_a_backup("den er et arkiv fra et andet program")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scratch_folder scratch;
    const Unpacked unpacked = unpack_bytes(scratch, row.bytes);
    EXPECT_EQ(unpacked.error, row.error);
    // The exact comparison above covers this too, but these checks still guard the rule if someone
    // changes the expected texts to include a quote from the file.
    EXPECT_EQ(unpacked.error.find("ustaX"), std::string::npos);
    EXPECT_EQ(unpacked.error.find("beskedtekst"), std::string::npos);
    EXPECT_EQ(unpacked.listing.find("@LongLink"), std::string::npos) << "no header of another program unpacked";
    EXPECT_EQ(unpacked.listing.find("PaxHeaders"), std::string::npos);
  }
}

// A name that no file the program stores can have (a control character of
// ASCII, bytes that are no text) makes the archive no backup of this
// program's, and it is refused before anything of it is written: the
// entries before the bad one do not land either. Every other name is one a
// book may hold, as earlier versions kept invisible format characters, the
// marks that turn the text's direction and the control characters beyond
// ASCII in voucher file names: such an entry unpacks under its name, byte
// for byte.
TEST(TarUnpackTest, NamesNoBookHoldsRefuseTheArchiveBeforeAnythingIsWrittenAndAllOthersUnpack) {
  struct Row {
    const char* name;
    Entry entry;
    bool refused;
  };
  const std::vector<Row> rows = {
      {"line break", {.name = "bilag/faktura\n1.pdf", .data = "x"}, true},
      {"carriage return", {.name = "a\rb.csv", .data = "x"}, true},
      {"tab", {.name = "a\tb.csv", .data = "x"}, true},
      {"escape", {.name = "\x1b[2Ja.csv", .data = "x"}, true},
      {"DEL", {.name = "a\x7F.csv", .data = "x"}, true},
      {"invalid byte", {.name = "a\xFF.csv", .data = "x"}, true},
      {"cut-off character", {.name = "a\xC3", .data = "x"}, true},
      {"overlong slash", {.name = "a\xC0\xAF" "b", .data = "x"}, true},
      {"surrogate", {.name = "a\xED\xA0\x80.csv", .data = "x"}, true},
      {"line break in the prefix field", {.name = "q", .data = "x", .prefix = "bilag\n"}, true},
      {"control character beyond ASCII", {.name = "bilag/a\u0085.pdf", .data = "x"}, false},
      {"right-to-left override", {.name = "bilag/faktura\u202Egpj.pdf", .data = "x"}, false},
      {"right-to-left mark", {.name = "a\u200F.csv", .data = "x"}, false},
      {"left-to-right isolate", {.name = "\u2066a.csv", .data = "x"}, false},
      {"pop directional isolate", {.name = "a.csv\u2069", .data = "x"}, false},
      {"Arabic letter mark", {.name = "a\u061C.csv", .data = "x"}, false},
      {"line separator", {.name = "bilag/faktura\u20281.pdf", .data = "x"}, false},
      {"paragraph separator", {.name = "a\u2029b.csv", .data = "x"}, false},
      {"zero width space", {.name = "a\u200B.csv", .data = "x"}, false},
      {"word joiner", {.name = "a\u2060.csv", .data = "x"}, false},
      {"byte order mark", {.name = "\uFEFFa.csv", .data = "x"}, false},
      {"soft hyphen", {.name = "fak\u00ADtura.csv", .data = "x"}, false},
      {"Mongolian vowel separator", {.name = "a\u180E.csv", .data = "x"}, false},
      {"interlinear annotation anchor", {.name = "a\uFFF9.csv", .data = "x"}, false},
      {"language tag", {.name = "a\U000E0001.csv", .data = "x"}, false},
      {"mark in a folder name", {.name = "bilag\u202D/", .typeflag = '5'}, false},
      {"mark in a name with a prefix field", {.name = "q\u202E", .data = "x", .prefix = "bilag"}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scratch_folder scratch;
    // The row's entry comes last, after a folder and a file that are fine. The folder gives names
    // under bilag/ a place to land, and in refused rows the two would show up in the listing if
    // anything were written before all names are checked.
    const Unpacked unpacked = unpack_bytes(
        scratch, tar_of({{.name = "bilag/", .typeflag = '5'}, {.name = "a.csv", .data = "abc"}, row.entry}));
    if (row.refused) {
      EXPECT_EQ(unpacked.error, not_a_backup("den indeholder et filnavn med kontroltegn eller ugyldige tegn"));
      EXPECT_EQ(unpacked.listing, "");
      continue;
    }
    EXPECT_EQ(unpacked.error, "");
    // A prefix field is joined to the name with a slash, so prefix "bilag" and name "q" land as
    // bilag/q.
    const fs::path landed =
        scratch / "target" / (row.entry.prefix.empty() ? row.entry.name : row.entry.prefix + "/" + row.entry.name);
    if (row.entry.typeflag == '5')
      EXPECT_TRUE(fs::is_directory(landed));
    else
      EXPECT_EQ(read_bytes(landed), row.entry.data);
  }
}

// The room an archive's files take once unpacked is weighed against the free
// room before the first byte is written: a sparse archive of a few blocks
// that declares gigabytes writes nothing, and neither does one whose many
// small files add up to more than is free.
TEST(TarUnpackTest, AnArchiveNeedingMoreRoomThanIsFreeWritesNothing) {
  // Declared before the scope that puts it in force, and so destroyed after it.
  Fault_injecting_file_system layer;
  const Scoped_file_system scope(layer);
  // The real block size of the file system that the scratch folders are expected to lie on. The
  // rows count free room in these blocks because even a file of one byte takes up a whole one.
  const std::uintmax_t block = real_file_system().room_in(fs::temp_directory_path()).block_size;
  // The suffix matters, as 3 << 30 does not fit in a 32-bit int. The value is a multiple of 512,
  // so the data needs no fill before the end marker.
  constexpr std::uintmax_t three_gigabytes = 3ULL << 30;
  struct Row {
    const char* name;
    std::uintmax_t free;
    std::vector<Entry> listed;  // before the declared size, if any
    std::uintmax_t declared;    // of a last entry of zeros, written sparsely; 0: none
    std::string error;          // empty: it fits
  };
  // Four files of one byte need four blocks: with three free they are refused, with exactly four
  // they fit, so equality must count as enough. With blocks of 4096 bytes the need is 16384 and
  // the free room 12288 bytes, which the message gives as 1 MB and 0 MB; a need below one megabyte
  // is not shown as zero.
  const std::vector<Row> rows = {
      {"3 GB in a sparse archive, 1 GB free", 1ULL << 30, {{.name = "bilag/", .typeflag = '5'}}, three_gigabytes,
       failure("der er ikke plads til den på disken: udpakket fylder den 3.073 MB, og der er kun 1.024 MB ledig")},
      {"small files over the room", 3 * block,
       {{.name = "a", .data = "a"}, {.name = "b", .data = "b"}, {.name = "c", .data = "c"}, {.name = "d", .data = "d"}},
       0, failure("der er ikke plads til den på disken: udpakket fylder den 1 MB, og der er kun 0 MB ledig")},
      {"exactly the room", 4 * block,
       {{.name = "a", .data = "a"}, {.name = "b", .data = "b"}, {.name = "c", .data = "c"}, {.name = "d", .data = "d"}},
       0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scratch_folder scratch;
    layer.limit_room(row.free);
    const fs::path archive = scratch / "archive.kolbak";
    const fs::path target = scratch / "target";
    fs::create_directories(target);
    // Written without an end marker, because either the large entry or the marker itself is
    // appended next.
    write_bytes(archive, entries(row.listed));
    if (row.declared > 0) {
      std::string last = header({.name = "bilag/stor.pdf", .size = static_cast<long>(row.declared)});
      // The stream is a temporary that closes at the end of this statement. The header is
      // therefore in the file before its size is read for the resize below.
      std::ofstream(archive, std::ios::binary | std::ios::app)
          .write(last.data(), static_cast<std::streamsize>(last.size()));
      // The data and the end marker are holes: zeros that take no room.
      fs::resize_file(archive, fs::file_size(archive) + row.declared + end_marker.size());
    } else {
      std::ofstream(archive, std::ios::binary | std::ios::app) << end_marker;
    }
    // The archive has to be complete by now: growing it to 3 GB under the size limit below would
    // fail. The text is declared outside the block so that it outlives the limit.
    std::string error;
    {
      // Should the check ever be gone, the unpack fails at 16 MB instead of
      // filling the disk.
      const File_size_limit limit(16 << 20);
      try {
        tar::unpack(target, archive);
      } catch (const std::runtime_error& e) {
        error = e.what();
      }
    }
    const std::string archive_text = archive.string();
    if (const auto at = error.find(archive_text); at != std::string::npos)
      error.replace(at, archive_text.size(), "<archive>");
    EXPECT_EQ(error, row.error);
    // The target must be empty exactly when an error is expected, so the row that fits also proves
    // that its files were written.
    EXPECT_EQ(fs::is_empty(target), !row.error.empty());
  }
}

// A missing archive, and a named pipe in place of one (which would hold the
// open for ever), are reported unwrapped, at once.
TEST(TarUnpackTest, MissingArchiveOrNoFileIsReportedUnwrapped) {
  Scratch_folder scratch;
  const auto quoted = [](const std::filesystem::path& p) { return "\"" + p.string() + "\""; };
  // The watch covers the pipe's path for as long as the cases run, and afterwards tells whether an
  // open had to be released.
  testing::Pipe_watch pipes({scratch / "rør.kolbak"});
  // The expected texts quote the path themselves and lack the introduction that failure adds,
  // which is what unwrapped means here.
  const struct {
    std::filesystem::path archive;
    std::string error;
  } cases[] = {
      {scratch / "missing.kolbak", "Filen " + quoted(scratch / "missing.kolbak") + " kan ikke læses"},
      {scratch / "rør.kolbak", quoted(scratch / "rør.kolbak") + " er ikke en almindelig fil"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    Scratch_folder target;
    try {
      tar::unpack(target.path(), c.archive);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), c.error);
    }
    EXPECT_TRUE(std::filesystem::is_empty(target.path()));
  }
  // Stopped before the result is asked for, so that the answer covers the whole run.
  pipes.stop();
  EXPECT_FALSE(pipes.released()) << "waited on the pipe";
}

// A stream that fails under the reader: the failure is a read error, not a
// format error.
TEST(TarUnpackTest, FailingStreamIsAReadError) {
  // Input functions of std::istream catch what the buffer throws and set badbit, as long as
  // exceptions() is left at its default. The reader then meets a bad stream, which it must tell
  // apart from one that has merely ended.
  struct Failing : std::streambuf {
    int_type underflow() override { throw std::ios_base::failure("device gone"); }
  } failing;
  std::istream in(&failing);
  Scratch_folder scratch;
  try {
    // Called directly and not through tar::unpack, so the message comes without the archive's path
    // around it.
    tar::extract_file(in, scratch.path());
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Læsefejl");
  }
}

// A read of the archive that the system refuses, wherever it falls (a
// header, the data, the fill, the end), is told as a read error with the
// system's reason, never as an archive cut short.
TEST(TarUnpackTest, AFailedReadOfTheArchiveIsAReadErrorWithItsReason) {
  // Data of several of the reader's pieces, and a fill after it.
  const std::string bytes = tar_of({{.name = "a.csv", .data = std::string(150000, 'a')}, {.name = "b.csv", .data = "b"}});
  // A first run without faults counts the reads, so the loop below can fail each of them in turn
  // without knowing how the reader divides its work.
  int reads = 0;
  {
    Scratch_folder scratch;
    Fault_injecting_file_system layer;
    Scoped_file_system in_force(layer);
    ASSERT_EQ(unpack_bytes(scratch, bytes).error, "");
    reads = layer.calls(File_operation::read);
  }
  // Without this check a count of zero would let the loop pass without testing anything.
  ASSERT_GT(reads, 2);
  for (int n = 1; n <= reads; ++n) {
    SCOPED_TRACE("read " + std::to_string(n));
    Scratch_folder scratch;
    Fault_injecting_file_system layer;
    // The counting is narrowed to the archive, so that failure n falls on its n-th read. The total
    // from the first run has to consist of such reads as well: for a number beyond them no read
    // would fail, and the expected error would not come.
    layer.count_only_below(scratch / "archive.kolbak");
    layer.fail_call(File_operation::read, n, std::errc::io_error);
    Scoped_file_system in_force(layer);
    EXPECT_EQ(unpack_bytes(scratch, bytes).error,
              failure("Læsefejl:\nFejl under læsning eller skrivning på drevet"));
  }
}

TEST(TarUnpackTest, ArchivesThatUnpack) {
  // Exactly two blocks, so its data has no fill and the next header follows at once.
  const std::string kb(1024, 'k');
  struct Row {
    const char* name;
    std::string bytes;
    std::string listing;
  };
  // A listing line for a file is its name, its size in brackets and a hash of its bytes; folders
  // end in a slash. The hashes are computed here because std::hash may give other values with
  // another library. Lines come in sorted order, not in archive order: b stands before tom.csv
  // though it was packed after it. The rows with whole blocks show that one stray NUL block
  // between entries is skipped.
  const std::vector<Row> rows = {
      {"only an end marker", end_marker, ""},
      {"short archive with prefix: an empty folder", text_prefix + tar_of({{.name = "d/", .typeflag = '5'}}), "d/\n"},
      {"empty file gets no data", tar_of({{.name = "tom.csv"}, {.name = "b", .data = "b"}}),
       "b [1] " + std::to_string(std::hash<std::string>{}("b")) + "\ntom.csv [0] " +
           std::to_string(std::hash<std::string>{}("")) + "\n"},
      {"dot and slash creates nothing", tar_of({{.name = "./", .typeflag = '5'}}), ""},
      {"sub-folder and a file in it",
       tar_of({{.name = "bilag/", .typeflag = '5'}, {.name = "bilag/a.pdf", .data = "p"}}),
       "bilag/\nbilag/a.pdf [1] " + std::to_string(std::hash<std::string>{}("p")) + "\n"},
      {"dot components", tar_of({{.name = "./bilag/./", .typeflag = '5'}, {.name = "./bilag/./a", .data = "p"}}),
       "bilag/\nbilag/a [1] " + std::to_string(std::hash<std::string>{}("p")) + "\n"},
      {"folder by its typeflag alone", tar_of({{.name = "bilag", .typeflag = '5'}}), "bilag/\n"},
      {"folder by its trailing slash alone", tar_of({{.name = "bilag/"}}), "bilag/\n"},
      {"folder name ending in a dot keeps it", tar_of({{.name = "a./", .typeflag = '5'}}), "a./\n"},
      {"name from the prefix field", tar_of({{.name = "p/", .typeflag = '5'}, {.name = "q", .data = "x", .prefix = "p"}}),
       "p/\np/q [1] " + std::to_string(std::hash<std::string>{}("x")) + "\n"},
      {"backslashes are separators", tar_of({{.name = "d\\", .typeflag = '5'}, {.name = "d\\f", .data = "x"}}),
       "d/\nd/f [1] " + std::to_string(std::hash<std::string>{}("x")) + "\n"},
      {"older GNU magic", tar_of({{.name = "g", .data = "x", .magic = "ustar ", .version = std::string(" \0", 2)}}),
       "g [1] " + std::to_string(std::hash<std::string>{}("x")) + "\n"},
      {"whole blocks, next header right after", tar_of({{.name = "a", .data = kb}, {.name = "b", .data = "b"}}),
       "a [1024] " + std::to_string(std::hash<std::string>{}(kb)) + "\nb [1] " +
           std::to_string(std::hash<std::string>{}("b")) + "\n"},
      {"whole blocks, stray NUL block, next header",
       entries({{.name = "a", .data = kb}}) + end_marker + tar_of({{.name = "b", .data = "b"}}),
       "a [1024] " + std::to_string(std::hash<std::string>{}(kb)) + "\nb [1] " +
           std::to_string(std::hash<std::string>{}("b")) + "\n"},
      {"whole blocks, then the end marker", tar_of({{.name = "a", .data = kb}}),
       "a [1024] " + std::to_string(std::hash<std::string>{}(kb)) + "\n"},
      {"whole blocks, two NUL blocks at the end", tar_of({{.name = "a", .data = kb}}) + end_marker,
       "a [1024] " + std::to_string(std::hash<std::string>{}(kb)) + "\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scratch_folder scratch;
    const Unpacked result = unpack_bytes(scratch, row.bytes);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.listing, row.listing);
  }
}

// Archives come from outside: nothing they hold may reach out of the target
// folder, not by name, not by a link in the archive, not through a link or a
// second name that already lies in the target folder.
TEST(TarUnpackTest, HostileArchivesAreRefusedAndWriteNothingOutside) {
  // The two refusals decided by the archive alone, by name or by kind of entry. Rows that meet a
  // link already in the target expect the ordinary "could not create" texts instead.
  const std::string refused_name = "Ulovligt filnavn i arkivet, det peger uden for målfolderen: ";
  const std::string refused_kind = "Arkivet indeholder en henvisning eller en enhed, som ikke kan genskabes: ";
  struct Row {
    const char* name;
    std::string bytes;
    std::string error;
  };
  // Names are quoted in the form the check sees, with the prefix joined on and backslashes turned
  // into slashes: "..\evil" is reported as "../evil". That conversion has to come before the
  // check, or a backslash would hide the step upwards.
  const std::vector<Row> rows = {
      {"parent folder", tar_of({{.name = "../evil", .data = "x"}}), failure(refused_name + "\"../evil\"")},
      {"parent folder as a folder", tar_of({{.name = "../", .typeflag = '5'}}), failure(refused_name + "\"../\"")},
      {"parent folder deeper down", tar_of({{.name = "a/../../evil", .data = "x"}}),
       failure(refused_name + "\"a/../../evil\"")},
      {"parent folder by backslash", tar_of({{.name = "..\\evil", .data = "x"}}), failure(refused_name + "\"../evil\"")},
      {"parent folder through the prefix field", tar_of({{.name = "evil", .data = "x", .prefix = ".."}}),
       failure(refused_name + "\"../evil\"")},
      {"absolute name", tar_of({{.name = "/tmp/evil", .data = "x"}}), failure(refused_name + "\"/tmp/evil\"")},
      {"drive name", tar_of({{.name = "C:evil", .data = "x"}}), failure(refused_name + "\"C:evil\"")},
      {"drive and root", tar_of({{.name = "c:\\evil", .data = "x"}}), failure(refused_name + "\"c:/evil\"")},
      {"hard link", tar_of({{.name = "h", .typeflag = '1'}}), failure(refused_kind + "\"h\"")},
      {"symbolic link", tar_of({{.name = "s", .typeflag = '2'}}), failure(refused_kind + "\"s\"")},
      {"character device", tar_of({{.name = "c", .typeflag = '3'}}), failure(refused_kind + "\"c\"")},
      {"block device", tar_of({{.name = "b", .typeflag = '4'}}), failure(refused_kind + "\"b\"")},
      {"pipe", tar_of({{.name = "p", .typeflag = '6'}}), failure(refused_kind + "\"p\"")},
      {"through a link in the target", tar_of({{.name = "link_out/evil", .data = "x"}}),
       failure("Kunne ikke oprette filen \"<target>/link_out/evil\"")},
      {"folder through a link in the target", tar_of({{.name = "link_out/d/", .typeflag = '5'}}),
       failure("Kunne ikke oprette folderen \"<target>/link_out/d/\"")},
      {"onto a link in the target", tar_of({{.name = "link_out", .data = "x"}}),
       failure("Kunne ikke oprette filen \"<target>/link_out\"")},
      {"onto a second name of an outside file", tar_of({{.name = "second_name", .data = "x"}}),
       failure("Kunne ikke oprette filen \"<target>/second_name\"")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scratch_folder scratch;
    // The target lies two levels down, so a name with "../" or "../../" would
    // land in a folder that the test watches.
    const fs::path outside = scratch / "outside";
    const fs::path target = scratch / "target";
    fs::create_directories(outside);
    fs::create_directories(target);
    write_bytes(outside / "precious", "precious");
    // Two ways out of the target that no check of names can see: a link to an outside folder, and
    // a hard link that shares its bytes with an outside file. Opening second_name and writing to
    // it in place would change precious.
    fs::create_symlink(outside, target / "link_out");
    fs::create_hard_link(outside / "precious", target / "second_name");
    // Covers the whole scratch folder, so it catches changes to the outside file as well as new
    // files next to the target.
    const std::string before = tree_listing(scratch.path());
    EXPECT_EQ(unpack_bytes(scratch, row.bytes).error, row.error);
    // unpack_bytes wrote the archive after the first listing was taken, so it must go before the
    // two can be equal.
    fs::remove(scratch / "archive.kolbak");
    EXPECT_EQ(tree_listing(scratch.path()), before);
    // The absolute name in the rows points outside the scratch folder, where the listings cannot
    // see it.
    EXPECT_FALSE(fs::exists("/tmp/evil"));
  }
}

TEST(TarUnpackTest, RoundTripOfANestedFolderWithDanishNames) {
  Scratch_folder scratch;
  const fs::path book = scratch / "17";
  fs::create_directories(book / "bilag" / "Årsafslutning 2024");
  fs::create_directories(book / "kladdebilag");
  // An empty folder comes back only if the packer writes an entry for the folder itself.
  fs::create_directories(book / "tom mappe");
  write_bytes(book / "slægtslinje.csv", "\"2024-01-01T10:00:00Z\";\"uuid\"\n");
  // The sizes cover different ends of the data: 1536 bytes are three whole blocks without fill,
  // the next file is empty, and 262161 bytes end 17 bytes into a block and need 495 bytes of fill.
  write_bytes(book / "bogførte_kladdeposter.csv", std::string(512 * 3, 'b'));
  write_bytes(book / "kassekladde.csv", "");
  write_bytes(book / "bilag" / "Kvittering for æbler, øl & ål.pdf", std::string(262144 + 17, 'p'));
  write_bytes(book / "bilag" / "Årsafslutning 2024" / "Ærø færge.jpg", std::string(100000, 'j'));
  std::string binary;
  // As 7 and 256 have no common factor, each run of 256 steps gives every byte value once, NUL
  // included.
  for (int i = 0; i < 70000; ++i) binary += static_cast<char>(i * 7 % 256);
  write_bytes(book / "kladdebilag" / "bilag_1.png", binary);

  struct Row {
    const char* name;
    std::string noise;
  };
  for (const Row& row : {Row{"with prefix", "kolbak - Kolvaro sikkerhedskopi"}, Row{"without prefix", ""}}) {
    SCOPED_TRACE(row.name);
    // The archive lies beside the packed folder, not in it, so it does not become part of its own
    // content.
    const fs::path archive = scratch / (std::string(row.name) + ".kolbak");
    const fs::path restored = scratch / (std::string("restored ") + row.name);
    fs::create_directory(restored);
    tar::pack_folder(book, archive, nullptr, row.noise);
    tar::unpack(restored, archive);
    EXPECT_EQ(tree_listing(restored), tree_listing(book));
  }
}

// Lowers the hard limit too and restores nothing, so it is meant for a child process that ends
// soon afterwards. File_size_limit is the form to use within the test process.
void fail_writes_beyond(rlim_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{bytes, bytes};
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

// In a child: a disk that refuses more than 1000 bytes per file.
void report_unpack_with_small_file_limit(const fs::path& folder) {
  // Reading is not affected by the limit, so the larger archive that the parent wrote can still be
  // read.
  fail_writes_beyond(1000);
  try {
    tar::unpack(folder / "target", folder / "archive.kolbak");
    // The exit code is 0 in either case, so the text on stderr is what tells a missing error from
    // the expected one.
    std::fprintf(stderr, "no error\n");
  } catch (const std::exception& e) {
    std::string text = e.what();
    for (std::size_t at; (at = text.find(folder.string())) != std::string::npos;) {
      text.replace(at, folder.string().size(), "<scratch>");
    }
    std::fprintf(stderr, "%s\n", text.c_str());
  }
  // Ends the child here, since EXPECT_EXIT fails if its statement returns.
  std::exit(0);
}

// The archive and the target are made in the parent, before the limit exists; only the unpack runs
// in the child. The file of 5000 bytes is well over the 1000 allowed. GoogleTest runs suites whose
// names end in DeathTest before the others.
TEST(TarUnpackDeathTest, FailedWriteOfAnExtractedFileIsReported) {
  Scratch_folder scratch;
  write_bytes(scratch / "archive.kolbak", tar_of({{.name = "big.pdf", .data = std::string(5000, 'b')}}));
  fs::create_directories(scratch / "target");
  EXPECT_EXIT(report_unpack_with_small_file_limit(scratch.path()), ::testing::ExitedWithCode(0),
              "^Fejl under behandling af filen \"<scratch>/archive\\.kolbak\": "
              "Fejl ved skrivning af filen \"<scratch>/target/big\\.pdf\"\n$");
}

}  // namespace
}  // namespace sarnik
