// Post-close entries of a stored book: appended, exported to a chosen file
// and imported into the next period's daybook; voucher files attached to
// daybook lines; and failures at every file-layer call of these and of
// switching debtor accounting on, after which the book on disk and in memory
// is as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/checksummed_file.hpp"
#include "foundation/fault_injection.hpp"
#include "foundation/file_system.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/book_files.hpp"
#include "kolvaro_engine/post_close_file.hpp"
#include "kolvaro_engine/stored_book_fixture.hpp"
#include "kolvaro_engine/voucher_file_names.hpp"
#include "kolvaro_engine/voucher_fixture.hpp"
#include "support/pipe_watch.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using test::daybook_line;
using test::error_of;
using test::folder_picture;
using testing::make_file;
using testing::No_sync_file_system;
using testing::pdf_bytes;
using testing::read_bytes;
using testing::Temp_folder;
using testing::write_bytes;

// Lines from daybook_line book to 5000 against 1000, and the file without a heading uses 6000 as
// well. 5000 is also the account passed when debtor accounting is switched on, so a changed number
// here has to be followed in those tests.
Layout small_chart() {
  Layout layout;
  layout.add_account(test::test_account(1000, "Salg", Account_type::income));
  layout.add_account(test::test_account(5000, "Bankkonto", Account_type::asset, "", 0, "bank"));
  layout.add_account(test::test_account(6000, "Gæld", Account_type::liability, ""));
  return layout;
}

// Numbers start at 1 in each batch, so lines("sen ", 3) gives numbers 1 to 3 with texts "sen 1" to
// "sen 3". Two batches therefore repeat numbers, and the prefix is what tells their entries apart
// when order is compared.
std::vector<Daybook_entry> lines(const std::string& prefix, int count) {
  std::vector<Daybook_entry> result;
  for (int i = 1; i <= count; ++i) result.push_back(daybook_line(std::to_string(i), prefix + std::to_string(i)));
  return result;
}

// Reads the stored file past any Book object, so a comparison with it speaks for the bytes on disk
// and not for what the book holds in memory.
std::vector<Daybook_entry> read_daybook_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return read_daybook(in);
}

// Made with the same writer the book files use, so the expected content of an emptied file follows
// the heading when that changes. Tests also put it in front of hand-made lines to build files with
// a heading.
std::string header_only() {
  std::ostringstream out;
  write_daybook(out, {});
  return out.str();
}

