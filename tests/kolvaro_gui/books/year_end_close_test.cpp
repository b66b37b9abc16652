/*
 * Checks the year-end close against real books stored on disk. The fixture builds a book of 2024,
 * works out its opening entries for 2025 and runs the close, always with the result accounts taken
 * from the book itself. Results are checked twice where it matters: on the objects in memory, then
 * on books opened again from their folders after the first objects have been dropped. The last
 * test repeats the close with one file operation failing per round, on a private copy of the
 * stored book, and sorts the rounds by how they ended.
 */
#include "kolvaro_gui/gui_test_kit.hpp"
// The year-end close without its dialogue: which books may be closed, the
// proposed period, the opening entries line by line, the imbalance refusal,
// and the two books after a close, also when a file step fails anywhere.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "foundation/fault_injection.hpp"
#include "foundation/file_system.hpp"
#include "foundation/unsynced_file_system.hpp"
#include "kolvaro_gui/books/closing_book_fixture.hpp"
#include "kolvaro_gui/books/year_end_close.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using test::Closing_posting;
using test::error_of;
using test::make_closing_book;
using Lines = std::vector<Daybook_entry>;

// An expected opening entry. Voucher "1" and 2025-01-01 are fixed because the fixture starts the
// new year on that date; the two empty fields are the "moms" and "modkonto" columns. Amounts are
// the displayed text, so "10.500,00" has to match in its separators too.
Daybook_entry line(const char* text, const char* account, const char* debit, const char* credit) {
  return Daybook_entry{"1", "2025-01-01", text, account, "", debit, credit, ""};
}

// Shares one set of stored books within a test. A book made by closing() lives in that set, so
// data.open() can read it again by name once the test has let go of its own object.
class Year_end_close_test : public ::testing::Test {
 protected:
  Book closing(const Layout& chart = test::closing_chart(),
               const std::vector<Closing_posting>& postings = test::closing_postings()) {
    return make_closing_book(data, "Firma 2024", Simple_date(2024, 1, 1), Simple_date(2024, 12, 31), chart, postings);
  }
  Opening_entries entries_of(const Book& book) {
    return make_opening_entries(book, book.get_result_account(), book.get_carried_result_account(),
                                Simple_date(2025, 1, 1));
  }
  // The folders of the data folder.
  std::set<std::string> folders() const {
    // Folder names alone, with loose files left out, so comparing two snapshots shows whether a
    // book folder has appeared or gone.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(data.folder.path()))
      if (entry.is_directory()) names.insert(entry.path().filename().string());
    return names;
  }
  // A close can end in three ways: an exception, a returned book with an empty failure text, or a
  // returned book with the reason why the old one stayed open. Callers therefore have to look at
  // failure even when nothing is thrown.
  Book close(Book& book, std::string& failure) {
    return close_book(data.files, data.general, data.temporary, book, book.get_result_account(),
                      book.get_carried_result_account(), "Firma 2025", Simple_date(2025, 1, 1),
                      Simple_date(2025, 12, 31), failure);
  }

  // Declared before data, so it is in force before the stored books are set up and until they have
  // been destroyed.
  Scoped_unsynced_files unsynced;
  test::Stored_books data;
};

TEST_F(Year_end_close_test, OpeningEntries) {
  const Book book = closing();
  const Opening_entries entries = entries_of(book);
  // Account lines come first, then the open invoice, and the result last, which is why 6100
  // follows 6200. The sides agree: 10,500 + 2,500 = 13,000 debit and 10,000 + 1,000 + 2,000 =
  // 13,000 credit, hence the null total below.
  EXPECT_EQ(entries.lines, (Lines{line("overført", "5000", "10.500,00", ""),
                                  line("overført", "6000", "", "10.000,00"),
                                  line("overført", "6200", "", "1.000,00"),
                                  line("overført F17", "F17", "2.500,00", ""),
                                  line("overført", "6100", "", "2.000,00")}));
  ASSERT_EQ(entries.open_invoices.size(), 1u) << "settled F18 is not carried";
  EXPECT_EQ(entries.open_invoices.begin()->second.number, Invoice_number{17});
  EXPECT_EQ(entries.open_invoices.begin()->second.total, Money("2500"));
  EXPECT_TRUE(entries.total.is_null());
}

