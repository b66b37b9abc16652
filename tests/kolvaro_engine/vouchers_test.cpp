// The journal's voucher list: decorated names, the length limit, posting the
// daybook's files with their comments, bilag.csv, loading, renaming, and
// failures of the file layer while posting and renaming.
#include <gtest/gtest.h>

#include "foundation/checksummed_file.hpp"
#include "foundation/fault_injection.hpp"
#include "foundation/file_system.hpp"
#include "kolvaro_engine/vouchers.hpp"
#include "support/captured_log.hpp"
#include "voucher_fixture.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using testing::error_of;
using testing::make_file;
using testing::read_bytes;
using testing::Temp_folder;
using testing::write_bytes;

// Checks the journal's voucher list together with the daybook list it takes files from, on real
// files in a temporary book. A test attaches files to the daybook, commit moves the numbered ones
// into the bilag folder under decorated names, and Journal_double records the comments handed
// over. Loading both lists again shows whether disk and memory agree. The failure tests put a
// Fault_injecting_file_system in force for one operation and then inspect what is left, so setting
// up must come before that scope and reloading after it.
Transaction_or_invoice_number key(const char* text) { return Transaction_or_invoice_number(text); }

// The comments a book would have been given.
struct Journal_double {
  // One entry for each call of the adder, so that a test can tell a single call with four comments
  // from four calls with one.
  std::vector<std::vector<Journal_comment>> calls;
  // Makes the adder throw before it records anything.
  bool fail = false;
  // The adder keeps a pointer to this object, which must stay in place for as long as the adder is
  // used.
  Journal_comment_adder adder() {
    return [this](const std::vector<Journal_comment>& comments) {
      if (fail) throw std::runtime_error("Skrivefejl i posteringsjournal");
      calls.push_back(comments);
    };
  }
  // Runs the calls together into one list; a test that cares how the comments were grouped looks
  // at calls instead.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& call : calls)
      for (const auto& c : call) out.push_back(c.key.to_string() + ": " + c.text);
    return out;
  }
};

// A book folder with both voucher lists.
struct Book_folder {
  // Must stay the first member. Members are built in this order and destroyed in reverse, so the
  // unsynced layer is in force before the lists are loaded and until they are gone. The members
  // below in turn need folder to exist.
  testing::Unsynced_files unsynced;
  Temp_folder folder;
  fs::path outside = folder / "hentet";
  Daybook_vouchers daybook = Daybook_vouchers::load(folder / "kladdebilag.csv", folder / "kladdebilag", 0);
  Vouchers vouchers = Vouchers::load(folder / "bilag.csv", folder / "bilag", 0);
  Journal_double journal;

  Book_folder() {
    fs::create_directory(outside);
    // Writes an empty list with its fingerprint, so reload has something to read even when nothing
    // was posted.
    vouchers.save();
  }
  // The name is added to the content, so files of different names have different bytes and a
  // mix-up shows. The source file stays in outside, where tests read it for comparison.
  void attach(const char* key_text, const std::string& name, const std::string& bytes = testing::pdf_bytes()) {
    daybook.add(key(key_text), make_file(outside, name, bytes + name));
  }
  // Expects success: an exception passes straight through and the set is lost. Tests of failures
  // call vouchers.commit themselves and keep their own set.
  std::set<Transaction_or_invoice_number> commit() {
    std::set<Transaction_or_invoice_number> moved;
    vouchers.commit(daybook, moved, journal.adder());
    return moved;
  }
  Vouchers reload() const { return Vouchers::load(folder / "bilag.csv", folder / "bilag", 4); }
  Daybook_vouchers reload_daybook() const {
    return Daybook_vouchers::load(folder / "kladdebilag.csv", folder / "kladdebilag", 4);
  }
  std::set<std::string> stored() const { return names_in(folder / "bilag"); }
  // Looks at one level only and throws when the folder does not exist.
  static std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }
  // The fingerprint has to be renewed after each write by hand; otherwise loading refuses the
  // whole file before any row is judged.
  void write_list(const std::string& content) const {
    write_bytes(folder / "bilag.csv", content);
    write_fingerprint(folder / "bilag.csv");
  }
};

// Follows the list's own order, so comparing the result checks the order as well as the content.
std::vector<std::string> names_of(const Vouchers& vouchers) {
  std::vector<std::string> names;
  for (const auto& r : vouchers.voucher_list()) names.push_back(r.transaction_number.to_string() + ": " + r.filename);
  return names;
}

