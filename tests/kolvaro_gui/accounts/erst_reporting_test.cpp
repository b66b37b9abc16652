/*
 * Feeds account balances into an ERST_mapping, turns it into records and checks the figures, texts
 * and file made from them. Balances enter either one at a time through add_account_balance or from
 * a whole book through add_book_balances, which returns the faults as text. get_account_records
 * then rounds the totals and adds the rounding account, and its result is what the report text,
 * the overview rows and the file writer take. The mappings are built on the program's one ERST
 * chart, so that must be loaded first.
 */
#include "kolvaro_gui/gui_test_kit.hpp"
// The ERST report without a display: rounding to whole kroner with the
// rounding account taking the difference, the faults of every account
// collected at once, the report file of the balance example and of a book
// without lines, the proposed file name, and a report file that cannot be
// written.
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/fault_injection.hpp"
#include "foundation/file_system.hpp"
#include "kolvaro_engine/stored_book_fixture.hpp"
#include "kolvaro_gui/accounts/balance_test_support.hpp"
#include "kolvaro_gui/accounts/erst_reporting.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using namespace balance_test;

class Erst_reporting_test : public ::testing::Test {
 protected:
  void SetUp() override { load_installation_erst_chart(); }
};

// The ERST account "Øreafrunding/kassedifferencer", which appears in the records even when no
// account reports under it.
const ERST_account_number rounding{1740};

// The rounded figures in whole kroner by ERST number.
std::map<int, std::int64_t> rounded_kroner(const ERST_records& records) {
  // Dividing by 100 loses nothing for a figure already in whole kroner: -100100 hundredths gives
  // -1001.
  std::map<int, std::int64_t> result;
  for (const auto& [number, record] : records) result[static_cast<int>(number.value())] = record.rounded.hundredths() / 100;
  return result;
}

TEST_F(Erst_reporting_test, TotalsRoundToWholeKronerAwayFromZero) {
  struct Case {
    std::int64_t hundredths;
    std::int64_t kroner;
  } cases[] = {{123450, 1235}, {123449, 1234}, {-123450, -1235}, {-123449, -1234}, {-50, -1}, {49, 0}, {0, 0}};
  // Halves go away from zero on both sides: 1.234,50 gives 1235 and -0,50 gives -1, while 0,49
  // gives 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hundredths);
    ERST_mapping mapping(program_erst_chart);
    mapping.add_account_balance(account(1100, "Salg", Account_type::income, 1010), Money::from_hundredths(c.hundredths));
    const ERST_records records = get_account_records(mapping);
    // A single balance has no counterpart here, so 1740 takes the whole rounded figure with the
    // sign turned, not just the øre lost: 1235 is met by -1235. A balance of zero still gets its
    // record.
    EXPECT_EQ(rounded_kroner(records), (std::map<int, std::int64_t>{{1010, c.kroner}, {1740, -c.kroner}}));
    // The exact total is kept beside the rounded one; the overview shows both.
    EXPECT_EQ(records.at(ERST_account_number{1010}).total, Money::from_hundredths(c.hundredths));
  }
}

TEST_F(Erst_reporting_test, RoundingAccountTakesTheDifferenceOfRounding) {
  ERST_mapping mapping(program_erst_chart);
  // The exact balances add up to zero, 10,50 + 10,50 - 21,00, but the rounded ones to 11 + 11 - 21
  // = 1. Account 1740 therefore gets -1.
  mapping.add_account_balance(account(1100, "Salg", Account_type::income, 1010), Money("10,50"));
  mapping.add_account_balance(account(1110, "Salg EU", Account_type::income, 1030), Money("10,50"));
  mapping.add_account_balance(account(1120, "Salg ydelser EU", Account_type::income, 1040), Money("-21,00"));
  const ERST_records records = get_account_records(mapping);
  EXPECT_EQ(rounded_kroner(records),
            (std::map<int, std::int64_t>{{1010, 11}, {1030, 11}, {1040, -21}, {1740, -1}}));
  const ERST_account_record& record = records.at(rounding);
  EXPECT_EQ(record.erst_account.text, "Øreafrunding/kassedifferencer");
  // An invalid total differs from a total of zero, and it is why the overview leaves that cell
  // empty.
  EXPECT_FALSE(record.total.is_valid()) << "no account reports under it";
  EXPECT_TRUE(record.rounded.is_valid());

  // Accounts of one ERST account add up before rounding; one reporting
  // under the rounding account itself keeps its own figure in the sum.
  ERST_mapping shared(program_erst_chart);
  // 0,30 + 0,30 = 0,60 rounds to 1, whereas rounding each balance first would give 0. The 1,20
  // under 1740 rounds to 1 by itself, yet the account ends at -1 so that the figures again sum to
  // zero.
  shared.add_account_balance(account(1100, "Salg", Account_type::income, 1010), Money("0,30"));
  shared.add_account_balance(account(1200, "Salg 2", Account_type::income, 1010), Money("0,30"));
  shared.add_account_balance(account(1300, "Kassedifference", Account_type::expense, 1740), Money("1,20"));
  const ERST_records both = get_account_records(shared);
  EXPECT_EQ(rounded_kroner(both), (std::map<int, std::int64_t>{{1010, 1}, {1740, -1}}));
  EXPECT_EQ(both.at(ERST_account_number{1010}).accounts.size(), 2u);
  EXPECT_EQ(both.at(ERST_account_number{1010}).total, Money("0,60"));
}