TEST_F(Year_end_close_test, ZeroResultStillGivesItsLine) {
  // Both postings are on balance accounts, so the result is zero. Its line is kept and shows 0,00
  // on both sides, where the other lines leave one side empty.
  const Book book = closing(test::closing_chart(), {{"1", "5000", "100"}, {"1", "6000", "-100"}});
  EXPECT_EQ(entries_of(book).lines, (Lines{line("overført", "5000", "100,00", ""),
                                           line("overført", "6000", "", "100,00"),
                                           line("overført", "6100", "0,00", "0,00")}));
}

TEST_F(Year_end_close_test, ImbalanceIsRefusedBeforeAnythingIsWritten) {
  // An expense account beyond the result account's range.
  Layout chart = test::closing_chart();
  chart.add_account(test::test_account(3000, "Renter", Account_type::expense, ""));
  std::vector<Closing_posting> postings = test::closing_postings();
  // The two postings cancel out, so the old book itself balances. Account 5000 drops from 10,500
  // to 10,400 while the result stays 2,000, as it does not take in 3000. The opening entries then
  // give 10,400 + 2,500 - 13,000 = -100, which the message shows as "K 100,00".
  postings.push_back({"4", "3000", "100"});
  postings.push_back({"4", "5000", "-100"});
  Book book = closing(chart, postings);
  const std::set<std::string> before = folders();
  EXPECT_EQ(entries_of(book).total, Money("-100"));
  std::string failure;
  const std::string error = error_of([&] { close(book, failure); });
  EXPECT_EQ(error,
            "Primoposterne til det ny regnskab balancerer ikke!\n\nUbalancen er K 100,00\n\n"
            "Problemet skyldes formentlig, at der er en fejl i kontoplanen,\neller der kan være en fejl i Kolvaro\n"
            "Kontrollér om der eventuelt findes aktiv-/passiv- konti i driftdelen\naf kontoplanen, eller "
            "indtægt-/omkostning- konti i statusdelen\nSe eventuelt efter en konto, hvis saldo svarer til ubalancen\n");
  // The opposite sign: a positive total is shown as D, and the amount itself is written without a
  // sign.
  EXPECT_TRUE(imbalance_text(Money("250")).starts_with(
      "Primoposterne til det ny regnskab balancerer ikke!\n\nUbalancen er D 250,00\n\nProblemet"));
  EXPECT_EQ(folders(), before) << "nothing created";
  EXPECT_FALSE(book.is_closed());
  // Lets go of the book in memory first, so that the next check reads the stored state.
  book = Book();
  EXPECT_FALSE(data.open("Firma 2024").is_closed()) << "nothing closed";
}