// Shows the original names, since decoration comes with posting. A voucher without a number
// appears as ": name".
std::vector<std::string> names_of(const Daybook_vouchers& daybook) {
  std::vector<std::string> names;
  for (const auto& r : daybook.voucher_list())
    names.push_back(r.transaction_number.to_string() + ": " + r.original_filename.string());
  return names;
}

TEST(Vouchers, DecoratedNames) {
  struct Case {
    const char* name;
    Transaction_or_invoice_number key;
    unsigned sequence;
    fs::path original;
    std::string decorated;
  };
  // The number is filled with zeros to four places and a letter counts as one of them: 12 gives
  // 0012 and F7 gives 00F7, while 123456 stays whole. The sequence number is not padded, and
  // folders in the original path are dropped.
  const Case cases[] = {
      {"voucher 12", key("12"), 1, "faktura.pdf", "bilag 0012-1 faktura.pdf"},
      {"invoice F7", key("F7"), 1, "a.pdf", "bilag 00F7-1 a.pdf"},
      {"long numbers are not cut", key("123456"), 2, "b.png", "bilag 123456-2 b.png"},
      {"only the name part", key("5"), 10, "/some/folder/c d.jpg", "bilag 0005-10 c d.jpg"},
      {"four digits", key("1234"), 3, "e.pdf", "bilag 1234-3 e.pdf"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decorated_voucher_file_name(c.key, c.sequence, c.original), c.decorated) << c.name;
}

TEST(Vouchers, TooLongNames) {
  struct Case {
    const char* name;
    std::string original;
    bool too_long;
  };
  // The name is measured with the widest prefix, "bilag 99999999-99 ", which takes 18 bytes. So 71
  // bytes just fit, as 18 + 71 = 89, and 72 do not. Letters of two bytes reach 72 with only 36 of
  // them.
  const Case cases[] = {
      {"71 bytes", std::string(67, 'a') + ".pdf", false},
      {"72 bytes", std::string(68, 'a') + ".pdf", true},
      {"71 bytes below a folder", "/x/y/" + std::string(67, 'a') + ".pdf", false},
      {"36 two-byte letters", [] { std::string s; for (int i = 0; i < 36; ++i) s += "ø"; return s; }(), true},
  };
  for (const Case& c : cases) EXPECT_EQ(filename_too_long(c.original), c.too_long) << c.name;

  const auto lines = testing::captured_log(logging::severity_level::debug, [] { filename_too_long("kort.pdf"); });
  // The prefix assumed is the same whatever number the voucher has; here 18 + 8 gives the 26.
  const std::vector<testing::Log_line> expected = {
      {"debug--", "filename_too_long check \"kort.pdf\", length 8"},
      {"debug--", "doctored filename \"bilag 99999999-99 kort.pdf\", length 26"},
      {"debug--", "max_voucher_filename_bytes is 89"},
      {"debug--", "max_undecorated_voucher_filename_bytes is 66"},
      {"debug--", "safe"},
  };
  EXPECT_EQ(lines, expected);
}

TEST(Vouchers, PostingMovesFilesWithCommentsAndListsThem) {
  Book_folder book;
  // Attached out of order on purpose: 12 before 7, b before a, and one file with no number.
  book.attach("12", "faktura.pdf");
  book.attach("7", "b.pdf");
  book.attach("7", "a.jpg", testing::jpeg_bytes());
  book.attach("F3", "kreditnota.pdf");
  book.attach("", "uden nummer.pdf");
  const std::string faktura_bytes = read_bytes(book.outside / "faktura.pdf");

  const auto moved = book.commit();
  EXPECT_EQ(moved, (std::set<Transaction_or_invoice_number>{key("7"), key("12"), key("F3")}));
  // Sequence numbers follow the daybook's order and not the order of attaching: b.pdf came first,
  // yet a.jpg gets 1. Numbers sort by value, so 7 stands before 12, and the invoice number comes
  // last.
  EXPECT_EQ(names_of(book.vouchers), (std::vector<std::string>{"7: bilag 0007-1 a.jpg", "7: bilag 0007-2 b.pdf",
                                                               "12: bilag 0012-1 faktura.pdf",
                                                               "F3: bilag 00F3-1 kreditnota.pdf"}));
  EXPECT_EQ(read_bytes(book.folder / "bilag" / "bilag 0012-1 faktura.pdf"), faktura_bytes);
  EXPECT_EQ(book.stored(), (std::set<std::string>{"bilag 0007-1 a.jpg", "bilag 0007-2 b.pdf",
                                                  "bilag 0012-1 faktura.pdf", "bilag 00F3-1 kreditnota.pdf"}));
  // One call with every comment, in the daybook's order.
  ASSERT_EQ(book.journal.calls.size(), 1u);
  EXPECT_EQ(book.journal.texts(), (std::vector<std::string>{"7: Bilagsfil 'bilag 0007-1 a.jpg'",
                                                            "7: Bilagsfil 'bilag 0007-2 b.pdf'",
                                                            "12: Bilagsfil 'bilag 0012-1 faktura.pdf'",
                                                            "F3: Bilagsfil 'bilag 00F3-1 kreditnota.pdf'"}));
  // The file without a number stays in the daybook, on disk too.
  EXPECT_EQ(names_of(book.daybook), (std::vector<std::string>{": uden nummer.pdf"}));
  EXPECT_EQ(names_of(book.reload_daybook()), names_of(book.daybook));
  // Posted files have left the daybook's folder too; the one without a number is all that remains.
  EXPECT_EQ(Book_folder::names_in(book.folder / "kladdebilag").size(), 1u);

  // bilag.csv, byte for byte, with CR LF and the fingerprint of each file.
  std::string expected = "\"bilagsnummer\";\"filnavn\";\"check\"\r\n";
  for (const char* row : {"7;bilag 0007-1 a.jpg", "7;bilag 0007-2 b.pdf", "12;bilag 0012-1 faktura.pdf",
                          "F3;bilag 00F3-1 kreditnota.pdf"}) {
    // Each row is split at its semicolon, and the check is computed from the stored file, so the
    // expected text also proves that the recorded fingerprints fit the files.
    const std::string text(row);
    const auto semicolon = text.find(';');
    const std::string name = text.substr(semicolon + 1);
    expected += "\"" + text.substr(0, semicolon) + "\";\"" + name + "\";\"" +
                compute_fingerprint(book.folder / "bilag" / name) + "\"\r\n";
  }
  EXPECT_EQ(read_bytes(book.folder / "bilag.csv"), expected);
  EXPECT_TRUE(validate_fingerprint(book.folder / "bilag.csv", false));
  EXPECT_EQ(compute_fingerprint(book.folder / "bilag" / "bilag 0012-1 faktura.pdf").size(), 32u);

  // The list file holds no counts. They are found again from the names on loading: 2 for number 7,
  // and 0 for 13, which has no voucher.
  const Vouchers loaded = book.reload();
  EXPECT_EQ(names_of(loaded), names_of(book.vouchers));
  EXPECT_EQ(loaded.last_sequence_number(key("7")), 2);
  EXPECT_EQ(loaded.last_sequence_number(key("12")), 1);
  EXPECT_EQ(loaded.last_sequence_number(key("13")), 0);
}

TEST(Vouchers, SequenceNumbersGoOnAcrossPostings) {
  Book_folder book;
  book.attach("7", "a.pdf");
  book.attach("7", "b.pdf");
  book.commit();
  book.attach("7", "a.pdf");
  // A copy of the record, so it stays usable after the commit below has taken the voucher out of
  // the daybook.
  Daybook_voucher_record pending = *book.daybook.voucher_list().begin();
  EXPECT_EQ(book.vouchers.next_voucher_file_name(pending), "bilag 0007-3 a.pdf");
  EXPECT_EQ(book.vouchers.next_voucher_file_name(pending), "bilag 0007-3 a.pdf");  // no count raised
  book.commit();
  // The same original name can be posted twice under one number, since the sequence number keeps
  // the stored names apart.
  EXPECT_EQ(names_of(book.vouchers), (std::vector<std::string>{"7: bilag 0007-1 a.pdf", "7: bilag 0007-2 b.pdf",
                                                               "7: bilag 0007-3 a.pdf"}));
  // The counts come back from bilag.csv.
  Vouchers loaded = book.reload();
  EXPECT_EQ(loaded.last_sequence_number(key("7")), 3);
  book.attach("8", "c.pdf");
  EXPECT_EQ(loaded.next_voucher_file_name(*book.daybook.voucher_list().begin()), "bilag 0008-1 c.pdf");
  // Raises the count without adding a voucher: the list has no entry for 8, yet its last number is
  // now 1.
  loaded.increment_file_count(key("8"));
  EXPECT_EQ(loaded.last_sequence_number(key("8")), 1);
}

TEST(Vouchers, PostingStopsAtANameTooLong) {
  // Attaching cuts names to 71 bytes, so the long one comes from a list file
  // written by hand.
  Book_folder book;
  book.attach("1", "a.pdf");
  book.attach("2", "kort.tiff", testing::tiff_bytes());
  book.attach("3", "c.pdf");
  std::string list = read_bytes(book.folder / "kladdebilag.csv");
  list.replace(list.find("kort.tiff"), 9, std::string(67, 'l') + ".tiff");  // 72 bytes
  write_bytes(book.folder / "kladdebilag.csv", list);
  write_fingerprint(book.folder / "kladdebilag.csv");
  // The daybook in memory still has the short name; loading it again brings in the edited one.
  book.daybook = book.reload_daybook();
  // This form of commit hands back the records moved instead of their numbers.
  std::set<Daybook_voucher_record, Daybook_voucher_record_less> moved;
  const std::string error = error_of([&] { book.vouchers.commit(book.daybook, moved, book.journal.adder()); });
  const std::string long_name = std::string(67, 'l') + ".tiff";
  EXPECT_EQ(error, "Fejl under kopiering af \"" + long_name + "\":\nFilnavnet \"" + long_name +
                       "\" er for langt\nbrug venligst et kortere navn");
  // Vouchers are taken in order and the first failure ends the posting. Number 1 is moved, listed
  // and commented; number 3 stays in the daybook although its own name is short enough.
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved.begin()->original_filename, "a.pdf");
  EXPECT_EQ(names_of(book.reload()), (std::vector<std::string>{"1: bilag 0001-1 a.pdf"}));
  EXPECT_EQ(names_of(book.reload_daybook()), (std::vector<std::string>{"2: " + long_name, "3: c.pdf"}));
  EXPECT_EQ(book.journal.texts(), (std::vector<std::string>{"1: Bilagsfil 'bilag 0001-1 a.pdf'"}));
}