// Takes a by value, so the caller's vector stays as it was and can be compared with again later.
// The order matters: comparisons against the result check that new entries land after the old
// ones.
std::vector<Daybook_entry> joined(std::vector<Daybook_entry> a, const std::vector<Daybook_entry>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// GoogleTest builds a new fixture for each test, so several tests can create a book named "Bog"
// without meeting each other's files.
class BookPostClose : public ::testing::Test {
 protected:
  // The files are written without syncs: durability cannot be seen from a
  // test, and the loops below write many books.
  Scoped_file_system no_sync{No_sync_file_system::instance()};
  // Declared after no_sync on purpose: members are destroyed in reverse order, so the books and
  // both folders go while that file system is still in place.
  test::Stored_books data;
  // Stands for the places a user picks files from or exports to. It is apart from the book's
  // folder, so a picture of that folder taken before and after a call shows just what the book
  // itself changed.
  Temp_folder outside;
};

// Follows entries through their whole way: two appends to a closed book, an export that empties
// it, and an import into another book. At each stage memory, the file and the number of lineage
// rows are checked, and reopening shows that the stored book agrees.
TEST_F(BookPostClose, AppendedEntriesAreExportedAndImported) {
  Book closed = data.create("Regnskab 2024", small_chart());
  closed.set_closed();
  const fs::path folder = closed.get_folder();
  std::size_t rows = closed.get_lineage().size();

  const std::vector<Daybook_entry> first = lines("sen ", 3);
  const std::vector<Daybook_entry> second = lines("senere ", 2);
  closed.append_post_close_daybook_entries(first);
  closed.append_post_close_daybook_entries(second);
  const std::vector<Daybook_entry> all = joined(first, second);
  EXPECT_EQ(closed.get_post_close_entries(), all);
  EXPECT_EQ(read_daybook_file(folder / "efterposteringer.csv"), all);
  // A row is added per call, not per entry: five entries in two appends give two rows.
  EXPECT_EQ(closed.get_lineage().size(), rows + 2);
  rows += 2;

  const fs::path exported = outside / "efterposteringer 2024.csv";
  closed.transfer_post_close_daybook_entries(exported);
  EXPECT_EQ(read_daybook_file(exported), all);
  EXPECT_TRUE(fs::exists(outside / "efterposteringer 2024.csv.checksum"));
  EXPECT_TRUE(closed.get_post_close_entries().empty());
  // The emptied file is kept with its heading line rather than removed, so the comparison is with
  // header_only() and not with a missing file.
  EXPECT_EQ(read_bytes(folder / "efterposteringer.csv"), header_only());
  EXPECT_EQ(closed.get_lineage().size(), rows + 1);
  rows += 1;

  // Nothing left: no file, no new state.
  const fs::path again = outside / "igen.csv";
  closed.transfer_post_close_daybook_entries(again);
  EXPECT_FALSE(fs::exists(again));
  EXPECT_EQ(closed.get_lineage().size(), rows);

  // What is stored is what the book held.
  closed = Book();
  EXPECT_TRUE(data.open("Regnskab 2024").get_post_close_entries().empty());

  // The next period's daybook receives the lines after its own.
  const std::vector<Daybook_entry> own = {daybook_line("1", "Første"), daybook_line("2", "Anden")};
  // The name does not decide which dates are accepted. The imported lines are dated 2024-03-01,
  // and an import refuses dates outside the accounting year, so the year the fixture gives this
  // book has to contain that day.
  Book next = data.create("Regnskab 2025", small_chart(), own);
  const std::size_t next_rows = next.get_lineage().size();
  next.import_daybook_entries(exported, [] { return true; });
  EXPECT_EQ(next.get_daybook(), joined(own, all));
  EXPECT_EQ(read_daybook_file(next.get_folder() / "kassekladde.csv"), joined(own, all));
  EXPECT_EQ(next.get_lineage().size(), next_rows + 1);
  next = Book();
  EXPECT_EQ(data.open("Regnskab 2025").get_daybook(), joined(own, all));
}

// Exporting is allowed on a read-only book and still empties its post-close file, but it must not
// count as a new state. The uuid2 value, the lineage length and the raw metadata bytes are
// compared separately, so a rewrite of the metadata shows even if the values read from memory are
// unchanged.
TEST_F(BookPostClose, ReadOnlyBookExportsWithoutNewState) {
  Book book = data.create("Bog", small_chart());
  book.append_post_close_daybook_entries(lines("sen ", 2));
  book.set_read_only(true);
  const std::string uuid2 = book.get_metadata().value(uuid2_label);
  const std::size_t rows = book.get_lineage().size();
  const std::string stored_metadata = read_bytes(metadata_file_path(book.get_folder()));

  book.transfer_post_close_daybook_entries(outside / "ud.csv");
  EXPECT_EQ(read_daybook_file(outside / "ud.csv"), lines("sen ", 2));
  EXPECT_TRUE(book.get_post_close_entries().empty());
  EXPECT_EQ(read_bytes(book.get_folder() / "efterposteringer.csv"), header_only());
  EXPECT_EQ(book.get_metadata().value(uuid2_label), uuid2);
  EXPECT_EQ(book.get_lineage().size(), rows);
  EXPECT_EQ(read_bytes(metadata_file_path(book.get_folder())), stored_metadata);
  book = Book();
  EXPECT_TRUE(data.open("Bog").get_post_close_entries().empty());
}

// An export into the book's own folder would be overwritten by (or overwrite)
// the book's files; the entries are kept.
TEST_F(BookPostClose, ExportIntoTheBookFolderIsRefused) {
  Book book = data.create("Bog", small_chart(), {daybook_line("1", "Første")});
  book.append_post_close_daybook_entries(lines("sen ", 2));
  const fs::path folder = book.get_folder();
  fs::create_directory_symlink(folder, outside / "genvej");
  // The targets name the book's folder directly, through a subfolder, through .. and through a
  // symbolic link, so comparing path text alone would not catch them all. The .. case reaches the
  // folder because the books' root and outside share a parent. The accepted path after the loop
  // adds "x" to the folder name, which a plain prefix comparison would wrongly refuse.
  struct Case {
    const char* label;
    fs::path path;
  } cases[] = {
      {"its own post-close file", folder / "efterposteringer.csv"},
      {"the daybook", folder / "kassekladde.csv"},
      {"a new file there", folder / "ny.csv"},
      {"the voucher folder", folder / "kladdebilag" / "x.csv"},
      {"through ..", outside / ".." / folder.parent_path().filename() / folder.filename() / "ny.csv"},
      {"through a link", outside / "genvej" / "ny.csv"},
  };
  // One picture serves all cases, since each refusal has to leave the folder exactly as it was
  // before the first one.
  const auto before = folder_picture(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(error_of([&] { book.transfer_post_close_daybook_entries(c.path); }),
              "Efterposteringerne kan ikke overføres til en fil i regnskabets egen mappe");
    EXPECT_EQ(book.get_post_close_entries(), lines("sen ", 2));
    EXPECT_EQ(folder_picture(folder), before);
  }
  // A folder beside it whose name begins the same is another folder.
  fs::create_directory(folder.string() + "x");
  const fs::path beside = folder.string() + "x/ud.csv";
  book.transfer_post_close_daybook_entries(beside);
  EXPECT_EQ(read_daybook_file(beside), lines("sen ", 2));
}

// A post-close file is taken once, whole and into the book of its period:
// every refusal comes before anything is written, and the question about a
// file that cannot be checked only after every other check passed.
TEST_F(BookPostClose, ImportRefusalsLeaveTheDaybook) {
  // These two entries are the whole daybook until the first accepted import, so after each refused
  // case the daybook is compared with this same list.
  const std::vector<Daybook_entry> own = {daybook_line("1", "Første"), daybook_line("2", "Anden")};
  Book book = data.create("Bog", small_chart(), own);
  // A file as the export writes it, with its sidecar, or without one.
  auto exported = [&](const std::string& name, const std::vector<Daybook_entry>& entries, bool sidecar = true) {
    const fs::path path = outside / name;
    {
      // The stream lives in its own block so that it is closed, and its buffer written out, before
      // write_fingerprint reads the file. Otherwise the checksum could be taken over an incomplete
      // file.
      std::ofstream out(path, std::ios::binary);
      write_daybook(out, entries);
    }
    if (sidecar) write_fingerprint(path);
    return path;
  };
  const fs::path good = exported("god.csv", lines("ny ", 2));
  const std::string good_bytes = read_bytes(good);
  // The cuts below are counted from this exact line, which is 49 bytes with its line break. The
  // assertion after it stops the test if the writer's format changes, instead of letting the cuts
  // land somewhere else.
  const std::string last_line = "\"2\";\"2024-03-01\";\"ny 2\";\"5000\";;\"100,00\";;\"1000\"\n";
  ASSERT_TRUE(good_bytes.ends_with(last_line));
  // The same file with its sidecar, its bytes changed after the export.
  auto changed = [&](const std::string& name, const std::string& bytes) {
    write_bytes(outside / name, bytes);
    fs::copy_file(fingerprint_path(good), fingerprint_path(outside / name));
    return outside / name;
  };
  std::string raised = good_bytes;
  // rfind picks the amount of the second entry, and the replacement has the same six characters.
  // The result is still well-formed csv with valid dates, so the checksum is what gives it away.
  raised.replace(raised.rfind("100,00"), 6, "900,00");
  const fs::path amount_changed = changed("900.csv", raised);
  // Dropping the whole last line leaves the heading and one complete entry. That reads as a valid
  // shorter file, so again the copied checksum has to show the loss.
  const fs::path cut_after_line = changed("kort.csv", good_bytes.substr(0, good_bytes.size() - last_line.size()));
  // Cut inside a field, and between two fields, of the last line.
  const fs::path cut_in_field = outside / "afbrudt.csv";
  write_bytes(cut_in_field, good_bytes.substr(0, good_bytes.size() - 20));
  const fs::path cut_in_line = outside / "halv.csv";
  // Here the remaining fields are all closed, so no field is at fault. What shows the cut is that
  // the file ends without a line break.
  write_bytes(cut_in_line, good_bytes.substr(0, good_bytes.size() - last_line.size()) + "\"2\";\"2024-03-01\";\"ny 2\"");
  const fs::path open_quote = outside / "citat.csv";
  // The added fourth line has 28 characters before its line break, and the open field is reported
  // at position 29.
  write_bytes(open_quote, good_bytes + "\"3\";\"2024-03-01\";\"uafsluttet\n");
  // The length is given because the text contains zero bytes, which would end an ordinary C
  // string: two bytes of byte order mark and six two-byte characters make 14. The literal is split
  // after FE because the b would otherwise be read as another hex digit.
  write_bytes(outside / "utf16.csv", std::string("\xFF\xFE" "b\0i\0l\0a\0g\0\n\0", 14));
  // The dates sit one day outside the year 2024 on either side, so a limit moved by a single day
  // would let one of them in. The line of the next year follows a valid one, which is why its
  // message says number 2: entries are counted from 1 and the heading is left out.
  Daybook_entry next_year = daybook_line("3", "Næste år");
  next_year.date = "2025-01-01";
  Daybook_entry last_year = daybook_line("4", "Sidste år");
  last_year.date = "2023-12-31";
  Daybook_entry no_date = daybook_line("5", "Uden dato");
  no_date.date = "";
  const fs::path unchecked = exported("ukontrolleret.csv", lines("u ", 1), false);
  auto quoted = [](const fs::path& path) { return "\"" + path.string() + "\""; };
  const std::string damaged = " er beskadiget og kan ikke indlæses:\n";

  // Apart from the declined question, each case ends in an error. The two book states are tried
  // with a good file, so the state of the book is the sole reason left to refuse it.
  struct Case {
    const char* label;
    bool read_only;
    bool closed;
    fs::path path;
    std::string error;
    bool answer = true;  // to the question about a file without sidecar
    bool asked = false;
  } cases[] = {
      {"read-only book", true, false, good, "Regnskabet er skrivebeskyttet"},
      {"closed book", false, true, good, "Regnskabet er afsluttet"},
      {"missing file", false, false, outside / "mangler.csv", "fejl ved åbning af filen"},
      {"an amount changed", false, false, amount_changed,
       "Filen " + quoted(amount_changed) +
           " stemmer ikke med sin kontrolsum i \"900.csv.checksum\":\nfilen er ændret eller beskadiget, efter at "
           "den blev eksporteret, og kan ikke indlæses"},
      {"cut after a whole line", false, false, cut_after_line,
       "Filen " + quoted(cut_after_line) +
           " stemmer ikke med sin kontrolsum i \"kort.csv.checksum\":\nfilen er ændret eller beskadiget, efter at "
           "den blev eksporteret, og kan ikke indlæses"},
      {"cut inside a field", false, false, cut_in_field,
       "Filen " + quoted(cut_in_field) + damaged +
           "fejl ved læsning af data i csv-format, linje 3:\nposition 30: uafsluttet felt ved linjeslut"},
      {"cut between two fields", false, false, cut_in_line,
       "Filen " + quoted(cut_in_line) + damaged + "den slutter midt i en linje"},
      {"a field left open", false, false, open_quote,
       "Filen " + quoted(open_quote) + damaged +
           "fejl ved læsning af data i csv-format, linje 4:\nposition 29: uafsluttet felt ved linjeslut"},
      {"UTF-16 file", false, false, outside / "utf16.csv",
       "Filen " + quoted(outside / "utf16.csv") + damaged +
           "Filen er i UTF-16 format (det, Microsoft kalder \"Unicode\"). Dette understøttes ikke - brug venligst "
           "UTF-8"},
      {"a line of the next year", false, false, exported("2025.csv", {daybook_line("1", "ok"), next_year}),
       "Kladdepost nr. 2 i filen " + quoted(outside / "2025.csv") +
           " er dateret 2025-01-01, uden for regnskabsåret 2024-01-01 - 2024-12-31"},
      {"a line of the year before", false, false, exported("2023.csv", {last_year}),
       "Kladdepost nr. 1 i filen " + quoted(outside / "2023.csv") +
           " er dateret 2023-12-31, uden for regnskabsåret 2024-01-01 - 2024-12-31"},
      {"a line without a date", false, false, exported("udato.csv", {no_date}),
       "Kladdepost nr. 1 i filen " + quoted(outside / "udato.csv") + " har ingen gyldig dato (\"\")"},
      {"no sidecar, the user declines", false, false, unchecked, "(no error)", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The read-only mark is lifted first because the case before may have set it. The closed state
    // is set for its one case and taken back at the end of the loop, so later cases meet an open
    // book again.
    book.set_read_only(false);
    if (c.closed) Book_test_access::set_states(book, true, false);
    book.set_read_only(c.read_only);
    // Taken after the states are set, so preparing the case is not counted as a change made by the
    // import.
    const auto before = folder_picture(book.get_folder());
    const std::size_t rows = book.get_lineage().size();
    bool asked = false;
    // A declined question is not an error: the import returns false and error_of gives \"(no
    // error)\". In the other cases the exception leaves the lambda before the inner expectation
    // has a result to check.
    EXPECT_EQ(error_of([&] {
                EXPECT_FALSE(book.import_daybook_entries(c.path, [&] {
                  asked = true;
                  return c.answer;
                }));
              }),
              c.error);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(book.get_daybook(), own);
    EXPECT_EQ(book.get_lineage().size(), rows);
    EXPECT_EQ(folder_picture(book.get_folder()), before);
    if (c.closed) Book_test_access::set_states(book, false, false);
  }

  // Accepted, the file without a sidecar comes in; the checked one without a
  // question.
  book.set_read_only(false);
  bool asked = false;
  // The lambda assigns and returns in one expression, so it notes that the question was put and
  // answers yes to it.
  EXPECT_TRUE(book.import_daybook_entries(unchecked, [&] { return asked = true; }));
  EXPECT_TRUE(asked);
  asked = false;
  EXPECT_TRUE(book.import_daybook_entries(good, [&] { return asked = true; }));
  EXPECT_FALSE(asked);
  // The unchecked file was imported first, so its line stands between the book's own entries and
  // those of the checked file.
  const std::vector<Daybook_entry> all = joined(joined(own, lines("u ", 1)), lines("ny ", 2));
  EXPECT_EQ(book.get_daybook(), all);

  // Once in, a file is refused, also under another name and after the book
  // was closed and opened again, saying when it came in.
  fs::copy_file(good, outside / "kopi.csv");
  fs::copy_file(fingerprint_path(good), fingerprint_path(outside / "kopi.csv"));
  book = Book();
  book = data.open("Bog");
  // The message has to carry the day of the import and a time of day. The brackets and the full
  // stop are escaped so that they match as plain characters.
  const std::regex when(" er allerede indlæst i dette regnskab \\(" + Simple_date::today().to_string() +
                        " kl\\. [0-2][0-9]:[0-5][0-9]:[0-5][0-9]\\)");
  // The error has to name the path chosen this time, so the copy is reported as kopi.csv although
  // its content came in from god.csv. The file without a sidecar is recognised too, even though
  // the question is answered yes.
  for (const fs::path& again : {good, outside / "kopi.csv", unchecked}) {
    SCOPED_TRACE(again.string());
    const auto before = folder_picture(book.get_folder());
    const std::string error = error_of([&] { book.import_daybook_entries(again, [] { return true; }); });
    EXPECT_TRUE(error.starts_with("Filen " + quoted(again))) << error;
    EXPECT_TRUE(std::regex_search(error, when)) << error;
    EXPECT_EQ(book.get_daybook(), all);
    EXPECT_EQ(folder_picture(book.get_folder()), before);
  }
}

// A file of entries made by hand or by a spreadsheet, without the heading
// line: every line reaches the daybook, the first one too.
TEST_F(BookPostClose, ImportOfAFileWithoutAHeadingKeepsItsFirstLine) {
  // The two lines place their amounts in different columns: entry 7 has 100,00 in the sixth field
  // and nothing in the seventh, entry 8 has the sixth empty and 50,00 in the seventh. A column
  // shifted by an empty field would therefore show in the comparison.
  Book book = data.create("Bog", small_chart(), {daybook_line("1", "Egen")});
  const fs::path file = make_file(outside.path(), "uden overskrift.csv",
                                  "\"7\";\"2024-03-01\";\"Primo bank\";\"5000\";;\"100,00\";;\"1000\"\n"
                                  "\"8\";\"2024-03-01\";\"Primo gæld\";\"6000\";;;\"50,00\";\"1000\"\n");
  EXPECT_TRUE(book.import_daybook_entries(file, [] { return true; })) << "a file made by hand has no checksum";
  const std::vector<Daybook_entry> expected = {
      daybook_line("1", "Egen"), Daybook_entry{"7", "2024-03-01", "Primo bank", "5000", "", "100,00", "", "1000"},
      Daybook_entry{"8", "2024-03-01", "Primo gæld", "6000", "", "", "50,00", "1000"}};
  EXPECT_EQ(book.get_daybook(), expected);
  EXPECT_EQ(read_daybook_file(book.get_folder() / "kassekladde.csv"), expected);
}

// Another file chosen by mistake (here lines of "a;b") is refused from the
// line that shows it, not turned whole into daybook entries first: a first
// line that is neither the heading nor an entry with a date ends the reading
// there (the overlong line after it is never reached), and after the heading
// no entry is kept beyond the first one without a date.
TEST_F(BookPostClose, AFileOfOtherLinesIsRefusedFromTheLineThatShowsIt) {
  const std::vector<Daybook_entry> own = {daybook_line("1", "Første")};
  Book book = data.create("Bog", small_chart(), own);
  std::string other_lines;
  for (int i = 0; i < 1000; ++i) other_lines += "a;b\n";
  // The last line of 5000 characters is over the reader's limit of 4096. Reading on to it would
  // give the message about line length instead, so the expected error also proves that reading
  // stopped early.
  const fs::path no_heading = make_file(outside.path(), "andet.csv", other_lines + std::string(5000, 'x') + "\n");
  // After a proper heading the line a;b is taken as an entry whose second field, the date, is
  // \"b\". That entry is kept so the message can quote it, which gives one entry out of a thousand
  // lines.
  const fs::path after_heading = make_file(outside.path(), "overskrift.csv", header_only() + other_lines);
  auto quoted = [](const fs::path& path) { return "\"" + path.string() + "\""; };
  const struct {
    const char* label;
    fs::path path;
    std::string error;
    std::size_t entries_kept;
  } cases[] = {
      {"no heading, and no date in the first line", no_heading,
       "Filen " + quoted(no_heading) +
           " er ikke en fil med efterposteringer:\nden første linje er hverken overskriften (bilag, dato, tekst, "
           "konto, moms, til (debet), fra (kredit), modkonto) eller en kladdepost med en gyldig dato",
       0},
      {"the heading, then no date", after_heading,
       "Kladdepost nr. 1 i filen " + quoted(after_heading) + " har ingen gyldig dato (\"b\")", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(read_post_close_file(c.path).entries.size(), c.entries_kept);
    const auto before = folder_picture(book.get_folder());
    bool asked = false;
    EXPECT_EQ(error_of([&] { book.import_daybook_entries(c.path, [&] { return asked = true; }); }), c.error);
    EXPECT_FALSE(asked);
    EXPECT_EQ(book.get_daybook(), own);
    EXPECT_EQ(folder_picture(book.get_folder()), before);
  }
}

// A named pipe chosen as the file is refused at once with the text a voucher
// file gets, one standing as its sidecar as a sidecar that does not match;
// a line longer than the reader's limit refuses the file as damaged, naming
// the line. Nothing is written, and nothing waits for a writer that never
// comes (after a few seconds the watch gives one, and tells).
TEST_F(BookPostClose, ImportOfAPipeOrAnOverlongLineIsRefusedAtOnce) {
  // For the sidecar case the csv file itself is ordinary and complete. Just its checksum path is a
  // pipe, so the refusal has to come from how the sidecar is read.
  const std::vector<Daybook_entry> own = {daybook_line("1", "Første")};
  Book book = data.create("Bog", small_chart(), own);
  const fs::path pipe = outside / "rør.csv";
  const fs::path piped_sidecar = outside / "god.csv";
  {
    std::ofstream out(piped_sidecar, std::ios::binary);
    write_daybook(out, lines("ny ", 2));
  }
  testing::Pipe_watch pipes({pipe, fingerprint_path(piped_sidecar)});
  const fs::path overlong = make_file(outside.path(), "lang.csv",
                                      header_only() + "\"7\";\"2024-03-01\";\"kort\";\"5000\";;\"1,00\";;\"1000\"\n" +
                                          "\"8\";\"2024-03-01\";\"" + std::string(5000, 'x') + "\"\n");
  auto quoted = [](const fs::path& path) { return "\"" + path.string() + "\""; };
  struct Case {
    const char* label;
    fs::path path;
    std::string error;
  } cases[] = {
      {"a pipe", pipe, quoted(pipe) + " er ikke en almindelig fil"},
      {"a pipe as the sidecar", piped_sidecar,
       "Filen " + quoted(piped_sidecar) +
           " stemmer ikke med sin kontrolsum i \"god.csv.checksum\":\nfilen er ændret eller beskadiget, efter at den "
           "blev eksporteret, og kan ikke indlæses"},
      {"a line beyond the limit", overlong,
       "Filen " + quoted(overlong) +
           " er beskadiget og kan ikke indlæses:\nfejl ved læsning af data i csv-format, linje 3:\nlinjen er længere "
           "end 4096 tegn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto before = folder_picture(book.get_folder());
    bool asked = false;
    EXPECT_EQ(error_of([&] {
                book.import_daybook_entries(c.path, [&] { return asked = true; });
              }),
              c.error);
    EXPECT_FALSE(asked);
    EXPECT_EQ(book.get_daybook(), own);
    EXPECT_EQ(folder_picture(book.get_folder()), before);
  }
  // The watch is stopped before it is asked whether it had to let a waiting reader go. An import
  // could give the right error and still have waited, and this check is what tells the two apart.
  pipes.stop();
  EXPECT_FALSE(pipes.released()) << "waited on a pipe";
}

// The record keeps two names: original_filename is what the user chose, while the copy in the
// voucher folder is found under proxy_filename. The name handed back to the caller comes without
// its extension.
TEST_F(BookPostClose, VoucherFileAttachedToADaybookLine) {
  Book book = data.create("Bog", small_chart(), {daybook_line("12", "Køb")});
  const fs::path source = make_file(outside.path(), "kvittering.pdf", pdf_bytes());
  const std::size_t rows = book.get_lineage().size();

  const Daybook_vouchers::Add_result result = book.add_daybook_voucher(Transaction_or_invoice_number("12"), source);
  EXPECT_FALSE(result.truncated);
  EXPECT_EQ(result.name, "kvittering");
  EXPECT_EQ(book.get_lineage().size(), rows + 1);
  ASSERT_EQ(book.get_daybook_vouchers().voucher_list().size(), 1u);
  // Copied out of the list, because the book it came from is replaced before the reopened book is
  // compared with it.
  const Daybook_voucher_record record = *book.get_daybook_vouchers().voucher_list().begin();
  EXPECT_EQ(record.transaction_number, Transaction_or_invoice_number("12"));
  EXPECT_EQ(record.original_filename, fs::path("kvittering.pdf"));
  EXPECT_EQ(read_bytes(daybook_voucher_folder_path(book.get_folder()) / record.proxy_filename), pdf_bytes());
  EXPECT_TRUE(fs::exists(source));  // attached as a copy

  book = Book();
  Book again = data.open("Bog");
  ASSERT_EQ(again.get_daybook_vouchers().voucher_list().size(), 1u);
  EXPECT_EQ(*again.get_daybook_vouchers().voucher_list().begin(), record);

  // A name made to look like a way out of the folder is stored as a plain
  // name, and the book opens with it.
  const fs::path odd = make_file(outside.path(), "..\\..\\kvit:ter*ing.pdf", pdf_bytes("anden"));
  again.add_daybook_voucher(Transaction_or_invoice_number("12"), odd);
  ASSERT_EQ(again.get_daybook_vouchers().voucher_list().size(), 2u);
  for (const Daybook_voucher_record& stored : again.get_daybook_vouchers().voucher_list())
    EXPECT_TRUE(is_plain_file_name(stored.original_filename.string())) << stored.original_filename;
  again = Book();
  again = data.open("Bog");
  ASSERT_EQ(again.get_daybook_vouchers().voucher_list().size(), 2u);

  // Refusals change nothing.
  write_bytes(outside / "tekst.txt", "ikke et bilag");
  struct Case {
    const char* label;
    bool read_only;
    fs::path path;
    bool refused;
  } cases[] = {
      {"read-only book", true, source, true},
      {"missing file", false, outside / "mangler.pdf", true},
      {"a kind that is not a voucher", false, outside / "tekst.txt", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    again.set_read_only(c.read_only);
    const auto before = folder_picture(again.get_folder());
    const std::size_t rows_before = again.get_lineage().size();
    const std::string error = error_of([&] { again.add_daybook_voucher(Transaction_or_invoice_number("12"), c.path); });
    // The braces are needed because the GoogleTest macro expands to an if with an else, which
    // compilers warn about directly under another if.
    if (c.read_only) { EXPECT_EQ(error, "Regnskabet er skrivebeskyttet"); }
    EXPECT_NE(error, "(no error)");
    EXPECT_EQ(again.get_daybook_vouchers().voucher_list().size(), 2u);
    EXPECT_EQ(again.get_lineage().size(), rows_before);
    EXPECT_EQ(folder_picture(again.get_folder()), before);
  }
}

// ---- Failures at every file-layer call

struct Memory_state {
  // Equality is memberwise, so a field added here is compared without further work. uuid2 and the
  // number of lineage rows are included so that a failed call which left a new state behind is
  // seen even when the entries look the same.
  std::vector<Daybook_entry> daybook;
  std::vector<Daybook_entry> post_close;
  std::size_t attached;
  Layout layout;
  bool debtor_accounting;
  std::string uuid2;
  std::size_t lineage_rows;
  friend bool operator==(const Memory_state&, const Memory_state&) = default;
};

Memory_state state_of(const Book& book) {
  // The values are matched to the members by position. The daybook and the post-close entries have
  // the same type, so swapping them would compile without a word.
  return {book.get_daybook(),
          book.get_post_close_entries(),
          book.get_daybook_vouchers().voucher_list().size(),
          book.get_layout(),
          book.debtor_accounting_is_used(),
          book.get_metadata().value(uuid2_label),
          book.get_lineage().size()};
}

// Each operation is run with the first call of a kind failing, then the second, and so on until a
// run meets no failure. An operation with three renames thus runs four times for that kind: n = 1,
// 2 and 3 fail, and n = 4 goes through and ends the loop. A kind it does not use takes a single
// run.
TEST_F(BookPostClose, InjectedFailuresLeaveFilesAndBookAsTheyWere) {
  const fs::path import_file = outside / "import.csv";
  {
    std::ofstream out(import_file, std::ios::binary);
    write_daybook(out, lines("ny ", 2));
  }
  const fs::path voucher = make_file(outside.path(), "bilag.pdf", pdf_bytes());
  const fs::path exported = outside / "ud.csv";
  struct Operation {
    const char* label;
    std::function<void(Book&)> run;
  };
  const Operation operations[] = {
      {"append", [](Book& b) { b.append_post_close_daybook_entries(lines("sen ", 2)); }},
      {"transfer", [&](Book& b) { b.transfer_post_close_daybook_entries(exported); }},
      {"import", [&](Book& b) { b.import_daybook_entries(import_file, [] { return true; }); }},
      {"attach voucher", [&](Book& b) { b.add_daybook_voucher(Transaction_or_invoice_number("1"), voucher); }},
      {"activate debtor accounting",
       [](Book& b) { b.activate_debtor_accounting(b.get_layout().get(Account_number{5000}), Invoice_number{1}); }},
  };
  const File_operation kinds[] = {File_operation::open, File_operation::write, File_operation::close,
                                  File_operation::sync, File_operation::rename, File_operation::link,
                                  File_operation::remove, File_operation::sync_folder};
  int books = 0;
  for (const Operation& operation : operations) {
    for (const File_operation kind : kinds) {
      for (int n = 1;; ++n) {
        SCOPED_TRACE(std::string(operation.label) + " " + operation_name(kind) + " #" + std::to_string(n));
        const std::string name = "Bog " + std::to_string(++books);
        // Each run gets a new book under its own name. Reusing one would carry over the result of
        // the run before, and the import file would then be refused as already imported.
        Book book = data.create(name, small_chart(), {daybook_line("1", "Første")});
        // Gives the transfer something to move. With no post-close entries it changes nothing, and
        // the check that a successful operation alters the state would fail.
        book.append_post_close_daybook_entries(lines("tidlig ", 1));
        // Clears the export left by an earlier successful run, which would otherwise look like a
        // file written by a failed transfer.
        fs::remove(exported);
        const Memory_state old_state = state_of(book);
        const auto old_files = folder_picture(book.get_folder());
        // Created inside the loop so that counting starts at the first call in each run.
        Fault_injecting_file_system faults(No_sync_file_system::instance());
        bool failed = false;
        {
          // Limited to this block, so the failure can hit the operation alone and not the
          // pictures, the reopening or the clean-up that follow.
          Scoped_file_system scope(faults);
          faults.fail_call(kind, n);
          try {
            operation.run(book);
          } catch (const std::exception&) {
            failed = true;
          }
        }
        // A failure the safe writer swallows (removing a kept old copy) lets
        // the operation succeed.
        if (failed) { EXPECT_TRUE(faults.failed()); }
        const Memory_state memory = state_of(book);
        if (failed) {
          EXPECT_EQ(memory, old_state);
          EXPECT_EQ(folder_picture(book.get_folder()), old_files);
          EXPECT_FALSE(fs::exists(exported));
        } else {
          EXPECT_NE(memory, old_state);
        }
        book = Book();
        // The reopened book has to match the old state after a failure and the state in memory
        // after a success, so a change that reached memory but not the disk is caught, as is the
        // reverse.
        EXPECT_EQ(state_of(data.open(name)), failed ? old_state : memory);
        fs::remove_all(data.files.get_book_folder(name));
        // Asks the injector and not the failed flag, because a swallowed failure leaves that flag
        // false while later calls of the kind are still untried.
        if (!faults.failed()) break;
      }
    }
  }
}

}  // namespace
}  // namespace sarnik