TEST_F(Year_end_close_test, BooksThatCannotBeClosed) {
  testing::Temp_folder scratch;
  const fs::path voucher = scratch / "kvittering.pdf";
  // The temporary stream is destroyed at the end of the statement, so the file is complete before
  // a row attaches it. It lies outside the books' folder, as a user's own file would.
  std::ofstream(voucher) << "%PDF-1.4\n1 0 obj\n<<>>\nendobj\ntrailer\n<<>>\n%%EOF\n";
  struct Row {
    const char* name;
    std::function<void(Book&)> prepare;
    const char* error;  // empty: may be closed
  };
  // The second and sixth rows mark the limit of an unposted line: a voucher number and date alone
  // do not block the close, but a lone counter account does.
  const Row rows[] = {
      {"as it is", [](Book&) {}, ""},
      {"a daybook line of only voucher number and date",
       [](Book& b) { b.update_daybook({Daybook_entry{"7", "2024-12-31", "", "", "", "", "", ""}}); }, ""},
      {"read-only", [](Book& b) { b.set_read_only(true); }, "Regnskabet er skrivebeskyttet"},
      {"closed", [](Book& b) { b.set_closed(); }, "Regnskabet er afsluttet"},
      {"a daybook line with an amount",
       [](Book& b) { b.update_daybook({Daybook_entry{"7", "2024-12-31", "", "", "", "100", "", ""}}); },
       "Kassekladden indeholder poster, der ikke er bogførte;\n- du skal bogføre posterne eller slette dem,\n"
       "før du kan afslutte regnskabet"},
      {"a daybook line with only a counter account",
       [](Book& b) { b.update_daybook({Daybook_entry{"", "", "", "", "", "", "", "5000"}}); },
       "Kassekladden indeholder poster, der ikke er bogførte;\n- du skal bogføre posterne eller slette dem,\n"
       "før du kan afslutte regnskabet"},
      {"a voucher file in the daybook",
       [&](Book& b) { b.add_daybook_voucher(Transaction_or_invoice_number("7"), voucher); },
       "Kassekladden indeholder bilagsfiler, der ikke er bogførte;\n- du skal bogføre bilagsfilerne eller slette "
       "dem,\nfør du kan afslutte regnskabet"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new store per row, since the rows reuse the same book name and leave the book changed, for
    // instance closed or read-only.
    test::Stored_books own;
    Book book = make_closing_book(own, "Firma 2024", Simple_date(2024, 1, 1), Simple_date(2024, 12, 31));
    row.prepare(book);
    // An empty expected text stands for error_of()'s "(no error)", its answer when the call throws
    // nothing.
    EXPECT_EQ(error_of([&] { check_book_can_be_closed(book); }), *row.error ? row.error : "(no error)");
  }
}

TEST_F(Year_end_close_test, ProposedEndDate) {
  struct Row {
    Simple_date end;
    const char* proposed;
  };
  // The same day a year later, with 29 February falling back to the 28th. The last row reaches
  // 2099-12-31; the check after the loop shows that a date in 2100 is refused.
  for (const Row& row : {Row{Simple_date(2024, 12, 31), "2025-12-31"}, Row{Simple_date(2024, 2, 29), "2025-02-28"},
                         Row{Simple_date(2023, 6, 30), "2024-06-30"}, Row{Simple_date(2098, 12, 31), "2099-12-31"}}) {
    SCOPED_TRACE(row.end.to_string());
    EXPECT_EQ(proposed_end_date(row.end).to_string(), row.proposed);
  }
  EXPECT_EQ(error_of([] { proposed_end_date(Simple_date(2099, 6, 30)); }), "Datoen er ikke gyldig");
}

TEST_F(Year_end_close_test, CloseMakesTheNextBookAndClosesThisOne) {
  Book book = closing();
  const std::size_t lineage_rows = book.get_lineage().size();
  const Lines expected = entries_of(book).lines;
  // Starts with a text so that the check below proves a successful close clears it.
  std::string failure = "x";
  Book next = close(book, failure);
  EXPECT_EQ(failure, "");

  EXPECT_TRUE(book.is_closed());
  EXPECT_EQ(book.get_lineage().size(), lineage_rows + 1);
  for (const Book* b : {&next}) {
    EXPECT_EQ(b->get_name(), "Firma 2025");
    EXPECT_EQ(b->get_start_date(), Simple_date(2025, 1, 1));
    EXPECT_EQ(b->get_end_date(), Simple_date(2025, 12, 31));
  }
  next = Book();
  book = Book();
  const Book old_again = data.open("Firma 2024");
  EXPECT_TRUE(old_again.is_closed());
  EXPECT_EQ(old_again.get_metadata().value(closed_label), "ja");
  EXPECT_EQ(old_again.get_lineage().size(), lineage_rows + 1);

  const Book next_again = data.open("Firma 2025");
  EXPECT_EQ(next_again.get_daybook(), expected) << "accounts, invoices, result";
  // Compares bytes, which pins the stored format as well: filled fields are quoted, empty ones are
  // bare, and the last line ends with a line feed.
  EXPECT_EQ(testing::read_bytes(next_again.get_folder() / "kassekladde.csv"),
            "\"bilag\";\"dato\";\"tekst\";\"konto\";\"moms\";\"til (debet)\";\"fra (kredit)\";\"modkonto\"\n"
            "\"1\";\"2025-01-01\";\"overført\";\"5000\";;\"10.500,00\";;\n"
            "\"1\";\"2025-01-01\";\"overført\";\"6000\";;;\"10.000,00\";\n"
            "\"1\";\"2025-01-01\";\"overført\";\"6200\";;;\"1.000,00\";\n"
            "\"1\";\"2025-01-01\";\"overført F17\";\"F17\";;\"2.500,00\";;\n"
            "\"1\";\"2025-01-01\";\"overført\";\"6100\";;;\"2.000,00\";\n");
  // The entries wait in the daybook; the journal holds just the line written when the book was
  // created.
  ASSERT_EQ(next_again.get_journal().size(), 1u) << "the opening entries are not posted";
  EXPECT_EQ(next_again.get_journal().entry(0).text, "Regnskab oprettet");
  EXPECT_EQ(next_again.get_layout(), old_again.get_layout());
  EXPECT_EQ(next_again.get_customers().all(), old_again.get_customers().all());
  EXPECT_EQ(next_again.get_company_information(), old_again.get_company_information());
  EXPECT_EQ(next_again.get_debtor_accounting_data(), old_again.get_debtor_accounting_data());
  ASSERT_EQ(next_again.get_invoices().size(), 1u);
  EXPECT_TRUE(next_again.get_invoices().contains(Invoice_number{17}));
  EXPECT_FALSE(next_again.is_closed());
}

// A failure at any file step ends in one of three states: nothing changed,
// both books done, or the new book whole with the old one still open (and the
// failure reported); never a half-made or removed book.
TEST_F(Year_end_close_test, FailureAtEachFileStep) {
  const File_operation kinds[] = {File_operation::open,   File_operation::write, File_operation::close,
                                  File_operation::sync,   File_operation::rename, File_operation::link,
                                  File_operation::remove, File_operation::sync_folder};
  // Each round closes a fresh copy of one stored book.
  {
    // The block destroys the book at once, so no open object holds the folder while the rounds
    // copy it.
    const Book stored = closing();
  }
  int unchanged = 0, both = 0, new_only = 0;
  for (const File_operation kind : kinds) {
    // Has no upper limit, since the number of calls is not known beforehand. If a close made three
    // renames, rounds 1 to 3 would each fail one, and round 4 would meet no fault and leave the
    // loop at its end.
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(operation_name(kind)) + " #" + std::to_string(n));
      test::Stored_books own;
      fs::copy(data.folder.path(), own.folder.path(),
               fs::copy_options::recursive | fs::copy_options::overwrite_existing);
      Book book = own.open("Firma 2024");
      const Lines expected = entries_of(book).lines;
      const std::vector<std::string> names_before = own.files.get_book_names();
      Fault_injecting_file_system faults(file_system());
      bool threw = false;
      std::string failure;
      // Declared outside the inner block so that the new book outlives the faulty file system and
      // is dropped under the normal one.
      Book next;
      {
        Scoped_file_system scope(faults);
        // Armed after the book was opened and its expected entries were read, so the count covers
        // the calls of the close alone.
        faults.fail_call(kind, n);
        try {
          next = close_book(own.files, own.general, own.temporary, book, book.get_result_account(),
                            book.get_carried_result_account(), "Firma 2025", Simple_date(2025, 1, 1),
                            Simple_date(2025, 12, 31), failure);
        } catch (const std::exception&) {
          threw = true;
        }
      }
      const bool closed_in_memory = book.is_closed();
      next = Book();
      book = Book();
      const std::vector<std::string> names_after = own.files.get_book_names();
      const bool closed_on_disk = own.open("Firma 2024").is_closed();
      EXPECT_EQ(closed_in_memory, closed_on_disk);
      if (threw) {
        ++unchanged;
        EXPECT_EQ(names_after, names_before);
        EXPECT_FALSE(closed_on_disk);
        // Counts folders as well as names, because a leftover folder might not be listed as a
        // book.
        std::size_t folder_count = 0;
        for (const auto& entry : fs::directory_iterator(own.folder.path())) folder_count += entry.is_directory();
        EXPECT_EQ(folder_count, 1u) << "no folder of a new book is left";
      } else {
        EXPECT_EQ(names_after, (std::vector<std::string>{"Firma 2024", "Firma 2025"}));
        EXPECT_EQ(own.open("Firma 2025").get_daybook(), expected) << "the new book is whole";
        // The old book is closed exactly when no failure was reported. A fault does not have to
        // end in new_only: a close that gets past it may still count as both.
        EXPECT_EQ(closed_on_disk, failure.empty());
        ++(failure.empty() ? both : new_only);
      }
      if (!faults.failed()) break;
    }
  }
  // Guards against a loop that proves nothing: each of the three outcomes must have come up at
  // least once.
  EXPECT_GT(unchanged, 0);
  EXPECT_GT(both, 0);
  EXPECT_GT(new_only, 0);
}

}  // namespace
}  // namespace sarnik