TEST(Vouchers, NothingToPost) {
  Book_folder book;
  book.attach("", "a.pdf");
  EXPECT_TRUE(book.commit().empty());
  // With nothing moved the journal is not called at all, not even with an empty list.
  EXPECT_TRUE(book.journal.calls.empty());
  EXPECT_EQ(names_of(book.daybook).size(), 1u);
  Daybook_vouchers unbound;
  std::set<Transaction_or_invoice_number> moved;
  // A daybook without folders fails an assertion that ends the process, so it takes a death test.
  // The text is a regular expression, hence the escaped parentheses.
  EXPECT_DEATH(Vouchers().commit(unbound, moved, book.journal.adder()), "folder_valid\\(\\)");
}

TEST(Vouchers, PostingCopiesWhereLinksAreRefused) {
  // A folder on another file system, or one without hard links.
  for (const std::errc refusal : {std::errc::cross_device_link, std::errc::operation_not_permitted}) {
    Book_folder book;
    book.attach("1", "a.pdf");
    book.attach("2", "b.pdf");
    const std::string bytes = read_bytes(book.outside / "b.pdf");
    Fault_injecting_file_system faults(testing::No_sync_file_system::instance());
    // Only the second link call is refused, and posting must get past it without an error.
    faults.fail_call(File_operation::link, 2, refusal);
    {
      // The faulty layer is in force for the commit alone; attaching and loading again go through
      // the ordinary one.
      Scoped_file_system scope(faults);
      book.commit();
    }
    // Shows that the refusal was really met. Without this the test could pass having tried
    // nothing.
    EXPECT_TRUE(faults.failed());
    EXPECT_EQ(names_of(book.reload()), (std::vector<std::string>{"1: bilag 0001-1 a.pdf", "2: bilag 0002-1 b.pdf"}));
    EXPECT_EQ(read_bytes(book.folder / "bilag" / "bilag 0002-1 b.pdf"), bytes);
    EXPECT_TRUE(book.reload_daybook().empty());
    EXPECT_TRUE(Book_folder::names_in(book.folder / "kladdebilag").empty());
  }
}

