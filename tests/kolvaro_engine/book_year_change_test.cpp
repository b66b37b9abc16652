// The next period's name and the two result accounts the year-end close needs.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "book_fixture.hpp"

namespace sarnik {
namespace {

// The name is set directly on an otherwise empty book, so the result depends on the name alone.
TEST(BookYearChange, NextBookName) {
  struct Row {
    const char* name;
    const char* expected;
  };
  // Each year from 1900 to 2099 that stands as a word of its own goes up by one, so both years in
  // "2023-2024" move. A name without any four-digit word gives an empty text, which differs from
  // "1899", where the name comes back unchanged.
  const Row rows[] = {
      {"Regnskab 2023", "Regnskab 2024"},
      {"Regnskab 2023-2024", "Regnskab 2024-2025"},
      {"2023/2024 Firma", "2024/2025 Firma"},
      {"Regnskab 1899", "Regnskab 1899"},  // outside the year range: kept
      {"Regnskab 2099", "Regnskab "},      // no successor: the year vanishes
      {"Regnskab2023", ""},                // touches a letter
      {"Regnskab 2023x", ""},
      {"Regnskab_2023", ""},               // the underscore is a word character
      {"Regnskab 12345", ""},
      {"Mit firma", ""},
      {"Regnskab 2023 og 20231", "Regnskab 2024 og 20231"},
      {"Bøgeskov 2023", "Bøgeskov 2024"},
      {"2000", "2001"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Book book;
    Book_test_access::set_name(book, row.name);
    EXPECT_EQ(book.compose_new_book_name(), row.expected);
  }
}

// Calls one of the two lookups for its error text and drops the account. An empty text means it
// was found; an exception that is not a runtime_error passes through and fails the test.
std::string error_of(const Book& book, bool carried) {
  try {
    if (carried)
      book.get_carried_result_account();
    else
      book.get_result_account();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(BookYearChange, ResultAccounts) {
  struct Row {
    const char* case_name;
    Account_description account;
    bool carried;
    const char* error;  // empty: the account is found
  };
  // The period's result is found by "&pr" or its name and must be a sum_income account; the
  // carried result is found by "&or" or its name and must be a liability. A match of the wrong
  // type gives an error naming the account, not the "findes ikke" text.
  const Row rows[] = {
      {"&pr on a sum income account", test::test_account(1990, "Overskud", Account_type::sum_income, "-", 1000, "&pr"),
       false, ""},
      {"found by name, without shortcut",
       test::test_account(1990, "periodens resultat", Account_type::sum_income, "-", 1000), false, ""},
      {"name in other case", test::test_account(1990, "Periodens Resultat", Account_type::sum_income, "-", 1000),
       false, ""},
      {"&pr on an income account", test::test_account(1990, "Overskud", Account_type::income, "-", 0, "&pr"), false,
       "Fejl i kontoplan: Konto 1990 er ikke en indtægts-sumkonto"},
      {"no result account", test::test_account(1990, "Overskud", Account_type::sum_income, "-", 1000), false,
       "Fejl i kontoplan: Konto med navn \"&pr\" eller \"periodens resultat\" findes ikke"},
      {"&or on a liability", test::test_account(6500, "Egenkapital", Account_type::liability, "-", 0, "&or"), true,
       ""},
      {"årets resultat by name", test::test_account(6500, "Årets resultat", Account_type::liability), true, ""},
      {"&or on an asset", test::test_account(6500, "Egenkapital", Account_type::asset, "-", 0, "&or"), true,
       "Fejl i kontoplan: Konto 6500 er ikke en passivkonto"},
      {"no carried account", test::test_account(6500, "Egenkapital", Account_type::liability), true,
       "Fejl i kontoplan: Konto med navn \"&or\" eller \"årets resultat\" findes ikke"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.case_name);
    Book book;
    test::fill_test_book(book);
    // The row's account joins the chart from fill_test_book. That chart must hold no result
    // account of its own, or the two "findes ikke" rows would find it.
    Book_test_access::layout(book).add_account(row.account);
    EXPECT_EQ(error_of(book, row.carried), row.error);
    // Only rows without an error get here, since the lookup would throw again for the others.
    if (std::string(row.error).empty()) {
      const Account_description found = row.carried ? book.get_carried_result_account() : book.get_result_account();
      EXPECT_EQ(found, row.account);
    }
  }
}

}  // namespace
}  // namespace sarnik