// Gives the accounts different faults and compares the whole text, so the wording, the order by
// account number and the line break after each fault are all fixed here.
TEST_F(Erst_reporting_test, EveryFaultyAccountWithLinesIsNamedAtOnce) {
  Book book;
  Book_test_access::set_name(book, "Fejl");
  Book_test_access::set_dates(book, Simple_date(2024, 1, 1), Simple_date(2024, 12, 31));
  Layout& chart = Book_test_access::layout(book);
  using T = Account_type;
  chart.add_account(account(1100, "Salg", T::income));             // no ERST number
  chart.add_account(account(1200, "Salg 2", T::income, 9999));     // not in the chart
  chart.add_account(account(1300, "Salg 3", T::income, 1000));     // a heading
  chart.add_account(account(1400, "Salg 4", T::income, 5820));     // a balance line
  chart.add_account(account(1500, "Ubrugt", T::income, 1000));     // faulty but without lines
  chart.add_account(account(5600, "Bank", T::asset, 7510));        // a liability line
  chart.add_account(account(5700, "Kasse", T::asset, 5820));       // right
  chart.add_account(account(6910, "Moms", T::liability, 5820));    // an asset line
  chart.add_account(account(6920, "Gæld", T::liability, 7000));    // PASSIVER itself
  // The lines add up to zero as post() requires: -400 for the four income accounts, 500 for the
  // assets and -100 for the liabilities, in hundredths.
  post(book, "1", Simple_date(2024, 3, 1),
       {{"1100", -100}, {"1200", -100}, {"1300", -100}, {"1400", -100}, {"5600", 300}, {"5700", 200}, {"6910", -50},
        {"6920", -50}});
  // The only voucher with a line on 1500, dated after the end of the period. Account 1500 has the
  // same fault as 1300 and would be named too if this line counted.
  post(book, "2", Simple_date(2025, 1, 2), {{"1500", -100}, {"5700", 100}});  // after the period
  ERST_mapping mapping(program_erst_chart);
  // A heading is reported as a heading whatever the account's type: 6920 is a liability under the
  // liabilities' own heading, and still the message is about 'Overskrift'.
  EXPECT_EQ(add_book_balances(book, Simple_date(2024, 1, 1), Simple_date(2024, 12, 31), mapping),
            "Konto 1100: ingen ERST-konto angivet\n"
            "Konto 1200 henviser til ERST-konto 9999, der ikke findes i ERST_kontoplanen\n"
            "Konto 1300 henviser til ERST-konto 1000, der er markeret som 'Overskrift'\n"
            "Konto 1400 henviser til ERST-konto 5820, der ikke er en driftkonto.\n"
            "Konto 5600 henviser til ERST-konto 7510, der ikke er en aktivkonto.\n"
            "Konto 6910 henviser til ERST-konto 5820, der ikke er en passivkonto.\n"
            "Konto 6920 henviser til ERST-konto 7000, der er markeret som 'Overskrift'\n");
  ASSERT_EQ(mapping.records().size(), 1u) << "the right account is still added";
  // The 200 hundredths of voucher 1 on account 5700. The 100 from 2025 would make it 3,00.
  EXPECT_EQ(mapping.records().begin()->second.total, Money("2,00"));
}