TEST(Vouchers, CommentFailureLeavesTheFilesMoved) {
  Book_folder book;
  book.attach("1", "a.pdf");
  book.journal.fail = true;
  std::set<Transaction_or_invoice_number> moved;
  EXPECT_EQ(error_of([&] { book.vouchers.commit(book.daybook, moved, book.journal.adder()); }),
            "Skrivefejl i posteringsjournal");
  // The set is filled although commit throws, so the caller still learns which numbers were
  // posted.
  EXPECT_EQ(moved, (std::set<Transaction_or_invoice_number>{key("1")}));
  // Comments are added after the files are moved and the lists saved, and a failure there undoes
  // neither. The voucher is listed as posted and gone from the daybook, but has no comment.
  EXPECT_EQ(names_of(book.reload()), (std::vector<std::string>{"1: bilag 0001-1 a.pdf"}));
  EXPECT_TRUE(book.reload_daybook().empty());
}

// A failure at any call of the file layer while posting: every file is in
// exactly one of the two lists, on disk as in memory, and each list names
// only files that exist.
TEST(Vouchers, PostingFailuresKeepEachFileInOneList) {
  // Two files share number 1, so a failure can also fall between files of the same number.
  auto prepare = [](Book_folder& book) {
    book.attach("1", "a.pdf");
    book.attach("1", "b.pdf");
    book.attach("2", "c.pdf");
  };
  // A first run without faults counts the calls of each operation, and the loops below then fail
  // each of them once. The scope starts after prepare, so that only calls made by posting are
  // counted.
  Fault_injecting_file_system counter(testing::No_sync_file_system::instance());
  {
    Book_folder book;
    prepare(book);
    Scoped_file_system scope(counter);
    book.commit();
  }
  const File_operation steps[] = {File_operation::open,   File_operation::write,  File_operation::close,
                                  File_operation::sync,   File_operation::rename, File_operation::link,
                                  File_operation::remove, File_operation::sync_folder};
  for (const File_operation step : steps) {
    for (int call = 1; call <= counter.calls(step); ++call) {
      // A new book for each failure, since the one before may be half posted.
      Book_folder book;
      prepare(book);
      Fault_injecting_file_system faults(testing::No_sync_file_system::instance());
      faults.fail_call(step, call);
      std::set<Transaction_or_invoice_number> moved;
      std::string error;
      {
        Scoped_file_system scope(faults);
        error = error_of([&] { book.vouchers.commit(book.daybook, moved, book.journal.adder()); });
      }
      const std::string where = std::string(operation_name(step)) + " " + std::to_string(call) + ": " + error;
      // The prepared book is the same as in the counting run, so the chosen call must be reached.
      EXPECT_TRUE(faults.failed()) << where;
      // Holds back internal-error reports made while loading and in the second posting; what they
      // say is not compared.
      testing::Captured_internal_errors reports;
      const Vouchers posted = book.reload();
      const Daybook_vouchers pending = book.reload_daybook();
      EXPECT_EQ(names_of(posted), names_of(book.vouchers)) << where;
      EXPECT_EQ(names_of(pending), names_of(book.daybook)) << where;
      // Neither lost nor doubled: two posted and one pending is fine, as is none and three.
      EXPECT_EQ(posted.voucher_list().size() + pending.voucher_list().size(), 3u) << where;
      std::set<Transaction_or_invoice_number> posted_keys;
      for (const auto& r : posted.voucher_list()) posted_keys.insert(r.transaction_number);
      // A number counts as moved once one of its files is posted. If a.pdf gets through and b.pdf
      // does not, 1 is in the set although a file of it is still pending.
      EXPECT_EQ(moved, posted_keys) << where;
      // Each posted file has its comment even when posting broke off later, so the comments for
      // the finished part are handed over before the error reaches the caller.
      EXPECT_EQ(book.journal.texts().size(), posted.voucher_list().size()) << where;
      // Files the list does not name are ignored by the journal list; the
      // ones it names exist.
      std::set<std::string> listed;
      for (const auto& r : posted.voucher_list()) listed.insert(r.filename);
      // When a removal fails, a file that no list names may stay in the folder, so the exact
      // comparison is left out for that operation.
      if (step != File_operation::remove) {
        EXPECT_EQ(book.stored(), listed) << where;
      }
      // Everything that stayed can be posted now.
      book.commit();
      // The fault is out of force by now. A second posting must finish the rest, which shows that
      // the failure left nothing behind that blocks it.
      EXPECT_EQ(book.vouchers.voucher_list().size(), 3u) << where;
      EXPECT_TRUE(book.daybook.empty()) << where;
    }
  }
}

