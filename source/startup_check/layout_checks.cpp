/*
 * Tests the chart of accounts from text to lookup: small charts that the reader must refuse or
 * accept, then one larger chart that is read, written, read again and queried. The small charts
 * are tab-separated texts put together from shared macro lines, and tables pair them with the line
 * number and words expected in the error. Only the chart that has been through the writer reaches
 * the navigation and property checks, so anything lost in writing shows up there as a wrong
 * answer. The key checks that run first have a table of their own and use no chart.
 */
#include "startup_check/layout_checks.hpp"

#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "kolvaro_engine/account_description.hpp"
#include "kolvaro_engine/account_type.hpp"
#include "kolvaro_engine/bounded_int.hpp"
#include "kolvaro_engine/layout.hpp"
#include "kolvaro_engine/layout_file.hpp"
#include "startup_check/bounded_int_checks.hpp"
#include "startup_check/post_report.hpp"

namespace sarnik {

namespace {

using enum Key_probe;

// Bare digits and digits after F hold the same number, 12345, and differ in kind. Rows that probe
// held or text give their expected value in the fifth or sixth column, after a plain false. The
// length limits show too: F1234567 keeps its text, while 123456 and F123456789 are not valid.
constexpr Key_case key_cases[] = {
    {"layout 00a.1", "12345", valid, true},
    {"layout 00a.2", "12345", first_kind, true},
    {"layout 00a.3", "12345", invoice_kind, false},
    {"layout 00a.4", "12345", account_from_held, true},
    {"layout 00a.5", "12345", held, false, 12345},
    {"layout 00a.6", "F12345", valid, true},
    {"layout 00a.7", "F12345", first_kind, false},
    {"layout 00a.8", "F12345", invoice_kind, true},
    {"layout 00a.9", "12345", invoice_from_held, true},
    {"layout 00a.10", "F12345", held, false, 12345},
    {"layout 00a.11", "12345", text, false, 0, "12345"},
    {"layout 00a.12", "F1234567", text, false, 0, "F1234567"},
    {"layout 00a.13", nullptr, valid, false},
    {"layout 00a.14", nullptr, first_kind, true},
    {"layout 00a.15", nullptr, account_from_held, false},
    {"layout 00a.16", nullptr, invoice_from_held, false},
    {"layout 00a.17", "F", valid, false},
    {"layout 00a.18", "F", invoice_part_valid, false},
    {"layout 00a.19", "F", invoice_part_text, false, 0, ""},
    {"layout 00a.20", "123456", valid, false},
    {"layout 00a.21", "F123456789", valid, false},
};

// Macros are used because adjacent string literals join at compile time, which lets each chart be
// a constexpr view. A row has seven columns and therefore six tabs, also when columns are empty;
// dropping a tab would shift the values after it.
#define CHART_HEADER "konto\tnavn\ttype\tgenvej\tmoms\tsumfra\tvis\n"
#define BASE_TEXT_ACCOUNT "5\ttekst\tt\t\t\t\t\n"
#define BASE_INCOME_ACCOUNT "1000\tsalg1\ti\to\tS\t\t\n"
// The sum starts from 10, where these charts have no account; the reader must accept that, as
// chart_4 shows.
#define BASE_SUM_ACCOUNT "1996\tsum omsæt\tsi\t\t\t10\t\n"

// A blank line 2, then account 5 without a name and with a VAT code.
constexpr std::string_view chart_1 = CHART_HEADER "\n5\t\tt\t\tS\t\t\n" BASE_INCOME_ACCOUNT BASE_SUM_ACCOUNT;
// Account 1000 with the type code z.
constexpr std::string_view chart_2 = CHART_HEADER BASE_TEXT_ACCOUNT "1000\tsalg1\tz\to\tS\t\t\n" BASE_SUM_ACCOUNT;
// The text account with a shortcut.
constexpr std::string_view chart_3 = CHART_HEADER "5\ttekst\tt\tg\t\t\t\n" BASE_INCOME_ACCOUNT BASE_SUM_ACCOUNT;
// The sum account with a shortcut.
constexpr std::string_view chart_4 =
    CHART_HEADER BASE_TEXT_ACCOUNT BASE_INCOME_ACCOUNT "1996\tsum omsæt\tsi\tg\t\t10\t\n";
// The text account with a VAT code.
constexpr std::string_view chart_5 = CHART_HEADER "5\ttekst\tt\t\tS\t\t\n" BASE_INCOME_ACCOUNT BASE_SUM_ACCOUNT;
// The sum account with a VAT code.
constexpr std::string_view chart_6 =
    CHART_HEADER BASE_TEXT_ACCOUNT BASE_INCOME_ACCOUNT "1996\tsum omsæt\tsi\t\tS\t10\t\n";
// An asset account, and a liability account, with a VAT code.
constexpr std::string_view chart_7 = CHART_HEADER "56000\tdebitorer\ta\t\tS\t\tx\n";
constexpr std::string_view chart_8 = CHART_HEADER "86000\tsalgsmoms\tp\t\tS\t\t\n";
// The sum account with a blank VAT code and no sum-from, then with sum-from 0.
constexpr std::string_view chart_9 =
    CHART_HEADER BASE_TEXT_ACCOUNT BASE_INCOME_ACCOUNT "1996\tsum omsæt\tsi\t\t \t\t\n";
// A blank sum-from is to be reported as missing, a 0 as invalid, so the two charts expect
// different words.
constexpr std::string_view chart_10 =
    CHART_HEADER BASE_TEXT_ACCOUNT BASE_INCOME_ACCOUNT "1996\tsum omsæt\tsi\t\t \t0\t\n";
// One account of each type code, every one with sum-from 1.
constexpr std::string_view chart_11 = CHART_HEADER
    "5\tk5\tt\t\t\t1\t\n6\tk6\ti\t\t\t1\t\n7\tk7\tu\t\t\t1\t\n8\tk8\ta\t\t\t1\t\n9\tk9\tp\t\t\t1\t\n"
    "10\tk10\tsi\t\t\t1\t\n11\tk11\tsu\t\t\t1\t\n12\tk12\tsa\t\t\t1\t\n13\tk13\tsp\t\t\t1\t\n";
// A sum account whose sum-from lies above its own number.
constexpr std::string_view chart_12 = CHART_HEADER "1996\tsum omsæt\tsi\t\t\t2000\t\n";
// A second account named salg1; one whose shortcut is salg1; one named o.
constexpr std::string_view chart_13 = CHART_HEADER BASE_INCOME_ACCOUNT "1001\tsalg1\ti\tp\tS\t\t\n";
// Names and shortcuts share one set of keys: here the shortcut salg1 clashes with the name of
// account 1000.
constexpr std::string_view chart_14 = CHART_HEADER BASE_INCOME_ACCOUNT "1001\tsalg2\ti\tsalg1\tS\t\t\n";
// The reverse clash: the name o is already the shortcut of account 1000.
constexpr std::string_view chart_15 = CHART_HEADER BASE_INCOME_ACCOUNT "1001\to\ti\tq\tS\t\t\n";

// Twelve accounts of every kind; the text account's name needs quoting when
// written.
constexpr std::string_view main_chart = CHART_HEADER
    "5\ttekst;,æø\tt\t\t\t\t\n"
    "1000\tsalg1\ti\to\tS\t\t\n"
    "1996\tsum omsæt\tsi\t\t\t10\t\n"
    "7400\tsmå\tu\ts\tK\t\t\n"
    "7995\tsum kontor\tsu\t\t\t5700\t\n"
    "56000\tdebitorer\ta\t\t\t\tx\n"
    "58000\tbank\ta\tb\t\t\tx\n"
    "58995\tsum3\tsa\t\t\t54999\t\n"
    "86000\tsalgsmoms\tp\t\t\t\t\n"
    "86200\tkøbsmoms\tp\t\t\t\t\n"
    "86900\tmomsafregning\tp\t\t\t\t\n"
    "99999\tbalancekontrol\tsk\t\t\t1\tx\n";

#undef CHART_HEADER
#undef BASE_TEXT_ACCOUNT
#undef BASE_INCOME_ACCOUNT
#undef BASE_SUM_ACCOUNT

// Errors from the reader pass straight through to the caller, which is what the refusal cases wait
// for.
Layout read_chart(std::string_view text) {
  std::istringstream in{std::string(text)};
  return read_layout(in);
}

// The pattern ties the error to a line as well as a cause, so a refusal at the wrong place fails
// the case.
struct Refused_case {
  std::string_view name;
  std::string_view chart;
  std::string_view pattern;
};

constexpr Refused_case first_refusals[] = {
    {"layout0.1", chart_1, "linie 3.*Kontonavn"},
    {"layout0.2", chart_2, "linie 3.*Ukendt kontotype"},
    {"layout0.3", chart_3, "linie 2.*Genvej"},
};

constexpr Refused_case vat_and_sum_refusals[] = {
    {"layout0.5", chart_5, "linie 2.*Momskode"},         {"layout0.6", chart_6, "linie 4.*Momskode"},
    {"layout0.7", chart_6, "linie 4.*Momskode"},         {"layout0.8", chart_6, "linie 4.*Momskode"},
    {"layout0.9", chart_5, "linie 2.*Momskode"},         {"layout0.10", chart_7, "linie 2.*Momskode"},
    {"layout0.11", chart_8, "linie 2.*Momskode"},        {"layout0.12", chart_9, "linie 4.*manglende sum-fra"},
    {"layout0.13", chart_10, "linie 4.*Ugyldigt.*sum-fra"},
};

// A name clash is reported on the line of the second account, 3, where the key turns up again, and
// not on the line that used it first.
constexpr Refused_case order_and_name_refusals[] = {
    {"layout0.17", chart_12, "linie 2.*Sum-fra er ikke lavere"},
    {"layout0.18", chart_13, "linie 3.*allerede brugt"},
    {"layout0.19", chart_14, "linie 3.*allerede brugt"},
    {"layout0.20", chart_15, "linie 3.*allerede brugt"},
};

void check_refused(const Refused_case& c) {
  expect_exception_matching<std::runtime_error>(
      c.name, [&c] { (void)read_chart(c.chart); }, c.pattern);
}

void reading_and_validation() {
  for (const Refused_case& c : first_refusals) check_refused(c);
  // A shortcut on a sum account is accepted, unlike the one on the text account in chart_3.
  expect_no_exception("layout0.4", [] { (void)read_chart(chart_4); });
  for (const Refused_case& c : vat_and_sum_refusals) check_refused(c);

  // The sum-from column counts on sum accounts only.
  const Layout chart = read_chart(chart_11);
  // Accounts 5 to 9 are text, income, expense, asset and liability accounts. All of them have
  // sum-from 1 in the chart, which must be dropped without an error.
  check_equal("layout0.14a", chart.get(Account_number(5)).sum_from().is_valid(), false);
  check_equal("layout0.14b", chart.get(Account_number(6)).sum_from().is_valid(), false);
  check_equal("layout0.14c", chart.get(Account_number(7)).sum_from().is_valid(), false);
  check_equal("layout0.14d", chart.get(Account_number(8)).sum_from().is_valid(), false);
  check_equal("layout0.14e", chart.get(Account_number(9)).sum_from().is_valid(), false);
  // Accounts 10 to 13 have the sum types si, su, sa and sp, and keep the 1.
  check_equal("layout0.14e", chart.get(Account_number(10)).sum_from(), Account_number(1));
  check_equal("layout0.14f", chart.get(Account_number(11)).sum_from(), Account_number(1));
  check_equal("layout0.14g", chart.get(Account_number(12)).sum_from(), Account_number(1));
  check_equal("layout0.14h", chart.get(Account_number(13)).sum_from(), Account_number(1));

  for (const Refused_case& c : order_and_name_refusals) check_refused(c);
}

// The main chart after a round trip through the chart file format.
Layout written_and_read_back() {
  // The name tekst;,æø has to survive both the writer and the reader; layout2.2 expects it back
  // unchanged.
  const Layout first = read_chart(main_chart);
  std::stringstream file;
  write_layout(file, first);
  file.seekg(0);
  return read_layout(file);
}

bool of_type(const Account_description& account, Account_type type) { return account.type == type; }

// The regular accounts of the chart are 1000, 7400, 56000, 58000, 86000, 86200 and 86900. A number
// that is not valid marks both ends: as a starting point it leads to the first regular account,
// and it comes back when there is no further one.
void navigation_and_lookup(const Layout& chart) {
  check_equal("layout1.1", chart.next_regular_account(Account_number()), Account_number(1000));
  // Account 99999 has a higher number but is a sum account, so it is passed over.
  check_equal("layout1.2", chart.last_regular_account(), Account_number(86900));
  // The sum account 1996 lies in between and is skipped.
  check_equal("layout1.3", chart.next_regular_account(Account_number(1000)), Account_number(7400));
  check_equal("layout1.4", chart.next_regular_account(chart.last_regular_account()), Account_number());
  check_equal("layout1.5", chart.previous_regular_account(chart.first_regular_account()), Account_number());
  check_equal("layout1.6", chart.previous_regular_account(chart.last_regular_account()), Account_number(86200));
  // The key b is the shortcut of bank; both shortcut and name must be found whatever the case of
  // the letters.
  check_equal("layout1.7", chart.get("b").number, Account_number(58000));
  check_equal("layout1.8", chart.get("B").number, Account_number(58000));
  check_equal("layout1.9", chart.get("bAnk").number, Account_number(58000));
  // An unknown key gives a description whose number is not valid, and no exception, so a caller
  // has to test the number.
  check_equal("layout1.10", chart.get("nemo").number.is_valid(), false);
}

// Takes accounts of different kinds and checks both what they are and what they are not. The local
// using enum makes text mean the account type here, hiding the key probe of the same name.
void account_properties(const Layout& chart) {
  using enum Account_type;

  // The key is a string, so an account number is looked up as digits in the same way as a name or
  // shortcut.
  const Account_description text_account = chart.get("5");
  check_equal("layout2.1", text_account.number, Account_number(5));
  check_equal("layout2.2", text_account.name, "tekst;,æø");
  check_equal("layout2.3", of_type(text_account, text), true);
  // The questions are joined with ||, so a single wrong yes fails the case, but the joined result
  // does not tell which one it was.
  check_equal("layout2.4",
              text_account.is_sum_account() || text_account.is_debit_type() || of_type(text_account, income) ||
                  of_type(text_account, expense) || text_account.is_operating_account() ||
                  of_type(text_account, asset) || of_type(text_account, liability) ||
                  text_account.is_regular_account(),
              false);

  const Account_description sales = chart.get("1000");
  check_equal("layout3.1", sales.number, Account_number(1000));
  check_equal("layout3.2", sales.name, "salg1");
  check_equal("layout3.3", of_type(sales, income), true);
  check_equal("layout3.3", sales.is_operating_account(), true);
  check_equal("layout3.4", sales.is_regular_account(), true);
  check_equal("layout3.5",
              of_type(sales, text) || sales.is_sum_account() || sales.is_debit_type() || of_type(sales, expense) ||
                  of_type(sales, asset) || of_type(sales, liability),
              false);

  // A sum over income has a type of its own, sum_income; it counts neither as income nor as an
  // operating or regular account.
  const Account_description sales_sum = chart.get("1996");
  check_equal("layout4.1", sales_sum.number, Account_number(1996));
  check_equal("layout4.2", sales_sum.name, "sum omsæt");
  check_equal("layout4.3", sales_sum.is_sum_account(), true);
  check_equal("layout4.4", of_type(sales_sum, sum_income), true);
  check_equal("layout4.5", sales_sum.is_operating_account(), false);
  check_equal("layout4.6", sales_sum.is_regular_account(), false);
  check_equal("layout4.7",
              of_type(sales_sum, income) || of_type(sales_sum, text) || sales_sum.is_debit_type() ||
                  of_type(sales_sum, expense) || of_type(sales_sum, asset) || of_type(sales_sum, liability),
              false);

  const Account_description small = chart.get("7400");
  check_equal("layout5.1", small.number, Account_number(7400));
  check_equal("layout5.2", small.name, "små");
  check_equal("layout5.3", of_type(small, expense), true);
  check_equal("layout5.5", small.is_operating_account(), true);
  check_equal("layout5.6", small.is_regular_account(), true);
  // Expense accounts are of debit type, while the income account above is an operating account
  // without being one.
  check_equal("layout5.7", small.is_debit_type(), true);
  check_equal("layout5.8",
              of_type(small, income) || small.is_sum_account() || of_type(small, text) || of_type(small, asset) ||
                  of_type(small, liability),
              false);

  // Assets and liabilities are both status accounts; of the two, only the asset is of debit type.
  const Account_description debtors = chart.get("56000");
  check_equal("layout6.1", debtors.number, Account_number(56000));
  check_equal("layout6.2", debtors.name, "debitorer");
  check_equal("layout6.3", of_type(debtors, asset), true);
  check_equal("layout6.5", debtors.is_status_account(), true);
  check_equal("layout6.6", debtors.is_regular_account(), true);
  check_equal("layout6.7", debtors.is_debit_type(), true);
  check_equal("layout6.8",
              of_type(debtors, income) || of_type(debtors, expense) || debtors.is_sum_account() ||
                  of_type(debtors, text) || of_type(debtors, liability),
              false);
  // Comes from the x in the vis column. Account 86000 leaves that column blank and must give false
  // in layout 7.8.
  check_equal("layout 6.9", debtors.show_balance_in_daybook, true);

  const Account_description output_vat = chart.get("86000");
  check_equal("layout7.1", output_vat.number, Account_number(86000));
  check_equal("layout7.2", output_vat.name, "salgsmoms");
  check_equal("layout7.3", of_type(output_vat, liability), true);
  check_equal("layout7.5", output_vat.is_status_account(), true);
  check_equal("layout7.6", output_vat.is_regular_account(), true);
  check_equal("layout7.7",
              of_type(output_vat, income) || of_type(output_vat, expense) || output_vat.is_sum_account() ||
                  of_type(output_vat, text) || of_type(output_vat, asset) || output_vat.is_debit_type(),
              false);
  check_equal("layout 7.8", output_vat.show_balance_in_daybook, false);

  // This account has the type code sk, which the small charts do not use; it must count as a sum
  // account as well.
  check_equal("layout 100", chart.get("99999").is_sum_account(), true);
}

}  // namespace

// The reader's rules are tested before the main chart is read, and that chart is then passed on as
// const, so the two last groups query the same unchanged accounts.
void post_test_layout() {
  check_account_or_invoice_keys(key_cases);
  reading_and_validation();
  const Layout chart = written_and_read_back();
  navigation_and_lookup(chart);
  account_properties(chart);
}

}  // namespace sarnik
