// The chart of accounts: account rules, the name index under Danish
// lower-casing and trimming, lookups and navigation.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kolvaro_engine/layout.hpp"

namespace sarnik {
namespace {

// Exercises the chart of accounts from the bottom up: reading and classifying account types, the
// rules checked when one account is built, then whole charts with adding, updating, erasing,
// lookup and navigation. Accounts are plain values that the chart takes in, and it keeps a
// separate index from lower-cased, trimmed names and shortcuts to account numbers. Refusals are
// exceptions whose Danish text is compared in full, while broken preconditions end the process.
// Tests on the shared fixture start from the same small chart, and table-driven changes are made
// on a copy of it so that rows cannot affect each other.
Account_number number(int n) { return Account_number{n}; }

// A sum_from of 0 stands for "none" and becomes an invalid Account_number, so this helper cannot
// express a sum account that starts at 0. The constructor checks its rules and throws, so callers
// that use the helper outside error_of must pass an account that is legal in itself.
Account_description account(int n, const std::string& name, Account_type type,
                            std::vector<std::string> shortcuts = {}, int sum_from = 0) {
  return Account_description(number(n), name, type, std::move(shortcuts), "",
                             sum_from == 0 ? Account_number{} : number(sum_from), false,
                             ERST_account_number{});
}

// Turns an exception into its text so that refusals and successes can be compared in the same way.
// The text "(no error)" marks success; tables that write "" for success have to translate it
// before comparing. Exceptions not derived from std::exception pass through.
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(AccountType, CodesNamesAndReading) {
  struct Row {
    const char* text;
    // No value means that the text must be refused, and then only the error column counts.
    std::optional<Account_type> type;
    const char* error;
  };
  const Row rows[] = {
      {"i", Account_type::income, ""},
      {"O", Account_type::expense, ""},
      {" u\t", Account_type::expense, ""},
      {"a", Account_type::asset, ""},
      {"p", Account_type::liability, ""},
      {"si", Account_type::sum_income, ""},
      {" SU ", Account_type::sum_expenses, ""},
      {"so", Account_type::sum_expenses, ""},
      {"sa", Account_type::sum_assets, ""},
      {"sp", Account_type::sum_liabilities, ""},
      {"Sk", Account_type::sum_check, ""},
      {"t", Account_type::text, ""},
      {" X ", std::nullopt, "Ukendt kontotype \"x\""},
      {"", std::nullopt, "Ukendt kontotype \"\""},
      {"Æ", std::nullopt, "Ukendt kontotype \"æ\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    if (row.type) {
      EXPECT_EQ(parse_account_type(row.text), *row.type);
    } else {
      // The message quotes the text after trimming and lower-casing, not as typed: " X " is
      // reported as "x" and "Æ" as "æ".
      EXPECT_EQ(error_of([&] { parse_account_type(row.text); }), row.error);
    }
  }
  // With false the table gives the short code, with true the display name. Both "o" and "u" are
  // read as expense, but expense is written back only as "o".
  EXPECT_EQ(account_type_table(Account_type::expense, false), "o");
  EXPECT_EQ(account_type_table(Account_type::sum_check, true), "Sumkontrol");
  // Values outside the enumeration fall back to the text entry in both forms, so a caller still
  // gets something printable.
  EXPECT_EQ(account_type_table(static_cast<Account_type>(42), false), "t");
  EXPECT_EQ(account_type_table(static_cast<Account_type>(-1), true), "Tekst");
}

TEST(AccountType, Classes) {
  // regular, operating, status, sum, debit
  struct Row {
    Account_type type;
    bool regular, operating, status, sum, debit;
  };
  // The rows keep one pattern: a type is regular exactly when it is operating or status, and no
  // type is both. Sum types are in none of those three classes, and text is in no class at all.
  // The debit side of each sum type follows the accounts it adds up, and the check sum counts as
  // debit.
  const Row rows[] = {
      {Account_type::income, true, true, false, false, false},
      {Account_type::expense, true, true, false, false, true},
      {Account_type::asset, true, false, true, false, true},
      {Account_type::liability, true, false, true, false, false},
      {Account_type::sum_income, false, false, false, true, false},
      {Account_type::sum_expenses, false, false, false, true, true},
      {Account_type::sum_assets, false, false, false, true, true},
      {Account_type::sum_liabilities, false, false, false, true, false},
      {Account_type::sum_check, false, false, false, true, true},
      {Account_type::text, false, false, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(account_type_table(row.type, true));
    EXPECT_EQ(is_regular_type(row.type), row.regular);
    EXPECT_EQ(is_operating_type(row.type), row.operating);
    EXPECT_EQ(is_status_type(row.type), row.status);
    EXPECT_EQ(is_sum_type(row.type), row.sum);
    EXPECT_EQ(is_debit_type(row.type), row.debit);
  }
}

TEST(AccountDescription, RulesInTheirOrder) {
  struct Row {
    const char* name;
    int number;
    const char* account_name;
    Account_type type;
    std::vector<std::string> shortcuts;
    int sum_from;
    const char* error;
  };
  // Several rows break more than one rule at once, which is what fixes the order of the checks.
  // The first has no number, no name, a shortcut on a text account and a sum-from on a non-sum
  // account, yet only the number is reported. Swapping two checks in the constructor would change
  // the message for such input.
  const Row rows[] = {
      {"invalid number wins over every other fault", 0, "", Account_type::text, {"x"}, 5,
       "Ugyldigt kontonummer"},
      {"empty name before shortcut rule", 10, "", Account_type::text, {"x"}, 0,
       "Kontonavn mangler"},
      {"shortcut on Tekst before sum-from rule", 10, "Overskrift", Account_type::text, {"x"}, 5,
       "Genvej kan ikke angives for Tekst konti"},
      {"sum-from on a regular account", 10, "Kasse", Account_type::asset, {}, 5,
       "Sum-fra kan kun angives for sumkonti"},
      {"sum account without sum-from", 10, "I alt", Account_type::sum_income, {}, 0,
       "Sumkonto mangler sum-fra kontonummer"},
      {"sum-from equal to the number", 10, "I alt", Account_type::sum_check, {}, 10,
       "Sum-fra er ikke lavere end kontonummeret for Sumkontoen"},
      {"sum-from above the number", 10, "I alt", Account_type::sum_check, {}, 11,
       "Sum-fra er ikke lavere end kontonummeret for Sumkontoen"},
      {"a name of blanks is not empty", 10, "  ", Account_type::asset, {}, 0, ""},
      {"good sum account", 10, "I alt", Account_type::sum_assets, {}, 1, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string error = error_of([&] {
      // The constructor is called directly because 0 must become an invalid number here, which the
      // account helper does not do for its number argument. It runs inside the lambda since the
      // constructor itself is what throws.
      Account_description(row.number == 0 ? Account_number{} : number(row.number),
                          row.account_name, row.type, row.shortcuts, "",
                          row.sum_from == 0 ? Account_number{} : number(row.sum_from), false,
                          ERST_account_number{});
    });
    // An empty expected error means success, which error_of spells "(no error)".
    EXPECT_EQ(error, *row.error ? row.error : "(no error)");
  }
}

TEST(AccountDescription, ShowBalanceOnlyForRegularAccountsAndTexts) {
  for (Account_type type : {Account_type::income, Account_type::liability}) {
    // An empty std::string in the shortcut position selects the constructor that takes all
    // shortcuts as one text instead of a vector. The flag is passed as true in each case of this
    // test, so a false result further down means that the constructor cleared it.
    Account_description a(number(10), "Bank", type, std::string{}, "", {}, true, {});
    EXPECT_TRUE(a.show_balance_in_daybook);
  }
  Account_description sum(number(10), "Sum", Account_type::sum_income, std::string{}, "",
                          number(1), true, {});
  // For sum and text accounts the request to show a balance is dropped silently instead of being
  // refused with an exception.
  EXPECT_FALSE(sum.show_balance_in_daybook);
  Account_description text(number(10), "Tekst", Account_type::text, std::string{}, "", {}, true,
                           {});
  EXPECT_FALSE(text.show_balance_in_daybook);
  EXPECT_TRUE(text.shortcuts.empty()) << "an empty shortcut text is no shortcut";

  const Account_description bank = account(5000, "Bank", Account_type::asset, {"b", "bk"});
  EXPECT_EQ(bank.display_text(), "5000, Bank");
  // Shortcuts are joined by semicolons in the order given, without sorting.
  EXPECT_EQ(bank.shortcuts_text(), "b;bk");
  // A default-built description is the "nothing found" value of the chart lookups: invalid, of
  // type text and with an empty display text, without a stray comma.
  EXPECT_EQ(Account_description{}.display_text(), "");
  EXPECT_EQ(Account_description{}.type, Account_type::text);
  EXPECT_FALSE(Account_description{}.is_valid());
}

TEST(AccountDescription, ParseAccountNumber) {
  // Leading blanks are skipped and reading stops at the first character that is no digit, so "
  // 42abc" gives 42.
  EXPECT_EQ(parse_account_number(" 42abc").to_string(), "42");
  EXPECT_EQ(parse_account_number("99999").to_string(), "99999");
  // The valid range is 1 to 99999, so 0 and 100000 fall just outside it. Unlike the account type
  // message, this one quotes the input exactly as given.
  for (const char* text : {"", "0", "100000", "abc", "-5"}) {
    EXPECT_EQ(error_of([&] { parse_account_number(text); }),
              "\"" + std::string(text) + "\" er ikke et gyldigt kontonummer");
  }
}

// Gives each test a fresh chart of six accounts, so a test may change it freely. Text accounts
// stand first and last and a sum account lies between the regular ones, so navigation has
// something to skip at both ends and in the middle.
class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chart.add_account(account(10, "Overskrift", Account_type::text));
    chart.add_account(account(1000, "Salg", Account_type::income, {"s"}));
    // Mixed-case Danish letters in name and shortcuts: a lower-casing that handled ASCII alone
    // would miss "ærgrelser" and "øv" in the later lookups.
    chart.add_account(account(2000, "Ærgrelser", Account_type::expense, {"Øv", "ØV2"}));
    chart.add_account(account(3000, "Omsætning i alt", Account_type::sum_income, {}, 1000));
    // The shortcut "10" is also the number of the first account. Adding accepts this; the lookup
    // order and check_no_name_is_a_number deal with the clash, and several tests rely on it.
    chart.add_account(account(5000, "Bank", Account_type::asset, {"10"}));
    chart.add_account(account(9000, "Slut", Account_type::text));
  }
  Layout chart;
};

TEST_F(LayoutTest, NamesAndShortcutsAreUniqueUnderDanishLowerCasingAndTrimming) {
  struct Row {
    const char* name;
    Account_description candidate;
    const char* error;
  };
  // The message names the account that holds the key, which can be the candidate itself: with name
  // "Moms" and shortcut "MOMS" both become "moms", so account 4000 is reported as clashing with
  // 4000. The quoted text is the one typed, blanks and tab included.
  const Row rows[] = {
      {"name in capitals", account(4000, "SALG", Account_type::income),
       "Navnet \"SALG\" er allerede brugt til konto 1000"},
      {"Danish letters in other case",
       account(4000, "ÆRGRELSER", Account_type::income),
       "Navnet \"ÆRGRELSER\" er allerede brugt til konto 2000"},
      {"blanks and tab around the name", account(4000, " \tsalg  ", Account_type::income),
       "Navnet \" \tsalg  \" er allerede brugt til konto 1000"},
      {"a shortcut equal to another account's name",
       account(4000, "Ny", Account_type::income, {"bank"}),
       "Navnet \"bank\" er allerede brugt til konto 5000"},
      {"a name equal to another account's shortcut", account(4000, "øv", Account_type::income),
       "Navnet \"øv\" er allerede brugt til konto 2000"},
      {"own shortcut equal to own name", account(4000, "Moms", Account_type::income, {"MOMS"}),
       "Navnet \"MOMS\" er allerede brugt til konto 4000"},
      {"two equal own shortcuts", account(4000, "Moms", Account_type::income, {"m", " M"}),
       "Navnet \" M\" er allerede brugt til konto 4000"},
      {"a taken number", account(1000, "Andet", Account_type::income),
       "Konto 1000 findes allerede i kontoplanen"},
      {"a Tekst account needs no unique name", account(4000, "SALG", Account_type::text), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row adds to its own copy; otherwise the account 4000 added by an accepted row would
    // disturb the others.
    Layout copy = chart;
    std::string error = error_of([&] { copy.add_account(row.candidate); });
    EXPECT_EQ(error, *row.error ? row.error : "(no error)");
    if (*row.error) {
      // Some rows are refused only at a shortcut, after the name itself was found free, so a
      // partly finished add must leave no trace in the chart.
      EXPECT_EQ(copy, chart) << "a refused add changes nothing";
    }
  }
  // After a refused add the same name can be used in a corrected one.
  Layout copy = chart;
  // The refusal comes from the shortcut, not from the name. Had the key "moms" stayed in the
  // index, the corrected add on the next line would be refused as a clash with 4000 itself.
  EXPECT_ANY_THROW(copy.add_account(account(4000, "Moms", Account_type::income, {"MOMS"})));
  copy.add_account(account(4000, "Moms", Account_type::income, {"mo"}));
  EXPECT_EQ(copy.get("MOMS").number.to_string(), "4000");
}

TEST_F(LayoutTest, Lookups) {
  struct Row {
    const char* text;
    const char* number;
  };
  // An empty number column means that no account was found. "4711" is a well-formed number, but
  // the chart has no such account, so it gives an invalid description rather than an error.
  const Row rows[] = {
      {"", ""},
      {"intet", ""},
      {"4711", ""},
      {"1000", "1000"},
      {" SALG\t", "1000"},
      {"ærgrelser", "2000"},
      {"øV2", "2000"},
      {"10", "10"},  // the account number wins over a shortcut spelt the same
      {"Overskrift", ""},  // text accounts are not in the index
      {"3000", "3000"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(chart.get(std::string_view(row.text)).number.to_string(), row.number);
  }
  EXPECT_EQ(chart.get(number(10)).name, "Overskrift");
  // An invoice number can be passed where an account or an invoice is accepted, but it leads to no
  // account.
  EXPECT_EQ(chart.get(Account_or_invoice_number{std::string("F12")}).is_valid(), false);
  EXPECT_EQ(chart.get(number(4711)).type, Account_type::text);
  // number_by_name asks the index alone: "S" finds the shortcut "s", while "1000" is nobody's name
  // there and stays unfound although account 1000 exists.
  EXPECT_EQ(chart.number_by_name("S").to_string(), "1000");
  EXPECT_FALSE(chart.number_by_name("1000").is_valid());
}

// Typed digits that are an account's number mean that account, even where a
// chart stored before names of digits were refused names another account so;
// digits that are no account's number still find a name or shortcut.
TEST_F(LayoutTest, NumbersComeBeforeNamesAndShortcuts) {
  Layout stored;
  stored.add_account(account(1100, "Kasse", Account_type::asset));
  stored.add_account(account(3000, "Salg", Account_type::income));
  // Adding does not refuse names of digits, which lets the test build such a chart. The name
  // "1100" and the shortcut "3000" are numbers of other accounts, "4711" is no account's number,
  // and " 0042 " is trimmed but keeps its zeros as a key.
  stored.add_account(account(3070, "1100", Account_type::expense, {"3000", "4711", " 0042 "}));
  struct Row {
    const char* text;
    const char* number;
  };
  // "01100" is account 1100 despite the leading zero. "0042" matches the shortcut of 3070 letter
  // for letter, while "42" matches neither an account nor a key and is returned as the plain
  // number 42.
  const Row rows[] = {
      {"1100", "1100"},   {" 1100\t", "1100"}, {"01100", "1100"}, {"3000", "3000"},
      {"4711", "3070"},   {"0042", "3070"},     {"42", "42"},      {"Kasse", "1100"},
      {"1100 x", "1100"},  // not digits alone: no name, so read as a number
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(stored.number_of(row.text).to_string(), row.number);
    // lookup has to agree with get, not with number_of: number_of may return a number that no
    // account in the chart has, such as 42.
    EXPECT_EQ(stored.lookup(row.text, true).to_string(), stored.get(std::string_view(row.text)).number.to_string());
  }
  EXPECT_EQ(stored.get(std::string_view("1100")).name, "Kasse");
  EXPECT_EQ(stored.lookup("1100", false).to_string(), "1100");

  // Judged, the chart is refused for the first such name, naming both
  // accounts; judged for other accounts alone it passes.
  const std::string rule = ".\nEt navn eller en genvej af cifre alene må ikke være en anden kontos nummer:\n"
                           "indtastet betyder cifrene altid kontoen med det nummer.";
  // Account 3070 breaks the rule twice, with its name and with a shortcut. The name is judged
  // first, and the message says "navnet" or "genvejen" accordingly.
  EXPECT_EQ(error_of([&] { stored.check_no_name_is_a_number(); }),
            "Konto 3070 kan ikke have navnet \"1100\", som er nummeret på konto 1100, Kasse" + rule);
  // The list limits the check to certain accounts. With false only the names and shortcuts of the
  // listed accounts are judged, and account 3000 has none made of digits.
  EXPECT_EQ(error_of([&] { stored.check_no_name_is_a_number({number(3000)}, false); }), "(no error)");
  // With true, names elsewhere in the chart that equal a listed account's number count as well.
  // The shortcut "3000" on account 3070 is therefore reported, but its name "1100" is not, because
  // account 1100 is not listed.
  EXPECT_EQ(error_of([&] { stored.check_no_name_is_a_number({number(3000)}, true); }),
            "Konto 3070 kan ikke have genvejen \"3000\", som er nummeret på konto 3000, Salg" + rule);
  Layout renamed = stored;
  renamed.update_account(account(3070, "Varekøb", Account_type::expense, {"3000"}));
  // After the rename the shortcut "3000" is the only clash left. It is found with false because
  // 3070, which carries it, is the listed account.
  EXPECT_EQ(error_of([&] { renamed.check_no_name_is_a_number({number(3070)}, false); }),
            "Konto 3070 kan ikke have genvejen \"3000\", som er nummeret på konto 3000, Salg" + rule);
  // Digits alone are not forbidden: neither 4711 nor 42 is an account here, so both shortcuts
  // pass.
  renamed.update_account(account(3070, "Varekøb", Account_type::expense, {"4711", "0042"}));
  EXPECT_EQ(error_of([&] { renamed.check_no_name_is_a_number(); }), "(no error)");
  // A text account's number counts too: its digits mean it.
  EXPECT_EQ(error_of([&] { chart.check_no_name_is_a_number(); }),
            "Konto 5000 kan ikke have genvejen \"10\", som er nummeret på konto 10, Overskrift" + rule);
}

TEST_F(LayoutTest, LookupWithAndWithoutInvoices) {
  chart.add_account(account(6000, "Fordringer", Account_type::asset, {"F12"}));
  // When invoices are allowed, a text shaped like an invoice number is taken as one even though
  // account 6000 has the same shortcut. With invoices off, the same letters reach the index and
  // find 6000.
  const Account_or_invoice_number invoice = chart.lookup("F12", true);
  EXPECT_FALSE(invoice.is_account());
  EXPECT_EQ(invoice.to_string(), "F12");
  const Account_or_invoice_number by_shortcut = chart.lookup("f12", false);
  EXPECT_TRUE(by_shortcut.is_account());
  EXPECT_EQ(by_shortcut.to_string(), "6000");
  // A miss comes back as an empty account number, not as an invoice, so is_account alone does not
  // tell that something was found; the number must be checked too.
  const Account_or_invoice_number nothing = chart.lookup("F13", false);
  EXPECT_TRUE(nothing.is_account());
  EXPECT_EQ(nothing.to_string(), "");
  EXPECT_EQ(chart.lookup("Bank", true).to_string(), "5000");
}

TEST_F(LayoutTest, Navigation) {
  struct Row {
    const char* name;
    Account_number result;
    const char* expected;
  };
  // The argument need not be an existing account: 4711 lies between 3000 and 5000, and going back
  // from it passes the sum account 3000 and stops at 2000. An invalid number sorts before all
  // accounts, so the next one after it is the first regular account. Running off either end gives
  // an invalid number.
  const Row rows[] = {
      {"first regular", chart.first_regular_account(), "1000"},
      {"last regular", chart.last_regular_account(), "5000"},
      {"next after 1000 skips nothing", chart.next_regular_account(number(1000)), "2000"},
      {"next after 2000 skips the sum", chart.next_regular_account(number(2000)), "5000"},
      {"next after the last", chart.next_regular_account(number(5000)), ""},
      {"next after an invalid number", chart.next_regular_account(Account_number{}), "1000"},
      {"previous before 5000 skips the sum", chart.previous_regular_account(number(5000)), "2000"},
      {"previous before the first", chart.previous_regular_account(number(1000)), ""},
      {"previous of a number between", chart.previous_regular_account(number(4711)), "2000"},
      {"previous account number of any type", chart.previous_account_number(number(5000)),
       "3000"},
      {"previous account number of the first", chart.previous_account_number(number(10)), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.result.to_string(), row.expected);
  }
  // With no regular account at all, each of the four searches passes through the chart without a
  // hit and must stop at its end. The sum-from 1 is accepted although no account 1 exists.
  Layout only_sums;
  only_sums.add_account(account(10, "Tekst", Account_type::text));
  only_sums.add_account(account(20, "Sum", Account_type::sum_check, {}, 1));
  EXPECT_FALSE(only_sums.first_regular_account().is_valid());
  EXPECT_FALSE(only_sums.last_regular_account().is_valid());
  EXPECT_FALSE(only_sums.next_regular_account(number(1)).is_valid());
  EXPECT_FALSE(only_sums.previous_regular_account(number(99999)).is_valid());
}

TEST_F(LayoutTest, UpdateAccount) {
  struct Row {
    const char* name;
    Account_description updated;
    const char* error;
  };
  // Names and shortcuts are treated differently. A name that differs from the old one only in case
  // counts as new and clashes with the account's own key, so "Salg" to "SALG" is refused. A
  // shortcut that the account already had may change case, and the old name may become a shortcut
  // once a new name replaces it.
  const Row rows[] = {
      {"same name and shortcuts", account(1000, "Salg", Account_type::income, {"s"}), ""},
      {"rename to the same name in capitals",
       account(1000, "SALG", Account_type::income, {"s"}),
       "Navnet \"SALG\" er allerede brugt til konto 1000"},
      {"rename to its own shortcut", account(1000, "S", Account_type::income, {"s"}),
       "Navnet \"S\" er allerede brugt til konto 1000"},
      {"a new shortcut that it already had",
       account(1000, "Salg", Account_type::income, {"S"}), ""},
      {"a shortcut another account has",
       account(1000, "Salg", Account_type::income, {"s", "Bank"}),
       "Navnet \"Bank\" er allerede brugt til konto 5000"},
      {"a new name that another account has",
       account(1000, "ærgrelser", Account_type::income, {"s"}),
       "Navnet \"ærgrelser\" er allerede brugt til konto 2000"},
      {"shortcut equal to the new name", account(1000, "Varer", Account_type::income, {"VARER"}),
       "Navnet \"VARER\" er allerede brugt til konto 1000"},
      {"the old name becomes a shortcut",
       account(1000, "Varesalg", Account_type::income, {"salg"}), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Layout copy = chart;
    std::string error = error_of([&] { copy.update_account(row.updated); });
    EXPECT_EQ(error, *row.error ? row.error : "(no error)");
    if (*row.error) {
      EXPECT_EQ(copy, chart) << "a refused update changes nothing";
    } else {
      EXPECT_EQ(copy.get(number(1000)), row.updated);
      // Beyond the stored description, each key of the updated account must lead back to it,
      // including the old name "salg" now used as a shortcut.
      EXPECT_EQ(copy.get(row.updated.name).number.to_string(), "1000");
      for (const std::string& s : row.updated.shortcuts)
        EXPECT_EQ(copy.get(s).number.to_string(), "1000") << s;
    }
  }
  // A renamed account's old keys are free again.
  chart.update_account(account(1000, "Varesalg", Account_type::income, {"vs"}));
  // Both keys must be gone from the index, or the add of account 1100 with the same name and
  // shortcut below would throw and fail the test.
  EXPECT_FALSE(chart.number_by_name("salg").is_valid());
  EXPECT_FALSE(chart.number_by_name("s").is_valid());
  chart.add_account(account(1100, "Salg", Account_type::income, {"s"}));
}

TEST_F(LayoutTest, TypeChangeToAndFromTekstKeepsTheIndexRight) {
  // To Tekst: the account's keys leave the index, so others may use them.
  chart.update_account(account(2000, "Ærgrelser", Account_type::text));
  EXPECT_FALSE(chart.number_by_name("ærgrelser").is_valid());
  EXPECT_FALSE(chart.number_by_name("øv").is_valid());
  // Account 2000 still carries the same name as a text account. Taking the key for 2100 is what
  // makes the change back to expense below a clash.
  chart.add_account(account(2100, "Ærgrelser", Account_type::expense, {"øv"}));
  EXPECT_EQ(chart.get("ØV").number.to_string(), "2100");

  // From Tekst: the old name is checked like a new one ...
  Layout before = chart;
  EXPECT_EQ(error_of([&] { chart.update_account(account(2000, "Ærgrelser", Account_type::expense)); }),
            "Navnet \"Ærgrelser\" er allerede brugt til konto 2100");
  EXPECT_EQ(chart, before);
  // ... and indexed when free, with its shortcuts.
  chart.update_account(account(10, "Overskrift", Account_type::asset, {"ov"}));
  EXPECT_EQ(chart.get("overskrift").number.to_string(), "10");
  EXPECT_EQ(chart.get("OV").number.to_string(), "10");

  // Removing works after both changes: nothing stale is left behind.
  chart.erase_account(number(10));
  // Account 2000 is now a text account that shares its name with 2100. Erasing it must not remove
  // the key "ærgrelser", which belongs to 2100 by now; the lookup two lines down would show it.
  chart.erase_account(number(2000));
  EXPECT_FALSE(chart.number_by_name("overskrift").is_valid());
  EXPECT_EQ(chart.get("ærgrelser").number.to_string(), "2100");
  for (const auto& [key, owner] : chart.name_to_account)
    EXPECT_NE(chart.find(owner), chart.end()) << key << " points to a removed account";
}

TEST_F(LayoutTest, EraseAccount) {
  chart.erase_account(number(5000));
  EXPECT_FALSE(chart.get("bank").is_valid());
  EXPECT_EQ(chart.get("10").name, "Overskrift") << "the shortcut 10 is gone: the number decides";
  chart.erase_account(number(9000));
  // Erasing a number that is not in the chart does nothing, so the size falls from six to four for
  // 5000 and 9000 alone.
  chart.erase_account(number(4711));
  EXPECT_EQ(chart.size(), 4u);
  chart.add_account(account(5001, "Bank", Account_type::asset, {"10"}));
}

TEST(LayoutIndex, AddNameAndCheckNameFree) {
  Layout chart;
  EXPECT_EQ(error_of([&] { chart.add_name("x", Account_number{}); }),
            "Intern fejl: ugyldigt kontonummer");
  // The index functions work without the chart holding the account: account 1 is never added, yet
  // its name is registered. Callers must keep index and accounts in step themselves.
  chart.add_name("Kasse", number(1));
  // An empty name is free; a throw here would fail the test.
  chart.check_name_free("");
  EXPECT_EQ(error_of([&] { chart.check_name_free(" KASSE"); }),
            "Navnet \" KASSE\" er allerede brugt til konto 1");
  // Erasing normalises the text as adding does, so "kasse " with a trailing blank frees the key
  // entered as "Kasse".
  chart.erase_name("kasse ");
  chart.check_name_free("Kasse");
}

TEST(LayoutDeathTest, AddAndUpdatePreconditions) {
  Layout chart;
  // EXPECT_DEATH runs the statement in a child process and matches its error output as a regular
  // expression, hence the escaped brackets.
  EXPECT_DEATH(chart.add_account(Account_description{}), "new_account.is_valid\\(\\)");
  // Updating an account that is not in the chart is a caller's mistake and ends the process,
  // whereas erasing one is ignored.
  EXPECT_DEATH(chart.update_account(account(5, "x", Account_type::asset)),
               "old != account_descriptions.end\\(\\)");
}

}  // namespace
}  // namespace sarnik