TEST(Vouchers, Loading) {
  Book_folder book;
  fs::create_directories(book.folder / "bilag");
  // The content is a single letter: loading compares fingerprints but does not judge the kind of
  // file.
  const auto a = make_file(book.folder / "bilag", "bilag 0001-1 a.pdf", "a");
  make_file(book.folder / "bilag", "bilag 0001-2 b.pdf", "b");
  make_file(book.folder / "bilag", "ikke listet.pdf", "c");
  // An empty check takes the file's fingerprint; files no line names do not matter.
  book.write_list("bilagsnummer;filnavn;check\r\n1;bilag 0001-1 a.pdf;" + compute_fingerprint(a) +
                  "\r\n\r\n1;bilag 0001-2 b.pdf;\r\n");
  // The blank line between the rows is skipped, and fields need no quotes.
  const Vouchers loaded = book.reload();
  ASSERT_EQ(loaded.voucher_list().size(), 2u);
  EXPECT_EQ(std::prev(loaded.voucher_list().end())->check, compute_fingerprint(book.folder / "bilag" / "bilag 0001-2 b.pdf"));
  EXPECT_EQ(loaded.last_sequence_number(key("1")), 2);
  // With 2 as the last argument in place of 4, the same files give an empty list and no error.
  EXPECT_TRUE(Vouchers::load(book.folder / "bilag.csv", book.folder / "bilag", 2).voucher_list().empty());

  struct Case {
    const char* name;
    std::string line;
    std::string error;
  };
  // A listed name must have the form that posting gives: the number filled to four places, a
  // sequence number from 1 up, and an extension. "bilag 0001-1 ../../a.pdf" has the right prefix
  // but is refused because the rest is no plain name, so a list cannot point outside its folder.
  const Case cases[] = {
      {"fingerprint differs", "1;bilag 0001-1 a.pdf;0123456789abcdef0123456789abcdef",
       "Fejl i bilagsliste linje 2: Konsistenscheck fejlede for filen \"bilag 0001-1 a.pdf\" hørende til bilag 1"},
      {"invalid number", "x1;bilag 0001-1 a.pdf;", "Fejl i bilagsliste linje 2: Ugyldigt bilagsnummer\"x1\"."},
      {"no file name", "1;;", "Fejl i bilagsliste linje 2: filnavn mangler"},
      {"missing file", "1;bilag 0001-3 c.pdf;", "Fejl i bilagsliste linje 2: Fil \"bilag 0001-3 c.pdf\" hørende til bilag 1 mangler."},
      {"not decorated", "1;a.pdf;", "Fejl i bilagsliste linje 2: Ugyldigt filnavn \"a.pdf\"."},
      {"leaves its folder", "1;bilag 0001-1 ../../a.pdf;",
       "Fejl i bilagsliste linje 2: Ugyldigt filnavn \"bilag 0001-1 ../../a.pdf\"."},
      {"no sequence number", "1;bilag 0001-x a.pdf;", "Fejl i bilagsliste linje 2: Ugyldigt filnavn \"bilag 0001-x a.pdf\"."},
      {"sequence number 0", "1;bilag 0001-0 a.pdf;", "Fejl i bilagsliste linje 2: Ugyldigt filnavn \"bilag 0001-0 a.pdf\"."},
      {"no extension", "1;bilag 0001-1 abc;", "Fejl i bilagsliste linje 2: Ugyldigt filnavn \"bilag 0001-1 abc\"."},
      {"number field too short", "1;bilag 1-1 abc.pdf;", "Fejl i bilagsliste linje 2: Ugyldigt filnavn \"bilag 1-1 abc.pdf\"."},
  };
  for (const Case& c : cases) {
    book.write_list("h\r\n" + c.line + "\r\n");
    EXPECT_EQ(error_of([&] { book.reload(); }), c.error) << c.name;
  }
  // The fingerprint is kept in a file beside the list, and a list without one is refused just as a
  // changed one is.
  fs::remove(book.folder / "bilag.csv.checksum");
  EXPECT_EQ(error_of([&] { book.reload(); }),
            "Konsistenscheck fejlede for filen \"" + (book.folder / "bilag.csv").string() + "\"");
}

