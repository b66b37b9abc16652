/*
 * Checks the grouping of voucher numbers twice: first as a plain function from a sorted set to
 * first-and-last pairs, then through a panel built on a posted journal. The second test uses the
 * same eight numbers as the first case, so the table and the printout must show the same four
 * series.
 */
#include "kolvaro_gui/gui_test_kit.hpp"
// The overview of used voucher numbers: series of consecutive numbers of one
// kind, the view built from a journal, its print headings and its printout.
#include <string>
#include <vector>

#include "kolvaro_gui/accounts/balance_test_support.hpp"
#include "kolvaro_gui/accounts/transaction_number_series.hpp"
#include "kolvaro_gui/accounts/transaction_numbers_panel.hpp"

namespace sarnik {
namespace {

using namespace balance_test;

// Builds the set that number_series takes. Being a set, it sorts the numbers and drops duplicates,
// so the order of the texts does not matter.
std::set<Transaction_or_invoice_number> numbers(std::initializer_list<const char*> texts) {
  std::set<Transaction_or_invoice_number> result;
  for (const char* text : texts) result.insert(Transaction_or_invoice_number(text));
  return result;
}

// A series is a first and a last number, so 1, 2, 3 gives {1, 3} and a lone 9 gives {9, 9}. A
// change of kind ends a series even where the digits run on, as from 7 to F8.
TEST(Number_series_test, ConsecutiveNumbersOfOneKindFormASeries) {
  struct Case {
    const char* label;
    std::set<Transaction_or_invoice_number> numbers;
    std::vector<Number_series> series;
  } cases[] = {
      {"gaps end series", numbers({"1", "2", "3", "5", "6", "9", "F1", "F2"}),
       {{"1", "3"}, {"5", "6"}, {"9", "9"}, {"F1", "F2"}}},
      {"one number", numbers({"4"}), {{"4", "4"}}},
      {"vouchers never run on into invoices", numbers({"7", "F8"}), {{"7", "7"}, {"F8", "F8"}}},
      {"nor from the last voucher to the first invoice", numbers({"99999999", "F1"}),
       {{"99999999", "99999999"}, {"F1", "F1"}}},
      {"no numbers", numbers({}), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(number_series(c.numbers), c.series) << c.label;
}

class Transaction_numbers_panel_test : public gui_test::Gui_test {};

TEST_F(Transaction_numbers_panel_test, ShowsTheJournalsSeriesAndPrintsThem) {
  Book book;
  fill_example_chart(book);
  // Each post writes two lines under one voucher number, yet the number must count once in the
  // series.
  for (const char* voucher : {"1", "2", "3", "5", "6", "9", "F1", "F2"})
    post(book, voucher, Simple_date(2024, 3, 1), {{"5600", 100}, {"1100", -100}});
  Transaction_numbers_panel* panel = nullptr;
  auto window = window_around([&] { panel = new Transaction_numbers_panel(book); });
  gui_test::show_and_draw(*window);
  Transaction_numbers_table& table = *panel->table();
  // The third column is expected to be empty in every row.
  EXPECT_EQ(table_texts(table), (std::vector<std::vector<std::string>>{
                                    {"1", "3", ""}, {"5", "6", ""}, {"9", "9", ""}, {"F1", "F2", ""}}));
  EXPECT_EQ(table.print_headings, (std::vector<std::string>{"Oversigt over anvendte bilagsnumre", "Min bog"}));
  EXPECT_EQ(table.x(), panel->x());
  EXPECT_EQ(table.w(), panel->w()) << "the table fills the view";
  EXPECT_EQ(table.h(), panel->h());

  const std::string printed = printed_text([&] { panel->print(); });
  // The last part is one string with line breaks, so it checks that headings and rows follow each
  // other directly and in order.
  for (const char* part : {"Oversigt over anvendte bilagsnumre", "Min bog", " fra til\n nummer nummer\n 1 3\n 5 6\n 9 9\n F1 F2\n"})
    EXPECT_NE(printed.find(part), std::string::npos) << part << " in:\n" << printed;
}

}  // namespace
}  // namespace sarnik
