// Voucher file names: the kinds accepted, normalised names, the byte limits,
// the character set and free names for copies.
#include <gtest/gtest.h>

#include "kolvaro_engine/voucher_file_names.hpp"
#include "support/captured_log.hpp"
#include "voucher_fixture.hpp"

namespace sarnik {
namespace {

using testing::error_of;
using testing::make_file;
using testing::Temp_folder;

// Checks the rules that turn a file's content and name into the name a voucher is stored under.
// The kind is judged from the bytes, the stem is cleaned and cut to a byte limit, and the
// extension of the kind is put on; a separate search finds a free name when one is taken. Most
// tests run a table through one function, with real files in a Temp_folder where content or
// existence matters. Limits count UTF-8 bytes and not letters, so Danish letters weigh double.
TEST(VoucherFileNames, Limits) {
  // The 23 bytes between the limits are room for decoration: "bilag 99999999-99 " takes 18 and the
  // longest extensions, ".tiff" and ".webp", take 5.
  EXPECT_EQ(max_voucher_filename_bytes(), 89);
  EXPECT_EQ(max_undecorated_voucher_filename_bytes(), 66);
  struct Case {
    const char* name;
    std::filesystem::path path;
    bool fits;
  };
  const std::string a89(89, 'a');
  const std::string ae45 = [] {
    std::string s;
    for (int i = 0; i < 45; ++i) s += "æ";
    return s;
  }();
  // Only the last part of the path is measured, so folders neither use up the limit nor help a
  // name that is too long. In the last case substr(2) takes away one whole letter: 88 bytes are
  // left, and the "a" makes 89.
  const Case cases[] = {
      {"89 bytes", a89, true},
      {"90 bytes", a89 + "b", false},
      {"89 bytes below long folders", std::filesystem::path("/a/very/long/folder/name/indeed") / a89, true},
      {"90 bytes below a short folder", std::filesystem::path("x") / (a89 + "b"), false},
      {"45 two-byte letters are 90 bytes", ae45, false},
      {"44 two-byte letters and one byte", ae45.substr(2) + "a", true},
  };
  for (const Case& c : cases) EXPECT_EQ(fits_in_backup(c.path), c.fits) << c.name;
}

TEST(VoucherFileNames, CharactersAllowed) {
  struct Case {
    const char* name;
    std::string text;
    bool allowed;
  };
  // Invisible and direction-changing characters are refused because they make a name look like
  // another one: U+202E shows the text after it backwards. The no-break space is allowed. "\x80"
  // "a" is written as two literals because the a would otherwise be read as a further hex digit.
  const Case cases[] = {
      {"empty", "", true},
      {"letters, digits, blank", "faktura 12.pdf", true},
      {"every allowed punctuation", " !#$%&'()+,-.;=@[]_`{}", true},
      {"Danish letters", "kvittering æble.pdf", true},
      {"star", "faktura*12.pdf", false},
      {"colon", "faktura:12.pdf", false},
      {"slash", "a/b.pdf", false},
      {"backslash", "a\\b.pdf", false},
      {"double quote", "a\"b", false},
      {"caret, bar, tilde", "a^b", false},
      {"bar", "a|b", false},
      {"tilde", "a~b", false},
      {"less, greater, question", "a<b", false},
      {"question mark", "a?b", false},
      {"tab", "a\tb", false},
      {"DEL", "a\x7F", false},
      {"byte F8 or above", "a\xFF", false},
      {"continuation without a lead byte", "\x80" "a", false},
      {"right-to-left override", "faktura\u202Egpj.pdf", false},
      {"left-to-right isolate", "\u2066faktura.pdf", false},
      {"Arabic letter mark", "faktura\u061C.pdf", false},
      {"control character beyond ASCII", "faktura\u0085.pdf", false},
      {"line separator", "faktura\u2028.pdf", false},
      {"paragraph separator", "faktura\u2029.pdf", false},
      {"zero width space", "fak\u200Btura.pdf", false},
      {"word joiner", "fak\u2060tura.pdf", false},
      {"byte order mark", "\uFEFFfaktura.pdf", false},
      {"soft hyphen", "fak\u00ADtura.pdf", false},
      {"Mongolian vowel separator", "faktura\u180E.pdf", false},
      {"interlinear annotation anchor", "faktura\uFFF9.pdf", false},
      {"language tag", "faktura\U000E0001.pdf", false},
      {"no-break space", "faktura\u00A012.pdf", true},
  };
  for (const Case& c : cases) EXPECT_EQ(filename_characters_allowed(c.text), c.allowed) << c.name;
}

TEST(VoucherFileNames, KindIsJudgedByContent) {
  Temp_folder folder;
  struct Case {
    const char* name;
    std::string bytes;
    int kind;
    const char* extension;
  };
  // The big-endian case gives its length, 12, because the bytes hold a zero; built from the bare
  // literal, the string would end after "MM".
  const Case cases[] = {
      {"pdf", testing::pdf_bytes(), 1, "pdf"},
      {"jpeg", testing::jpeg_bytes(), 2, "jpg"},
      {"tiff", testing::tiff_bytes(), 3, "tiff"},
      {"big-endian tiff", std::string("MM\0*xxxxxxxx", 12), 3, "tiff"},
      {"png", testing::png_bytes(), 4, "png"},
      {"webp", testing::webp_bytes(), 5, "webp"},
  };
  for (const Case& c : cases) {
    // The name is x.pdf for each kind, so a check that went by the extension would fail on all but
    // the PDF.
    const auto path = make_file(folder.path(), "x.pdf", c.bytes);
    EXPECT_EQ(check_voucher_file_type(path), (File_type{c.kind, c.extension})) << c.name;
  }
  // Content of no known kind is refused in spite of the .pdf name, and the message gives the full
  // path.
  const auto text = make_file(folder.path(), "x.pdf", std::string(300, 'a'));
  EXPECT_EQ(error_of([&] { check_voucher_file_type(text); }),
            "Filen " + text.string() + " er ikke af typen pdf, tiff, jpg, png eller webp");
}

TEST(VoucherFileNames, NormalisedNames) {
  Temp_folder folder;
  struct Case {
    const char* name;
    std::string file_name;
    std::string bytes;
    std::string normalized;
    bool truncated;
  };
  const std::string a70(70, 'a');
  // Only the stem is cleaned, trimmed and cut; the extension is then set from the content. With 65
  // c's and an æ the stem is 67 bytes, and a cut at 66 would split the letter, so the whole æ
  // goes, 65 bytes stay and truncated is true. A stem with nothing left becomes "unavngivet". A
  // lone UTF-8 lead byte is replaced by U+FFFD, and the bracket after it is kept.
  const Case cases[] = {
      {"refused characters dropped", "a:b*c?.pdf", testing::pdf_bytes(), "abc.pdf", false},
      {"trimmed", "  Kvittering  .pdf", testing::pdf_bytes(), "Kvittering.pdf", false},
      {"extension replaced", "Faktura (kopi).PDF", testing::pdf_bytes(), "Faktura (kopi).pdf", false},
      {"jpeg named jpeg", "kvittering.jpeg", testing::jpeg_bytes(), "kvittering.jpg", false},
      {"jpeg named pdf", "x.pdf", testing::jpeg_bytes(), "x.jpg", false},
      {"png without extension", "skærmbillede", testing::png_bytes(), "skærmbillede.png", false},
      {"only the last extension goes", "Faktura 2024.03.pdf", testing::pdf_bytes(), "Faktura 2024.03.pdf", false},
      {"70 bytes cut to 66", a70 + ".pdf", testing::pdf_bytes(), std::string(66, 'a') + ".pdf", true},
      {"66 bytes kept", std::string(66, 'b') + ".pdf", testing::pdf_bytes(), std::string(66, 'b') + ".pdf", false},
      {"no letter split", std::string(65, 'c') + "æ.tif", testing::tiff_bytes(), std::string(65, 'c') + ".tiff",
       true},
      {"nothing left of the stem", "???.pdf", testing::pdf_bytes(), "unavngivet.pdf", false},
      {"nothing left but blanks", "* ?.jpg", testing::jpeg_bytes(), "unavngivet.jpg", false},
      {"nothing left but a mark", "\u202E.pdf", testing::pdf_bytes(), "unavngivet.pdf", false},
      {"right-to-left override dropped", "faktura\u202Egpj.pdf", testing::pdf_bytes(), "fakturagpj.pdf", false},
      {"isolates dropped", "\u2067Kvittering\u2069 marts.png", testing::png_bytes(), "Kvittering marts.png",
       false},
      {"broken UTF-8 repaired", "a\xC3(.webp", testing::webp_bytes(), "a\xEF\xBF\xBD(.webp", false},
  };
  for (const Case& c : cases) {
    // The kind is read from content, so a file must exist under the raw name. The file system the
    // test runs on must therefore accept names with *, ? and a broken UTF-8 byte.
    const auto path = make_file(folder.path(), c.file_name, c.bytes);
    const Normalized_filename result = check_and_build_normalized_filename(path);
    EXPECT_EQ(result.normalized_name.string(), c.normalized) << c.name;
    // The result is a bare name; the caller chooses the folder.
    EXPECT_EQ(result.normalized_name.parent_path(), "") << c.name;
    EXPECT_EQ(result.truncated, c.truncated) << c.name;
    std::filesystem::remove(path);
  }
}

// The name posting stores a file under: a name the posting took before as
// it is, one an earlier version attached with a character the cleaning now
// drops as a file attached under it today would be named, not shortened.
TEST(VoucherFileNames, StoredNames) {
  // With ".pdf" this makes 71 bytes, one more in the stem than attaching would leave.
  const std::string a67(67, 'a');
  const struct {
    const char* name;
    std::string original;
    std::string stored;
  } cases[] = {
      {"a name attached today", "Faktura (kopi).pdf", "Faktura (kopi).pdf"},
      {"a blank before the extension, as a cut leaves it", "Kvittering .pdf", "Kvittering .pdf"},
      {"longer than attaching makes it, but allowed", a67 + ".pdf", a67 + ".pdf"},
      {"folders play no part", "/hentet/kvittering.pdf", "kvittering.pdf"},
      {"zero width space", "kvit\u200Btering.pdf", "kvittering.pdf"},
      {"left-to-right mark", "\u200Ekvittering.pdf", "kvittering.pdf"},
      {"next line", "kvittering\u0085.pdf", "kvittering.pdf"},
      {"right-to-left override", "faktura\u202Egpj.pdf", "fakturagpj.pdf"},
      {"a mark in the extension", "kvittering.p\u200Bdf", "kvittering.pdf"},
      {"a mark and a blank", "Kvittering \u2060.pdf", "Kvittering.pdf"},
      {"nothing left of the stem", "\u200B\u200E.pdf", "unavngivet.pdf"},
      {"refused signs", "faktura*12?.pdf", "faktura12.pdf"},
      {"not shortened (posting refuses it as too long)", a67 + "aaa\u00AD.pdf", a67 + "aaa.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path stored = stored_voucher_file_name(std::filesystem::path(c.original));
    EXPECT_EQ(stored.string(), c.stored);
    // Holds for names passed through as well as for cleaned ones.
    EXPECT_TRUE(filename_characters_allowed(stored.string()));
  }
}

TEST(VoucherFileNames, NormalisingLogsEachStepAfterTheKindCheck) {
  Temp_folder folder;
  const auto path = make_file(folder.path(), "a:b.pdf", testing::pdf_bytes());
  const auto lines = testing::captured_log(logging::severity_level::debug,
                                           [&] { check_and_build_normalized_filename(path); });
  // The lines follow the name through its steps: as given, the cleaned stem, the stem after the
  // cut, and the stem with its extension.
  const std::vector<testing::Log_line> expected = {
      {"debug--", "check_and_build_normalized_filename: filename \"a:b.pdf\""},
      {"debug--", "check_and_build_normalized_filename: naked_name \"ab\""},
      {"debug--", "check_and_build_normalized_filename: possibly_truncated_naked_name \"ab\""},
      {"debug--", "check_and_build_normalized_filename: normalized name path \"ab.pdf\""},
  };
  EXPECT_EQ(lines, expected);

  const auto text = make_file(folder.path(), "t.pdf", "plain text");
  // The exception is caught inside the action, so captured_log returns normally. That no line is
  // logged shows that the kind is checked before the first step.
  const auto refused = testing::captured_log(logging::severity_level::debug, [&] {
    EXPECT_THROW(check_and_build_normalized_filename(text), std::runtime_error);
  });
  EXPECT_TRUE(refused.empty());
}

TEST(VoucherFileNames, NoClobber) {
  Temp_folder folder;
  const auto free_path = folder / "faktura.pdf";
  std::filesystem::path result;
  // A free path comes back unchanged, with a single "retain" line and no numbered attempt.
  auto lines = testing::captured_log(logging::severity_level::debug, [&] { result = filename_no_clobber(free_path); });
  EXPECT_EQ(result, free_path);
  EXPECT_EQ(lines, (std::vector<testing::Log_line>{{"debug--", "filename_no_clobber retain " + free_path.string()}}));

  // Two numbered copies are in the way already, so the search has to count past both. Empty files
  // will do, as only existence matters.
  for (const char* name : {"x.pdf", "x(1).pdf", "x(2).pdf"}) make_file(folder.path(), name, "");
  lines = testing::captured_log(logging::severity_level::debug, [&] { result = filename_no_clobber(folder / "x.pdf"); });
  EXPECT_EQ(result, folder / "x(3).pdf");
  const std::vector<testing::Log_line> expected = {
      {"debug--", "filename_no_clobber trying " + (folder / "x(1).pdf").string()},
      {"debug--", "filename_no_clobber trying " + (folder / "x(2).pdf").string()},
      {"debug--", "filename_no_clobber trying " + (folder / "x(3).pdf").string()},
      {"debug--", "filename_no_clobber accepted " + (folder / "x(3).pdf").string()},
  };
  EXPECT_EQ(lines, expected);

  struct Case {
    const char* name;
    std::string existing;
    std::string first_free;
  };
  // The number goes before the last extension: "Faktura 2024.03.pdf" gives "Faktura
  // 2024.03(1).pdf". Without an extension it goes at the end, and so it does for ".skjult".
  const Case cases[] = {
      {"dots in the stem", "Faktura 2024.03.pdf", "Faktura 2024.03(1).pdf"},
      {"no extension", "LÆSMIG", "LÆSMIG(1)"},
      {"a leading dot is no extension", ".skjult", ".skjult(1)"},
  };
  for (const Case& c : cases) {
    make_file(folder.path(), c.existing, "");
    EXPECT_EQ(filename_no_clobber(folder / c.existing), folder / c.first_free) << c.name;
  }
  // A folder or a dangling link is in the way as much as a file.
  std::filesystem::create_directory(folder / "mappe.pdf");
  EXPECT_EQ(filename_no_clobber(folder / "mappe.pdf"), folder / "mappe(1).pdf");
  // The link's target does not exist. A check that followed the link would call the name free,
  // though an entry of that name is there.
  std::filesystem::create_symlink(folder / "nowhere", folder / "link.pdf");
  EXPECT_EQ(filename_no_clobber(folder / "link.pdf"), folder / "link(1).pdf");
}

TEST(VoucherFileNames, PlainFileNames) {
  // Only "." and ".." are special among names made of dots, so "...pdf" is an ordinary name.
  for (const char* name : {"a.pdf", "...pdf", ".pdf", "bilag 0001-1 a.pdf"}) EXPECT_TRUE(is_plain_file_name(name)) << name;
  for (const char* name : {"", ".", "..", "../a.pdf", "a/b", "/etc/passwd"}) EXPECT_FALSE(is_plain_file_name(name)) << name;
  // The length 3 keeps the zero byte inside the string; without it the string would be just "a",
  // which is a plain name.
  EXPECT_FALSE(is_plain_file_name(std::string("a\0b", 3)));
}

}  // namespace
}  // namespace sarnik