TEST(Vouchers, Renaming) {
  struct Case {
    const char* name;
    std::string typed;
    std::string result;  // empty: nothing changes
  };
  // What is typed replaces only the middle of the name. The prefix "bilag 0012-1 " and the
  // extension come from the record, so a typed .jpg does not change a PDF into something else. The
  // slash is dropped like other refused characters and does not start a folder.
  const Case cases[] = {
      {"new name", "kvittering", "bilag 0012-1 kvittering.pdf"},
      {"typed extension replaced", "kvittering.jpg", "bilag 0012-1 kvittering.pdf"},
      {"sanitised", "  kvit:ter/ing?  ", "bilag 0012-1 kvittering.pdf"},
      {"66 bytes", std::string(66, 'r'), "bilag 0012-1 " + std::string(66, 'r') + ".pdf"},
      {"same name", "faktura", ""},
  };
  for (const Case& c : cases) {
    Book_folder book;
    book.attach("12", "faktura.pdf");
    book.commit();
    // Clears away the comment from posting, so that only what renaming adds is compared.
    book.journal.calls.clear();
    // Keeps the old name, which the checks need after the list has changed.
    const Voucher_record record = *book.vouchers.voucher_list().begin();
    EXPECT_EQ(nondecorated_voucher_file_name(record), "faktura") << c.name;
    rename_voucher(book.vouchers, book.journal.adder(), record, c.typed);
    if (c.result.empty()) {
      // Typing the name it already has is no error but does nothing: the file stays and no comment
      // is added.
      EXPECT_TRUE(book.journal.calls.empty()) << c.name;
      EXPECT_EQ(book.stored(), (std::set<std::string>{record.filename})) << c.name;
      continue;
    }
    EXPECT_EQ(names_of(book.vouchers), (std::vector<std::string>{"12: " + c.result})) << c.name;
    EXPECT_EQ(book.stored(), (std::set<std::string>{c.result})) << c.name;
    EXPECT_EQ(book.journal.texts(),
              (std::vector<std::string>{"12: Omdøbt bilagsfil 'bilag 0012-1 faktura.pdf'->'" + c.result + "'"}))
        << c.name;
    // Renaming leaves the check column empty, and the next loading fills it from the renamed file.
    EXPECT_EQ(read_bytes(book.folder / "bilag.csv"),
              "\"bilagsnummer\";\"filnavn\";\"check\"\r\n\"12\";\"" + c.result + "\";\r\n")
        << c.name;
    const Vouchers loaded = book.reload();
    EXPECT_EQ(loaded.voucher_list().begin()->check, compute_fingerprint(book.folder / "bilag" / c.result)) << c.name;
  }

  Book_folder book;
  book.attach("12", "faktura.pdf");
  book.commit();
  const Voucher_record record = *book.vouchers.voucher_list().begin();
  // Nothing is left after cleaning. Renaming reports that as an error, where attaching would use
  // the name "unavngivet".
  EXPECT_EQ(error_of([&] { rename_voucher(book.vouchers, book.journal.adder(), record, " ?* "); }),
            "Filnavnet må ikke være tomt");
  // The whole name would be 13 + 67 + 4 = 84 bytes, below 89, but the typed part alone is held to
  // 66. Renaming refuses a longer one, where attaching would cut it.
  EXPECT_EQ(error_of([&] { rename_voucher(book.vouchers, book.journal.adder(), record, std::string(67, 'r')); }),
            "Filnavnet \"bilag 0012-1 " + std::string(67, 'r') + ".pdf\" er for langt\nbrug venligst et kortere navn");
  EXPECT_EQ(names_of(book.vouchers), (std::vector<std::string>{"12: bilag 0012-1 faktura.pdf"}));
  // The record has sequence number 2, which the list does not hold. Such a record is a caller's
  // mistake and ends the process.
  EXPECT_DEATH(rename_voucher(book.vouchers, book.journal.adder(), Voucher_record{key("12"), "bilag 0012-2 x.pdf", ""},
                              "y"),
               "voucher_list.contains\\(vr\\)");
}