TEST_F(Erst_reporting_test, ReportFileOfTheExampleAndOfABookWithoutLines) {
  const Book book = example_book();
  ERST_mapping mapping(program_erst_chart);
  // The period starts on April 1, yet the sales of March 1 are in the expected report as -1001.
  // Lines before the start date count towards the balances, and bank is 1.250,63 - 400,40 =
  // 850,23.
  EXPECT_EQ(add_book_balances(book, Simple_date(2024, 4, 1), Simple_date(2024, 12, 31), mapping), "");
  EXPECT_EQ(erst_report_text(get_account_records(mapping)),
            "KONTONUMMER_20230131;KONTONAVN_20230131;VAERDI_20230131\n"
            "1010;Salg af varer og ydelser med moms;-1001\n"
            "1210;Varekøb med moms;400\n"
            "1740;Øreafrunding/kassedifferencer;1\n"
            "5820;Bankindeståender;850\n"
            "7510;Salgsmoms;-250\n");
  // The first two rows show the order within a group: the book's account with its balance, then
  // the ERST account with the total and the rounded figure.
  EXPECT_EQ(erst_overview_rows(get_account_records(mapping)).front(),
            (std::vector<std::string>{"", "", "1100", "Salg", "-1.000,50", ""}));
  EXPECT_EQ(erst_overview_rows(get_account_records(mapping))[1],
            (std::vector<std::string>{"1010", "Salg af varer og ydelser med moms", "", "", "-1.000,50", "-1001"}));

  // Has the accounts but no lines. Accounts without lines add no records, so the report is the
  // heading line and 1740 with 0.
  Book empty;
  fill_example_chart(empty);
  ERST_mapping nothing(program_erst_chart);
  EXPECT_EQ(add_book_balances(empty, Simple_date(2024, 1, 1), Simple_date(2024, 12, 31), nothing), "");
  const ERST_records records = get_account_records(nothing);
  EXPECT_EQ(erst_report_text(records),
            "KONTONUMMER_20230131;KONTONAVN_20230131;VAERDI_20230131\n"
            "1740;Øreafrunding/kassedifferencer;0\n");
  EXPECT_EQ(erst_overview_rows(records),
            (std::vector<std::vector<std::string>>{{"1740", "Øreafrunding/kassedifferencer", "", "", "", "0"}}));
}

TEST_F(Erst_reporting_test, ProposedNameAndExtension) {
  EXPECT_EQ(proposed_report_file_name(Simple_date_time(2024, 1, 31, 14, 25, 30), "Min bog"),
            "20240131T142530 - Min bog - indberetning");
  // The characters / : " and * are dropped and not replaced, while the space stays. Hour, minute
  // and second are padded to two digits.
  EXPECT_EQ(proposed_report_file_name(Simple_date_time(2024, 12, 1, 8, 5, 0), "Bog/2024: \"A*\""),
            "20241201T080500 - Bog2024 A - indberetning");
  // The comparison is case-sensitive and looks at the end of the name, so "a.CSV" and "a.csv.txt"
  // both fail.
  for (const auto& [path, fits] : std::vector<std::pair<const char*, bool>>{
           {"/tmp/a.csv", true}, {"/tmp/a.CSV", false}, {"/tmp/x.txt", false}, {"/tmp/a", false}, {"/tmp/a.csv.txt", false}})
    EXPECT_EQ(has_report_extension(path), fits) << path;
}

TEST_F(Erst_reporting_test, AFileThatCannotBeWrittenLeavesTheOlderOne) {
  testing::Temp_folder folder;
  const fs::path path = folder / "indberetning.csv";
  testing::write_bytes(path, "ældre fil\n");
  ERST_mapping mapping(program_erst_chart);
  add_book_balances(example_book(), Simple_date(2024, 1, 1), Simple_date(2024, 12, 31), mapping);
  const ERST_records records = get_account_records(mapping);
  // The writer must keep its promise whichever file operation fails, including the rename and the
  // sync of the folder. A new kind of operation in the writer belongs in this list.
  const File_operation kinds[] = {File_operation::open, File_operation::write, File_operation::close,
                                  File_operation::sync, File_operation::rename, File_operation::sync_folder};
  for (const File_operation kind : kinds) {
    SCOPED_TRACE(operation_name(kind));
    Fault_injecting_file_system faults;
    // Declared outside the inner block so the message survives it. The block ends the scope before
    // the file and folder are looked at.
    std::string error;
    {
      Scoped_file_system scope(faults);
      faults.fail_call(kind, 1);
      error = test::error_of([&] { write_erst_report_file(path, records); });
    }
    // This text stands for a call that threw nothing, so the check also proves that the writer
    // does use this kind of operation.
    EXPECT_NE(error, "(no error)");
    EXPECT_EQ(testing::read_bytes(path), "ældre fil\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator{}), 1) << "no half file";
  }
  // The same path and records without a fault: the write succeeds and replaces the older file, so
  // the failures above were due to the injected faults.
  write_erst_report_file(path, records);
  EXPECT_EQ(testing::read_bytes(path), erst_report_text(records));
}

}  // namespace
}  // namespace sarnik