TEST(Vouchers, RenamingNeverReplacesAnotherFile) {
  Book_folder book;
  book.attach("12", "faktura.pdf");
  book.commit();
  // Lies under exactly the name the renaming will ask for, but no list names it. A plain POSIX
  // rename would replace it without a word.
  make_file(book.folder / "bilag", "bilag 0012-1 fremmed.pdf", "someone else's");
  const Voucher_record record = *book.vouchers.voucher_list().begin();
  const std::string error = error_of([&] { rename_voucher(book.vouchers, book.journal.adder(), record, "fremmed"); });
  EXPECT_TRUE(error.find("rename") != std::string::npos) << error;
  EXPECT_EQ(read_bytes(book.folder / "bilag" / "bilag 0012-1 fremmed.pdf"), "someone else's");
  // Loading succeeds, so the voucher's own file is still there under its old name.
  EXPECT_EQ(names_of(book.reload()), (std::vector<std::string>{"12: bilag 0012-1 faktura.pdf"}));
  EXPECT_TRUE(book.journal.calls.size() == 1u);  // the posting's comment only
}

TEST(Vouchers, RenamingFailuresLeaveListAndFolderAgreeing) {
  const File_operation steps[] = {File_operation::open,   File_operation::write,  File_operation::close,
                                  File_operation::sync,   File_operation::rename, File_operation::link,
                                  File_operation::remove, File_operation::sync_folder};
  for (const File_operation step : steps) {
    // The calls are not counted beforehand as they are for posting. Three of each are tried, and
    // those that renaming never reaches are passed over below.
    for (int call = 1; call <= 3; ++call) {
      Book_folder book;
      book.attach("12", "faktura.pdf");
      book.commit();
      book.journal.calls.clear();
      const Voucher_record record = *book.vouchers.voucher_list().begin();
      Fault_injecting_file_system faults(testing::No_sync_file_system::instance());
      faults.fail_call(step, call);
      std::string error;
      {
        Scoped_file_system scope(faults);
        error = error_of([&] { rename_voucher(book.vouchers, book.journal.adder(), record, "kvittering"); });
      }
      if (!faults.failed()) continue;
      const std::string where = std::string(operation_name(step)) + " " + std::to_string(call) + ": " + error;
      const Vouchers loaded = book.reload();
      EXPECT_EQ(names_of(loaded), names_of(book.vouchers)) << where;
      std::set<std::string> listed;
      for (const auto& r : loaded.voucher_list()) listed.insert(r.filename);
      // Holds for failed removals too, unlike after posting: no stray file may be left beside the
      // listed one.
      EXPECT_EQ(book.stored(), listed) << where;
      // Some failures are overcome and the renaming succeeds. Then there is one comment; after an
      // error there must be none, as the name has not changed.
      EXPECT_EQ(book.journal.calls.size(), error == "(no error)" ? 1u : 0u) << where;
    }
  }
}

TEST(Vouchers, CopyingOut) {
  Book_folder book;
  book.attach("3", "kvittering.pdf");
  book.commit();
  const Voucher_record record = *book.vouchers.voucher_list().begin();
  const fs::path target = book.folder / "eksport.pdf";
  book.vouchers.copy(record, target, fs::copy_options::none);
  EXPECT_EQ(read_bytes(target), read_bytes(book.folder / "bilag" / record.filename));
  write_bytes(target, "old");
  // Without leave to overwrite, an existing target is an error and keeps its content.
  EXPECT_TRUE(error_of([&] { book.vouchers.copy(record, target, fs::copy_options::none); }).find("copy_file") !=
              std::string::npos);
  EXPECT_EQ(read_bytes(target), "old");
  book.vouchers.copy(record, target, fs::copy_options::overwrite_existing);
  EXPECT_EQ(read_bytes(target), read_bytes(book.folder / "bilag" / record.filename));
  EXPECT_EQ(Book_folder::names_in(book.folder.path()).count("eksport.pdf"), 1u);
}

// A copy that fails for a reason that is no system error (no memory) leaves
// nothing behind either, and the caller hears of that failure as it is; a
// removal that fails on the way is logged beside it, never told in its place.
TEST(Vouchers, ACopyOutThatFailsLeavesNothingAndTellsTheFirstFailure) {
  for (const bool removal_fails : {false, true}) {
    SCOPED_TRACE(removal_fails ? "the removal fails too" : "the removal succeeds");
    Book_folder book;
    book.attach("3", "kvittering.pdf");
    book.commit();
    const Voucher_record record = *book.vouchers.voucher_list().begin();
    const fs::path out = book.folder / "ud";
    fs::create_directory(out);
    Fault_injecting_file_system faults;
    // Calls on the voucher list and the bilag folder do not count, so the first write and the
    // first removal are those of the copy itself.
    faults.count_only_below(out);
    // An exception that is no system error shows that tidying up does not depend on the type of
    // failure.
    faults.throw_at_call(File_operation::write, 1, std::make_exception_ptr(std::bad_alloc()));
    if (removal_fails) faults.fail_call(File_operation::remove, 1, std::errc::permission_denied);
    std::string error;
    const auto log = testing::captured_log(logging::severity_level::error, [&] {
      Scoped_file_system scope(faults);
      error = error_of([&] { book.vouchers.copy(record, out / "eksport.pdf", fs::copy_options::none); });
    });
    EXPECT_EQ(error, "std::bad_alloc");
    // One attempt at removal is made; a failed one is not tried again.
    EXPECT_EQ(faults.calls(File_operation::remove), 1);
    const std::set<std::string> left = Book_folder::names_in(out);
    if (!removal_fails) {
      // The message is built only when the check fails, so begin() is not followed on an empty
      // set.
      EXPECT_TRUE(left.empty()) << *left.begin();
      EXPECT_TRUE(log.empty());
      continue;
    }
    ASSERT_EQ(left.size(), 1u);
    // The copy is written under a temporary name, so even when tidying up fails there is no
    // half-written eksport.pdf.
    EXPECT_TRUE(left.begin()->ends_with(".tmp")) << *left.begin();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].text.starts_with("could not remove \"" + (out / *left.begin()).string() + "\" after a failure"))
        << log[0].text;
  }
}

}  // namespace
}  // namespace sarnik
