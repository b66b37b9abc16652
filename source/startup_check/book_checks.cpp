/*
 * Exercises one bookkeeping book in a scratch setting at start-up: its opening state, write
 * protection, dates, name, posting, chart of accounts and customers. The groups share that book
 * and the setting's temporary settings, and each starts from what the one before left behind. The
 * date changes of the first group, for instance, must come before the posting, since a posted line
 * restricts them. Most cases pair an operation that must be refused, recognised by part of its
 * Danish message, with a nearby one that must succeed.
 */
#include "startup_check/book_checks.hpp"

#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/simple_date.hpp"
#include "foundation/uuid.hpp"
#include "kolvaro_engine/account_description.hpp"
#include "kolvaro_engine/account_type.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/bounded_int.hpp"
#include "kolvaro_engine/customers.hpp"
#include "kolvaro_engine/layout.hpp"
#include "kolvaro_engine/layout_file.hpp"
#include "kolvaro_engine/transaction_or_invoice_number.hpp"
#include "startup_check/post_report.hpp"
#include "startup_check/scratch_book.hpp"

namespace sarnik {

namespace {

const std::string first_name = "verdensfirmaet 2024";
const std::string second_name = "Vorbiks verdensfirma 2024-2025";
const std::string next_year_name = "Vorbiks verdensfirma 2025-2026";

// Ties a refusal to its message as well as its type, so that an operation refused for some other
// reason does not pass for the expected one.
template <class Operation>
bool refused(std::string_view name, Operation&& operation, std::string_view pattern) {
  return expect_exception_matching<std::runtime_error>(name, std::forward<Operation>(operation), pattern);
}

// The account a text names: by name or shortcut, else by the text read as a
// number; a description with an invalid number when the chart lacks it.
Account_description find_account(const Book& book, std::string_view text) {
  const Layout& chart = book.get_layout();
  Account_number number = chart.number_by_name(text);
  // Reached only when no name or shortcut fits. "86000" can thus be found by its number, while a
  // shortcut that has been removed ends as a description whose number is invalid.
  if (!number.is_valid()) number = Account_number(text);
  return chart.get(number);
}

// An expense account with VAT code K, as the add-account cases make them.
Account_description expense_account(int number, std::string name, std::vector<std::string> shortcuts) {
  // The empty Account_number takes the place of sum_from and false that of
  // show_balance_in_daybook, the same order as in the helpers below.
  return validate_account_description(Account_number(number), std::move(name), Account_type::expense,
                                      std::move(shortcuts), "K", Account_number(), false, ERST_account_number());
}

// `account` with one field replaced, and without an ERST number.
Account_description with_name(const Account_description& account, std::string name) {
  // The result goes through validation again and `account` itself stays untouched, so a caller can
  // keep it as a snapshot and return to its values later.
  return validate_account_description(account.number, std::move(name), account.type, account.shortcuts,
                                      account.vat_code, account.sum_from(), account.show_balance_in_daybook,
                                      ERST_account_number());
}
Account_description with_type(const Account_description& account, Account_type type) {
  return validate_account_description(account.number, account.name, type, account.shortcuts, account.vat_code,
                                      account.sum_from(), account.show_balance_in_daybook, ERST_account_number());
}
Account_description with_shortcuts(const Account_description& account, std::vector<std::string> shortcuts) {
  return validate_account_description(account.number, account.name, account.type, std::move(shortcuts),
                                      account.vat_code, account.sum_from(), account.show_balance_in_daybook,
                                      ERST_account_number());
}

bool has_type(const Book& book, int number, Account_type type) {
  return book.get_layout().get(Account_number(number)).type == type;
}

// Looks at the whole chart, not one account, so a warning about any account makes it false.
bool no_chart_warnings(const Book& book) { return layout_warnings(book.get_layout()).empty(); }

// Draws a new uuid on each call. A check that adds a customer and then updates it must therefore
// keep the one object instead of calling this twice.
Customer new_customer(std::string shortcut, std::string name) {
  Customer customer;
  customer.internal_uuid = new_uuid_string();
  customer.shortcut = std::move(shortcut);
  customer.name = std::move(name);
  return customer;
}

void check_states_dates_and_name(Book& book) {
  check_equal("book0.3", !book.is_valid(), false);
  check_equal("book0.4", book.is_valid(), true);
  check_equal("book0.5", book.is_closed(), false);
  check_equal("book0.6", book.is_read_only(), false);
  book.set_read_only(true);
  check_equal("book0.7", book.is_read_only(), true);
  refused("book.0.8", [&] { book.change_dates(Simple_date("1.1.24"), Simple_date("1.5.25")); }, "skrivebeskyttet");
  refused("book.0.9", [&] { book.rename(second_name); }, "skrivebeskyttet");
  // The refused rename must also have left the old name in place.
  check_equal("book.0.10", book.get_name(), first_name);
  refused("book.0.11", [&] { book.delete_account(Account_number(1002)); }, "skrivebeskyttet");
  // From here the same three operations, with the same arguments, are expected to pass, which
  // shows that the write protection alone held them back.
  book.set_read_only(false);

  expect_no_exception("book.0.12", [&] { book.change_dates(Simple_date("1.1.24"), Simple_date("1.5.25")); });
  check_equal("book.0.13", book.get_start_date(), Simple_date("1.1.24"));
  check_equal("book.0.14", book.get_end_date(), Simple_date("1.5.25"));
  check_equal("book.0.15", book.get_debtor_accounting_data().used, false);
  check_equal("book.0.16", !book.get_post_close_entries().empty(), false);
  expect_no_exception("book.0.17", [&] { book.rename(second_name); });
  check_equal("book.0.18", book.get_name(), second_name);
  // Depends on the rename just above: from a name ending in 2024-2025 the proposal must move both
  // years on by one, to 2025-2026.
  check_equal("book.0.19", book.compose_new_book_name(), next_year_name);
  expect_no_exception("book.0.20 (part FL140)", [&] { book.delete_account(Account_number(1002)); });
}

// Posting one line, and what the posting forbids afterwards.
void check_posting(Book& book, Temporary_settings& flags) {
  // The date 1.4.24 decides the date cases below: it lies within 1.1.24 to 1.5.25, the period set
  // by the previous group.
  const std::vector<Daybook_entry> lines = {{"1", "1.4.24", "t1a", "o", "S", "", "10000", "b"}};
  bool posted = false;
  std::set<Transaction_or_invoice_number> moved_keys;
  const auto commit = [&] {
    book.commit_daybook_and_vouchers(lines, book.get_daybook_vouchers(), posted, moved_keys);
  };
  // `flags` refers to the scratch setting's own record, so this reset and the permission for old
  // vouchers stay in force for the account checks that follow.
  flags = Temporary_settings{};
  flags.allow_old_vouchers = true;
  book.set_read_only(true);
  refused("book1.1", commit, "skrivebeskyttet");
  book.set_read_only(false);
  // The rest of this group presumes a posted line, so a failed posting ends it here rather than
  // causing a string of follow-up failures. The later groups still run.
  if (!expect_no_exception("book1.1", commit)) return;

  // Moving the start by one day is refused even though 1.4.24 would still lie inside the period.
  // The next case keeps the start but ends on 1.3.24, which would leave the posting outside.
  refused("book.1.2", [&] { book.change_dates(Simple_date("2.1.24"), Simple_date("31.12.24")); },
          "Startdato for regnskabet kan ikke ændres");
  refused("book.1.3", [&] { book.change_dates(Simple_date("1.1.24"), Simple_date("1.3.24")); },
          "der findes posteringer");
  // The end may still move from 1.5.25 back to 31.12.24, as the start is unchanged and the posting
  // stays inside.
  expect_no_exception("book.1.4", [&] { book.change_dates(Simple_date("1.1.24"), Simple_date("31.12.24")); });
  check_equal("book.1.5", book.get_start_date(), Simple_date("1.1.24"));
  check_equal("book.1.6", book.get_end_date(), Simple_date("31.12.24"));
  refused("book.1.7 (part FL140)", [&] { book.delete_account(Account_number(1000)); }, "kan ikke slettes");
}

void check_accounts(Book& book, Temporary_settings& flags) {
  const Account_description small = expense_account(7400, "små", {"s"});
  book.set_read_only(true);
  // The same call is refused twice with different messages: write protection is reported first,
  // and only a writable book gets as far as saying that the account exists.
  refused("book.2.1", [&] { book.add_account(small); }, "skrivebeskyttet");
  book.set_read_only(false);
  refused("book.2.1", [&] { book.add_account(small); }, "findes allerede");
  // Number 7401 is free in these cases, so only names collide: first the name, then the shortcut
  // "s", then "S", which shows that case does not set two shortcuts apart.
  refused("book.2.3", [&] { book.add_account(expense_account(7401, "små", {"s"})); },
          "Navnet \"små\" er allerede brugt");
  refused("book.2.4", [&] { book.add_account(expense_account(7401, "små2", {"s"})); },
          "Navnet \"s\" er allerede brugt");
  refused("book.2.5", [&] { book.add_account(expense_account(7401, "små2", {"S"})); },
          "Navnet \"S\" er allerede brugt");
  expect_no_exception("book.2.6", [&] { book.add_account(expense_account(7401, "små2", {"s2"})); });

  // A copy from before the updates. Each update below is built from it, so each also returns the
  // other fields to these values.
  const Account_description a = find_account(book, "små2");
  check_equal("book.2.7", a.number, Account_number(7401));
  refused("book.2.8", [&] { book.update_account(with_name(a, "små")); }, "Navnet \"små\" er allerede brugt");
  refused("book.2.9", [&] { book.update_account(with_type(a, Account_type::income)); }, "kan ikke ændres");
  // The next update is the one just refused, with only this flag changed. It stays on, so the type
  // changes of account 86000 run under it too.
  flags.allow_account_type_change = true;
  expect_no_exception("book.2.9a", [&] { book.update_account(with_type(a, Account_type::income)); });
  check_equal("book.2.9.b", has_type(book, 7401, Account_type::income), true);
  expect_no_exception("book.2.9c", [&] { book.update_account(with_type(a, Account_type::expense)); });
  check_equal("book.2.9.c", has_type(book, 7401, Account_type::expense), true);
  check_equal("book.2.9.d", no_chart_warnings(book), true);

  // Here a type change is accepted yet makes the chart produce warnings, so a warning is not a
  // refusal. `b` still holds the former type, and writing that back must clear them.
  const Account_description b = find_account(book, "86000");
  expect_no_exception("book.2.9e", [&] { book.update_account(with_type(b, Account_type::expense)); });
  check_equal("book.2.9.f", no_chart_warnings(book), false);
  expect_no_exception("book.2.9.g", [&] { book.update_account(with_type(b, b.type)); });
  check_equal("book.2.9.h", no_chart_warnings(book), true);

  // The new list replaces the old shortcuts instead of adding to them: "s2" must then find no
  // account, and "lillebitte" must lead to 7401.
  expect_no_exception("book.2.10", [&] { book.update_account(with_shortcuts(a, {"lillebitte"})); });
  check_equal("book.2.11", find_account(book, "s2").number.is_valid(), false);
  check_equal("book.2.12", find_account(book, "lillebitte").number, Account_number(7401));
}

void check_customers(Book& book) {
  expect_no_exception("book 3.1", [&] { book.add_customer(new_customer("gv", "navnet")); });
  expect_no_exception("book 3.2", [&] {
    Customer customer = new_customer("genvej", "a vorbik a/s");
    book.add_customer(customer);
    // Changed on the object already added, so the update carries the same internal_uuid and
    // shortcut with a new name.
    customer.name = "nyt navn";
    book.update_customer(customer);
  });
  expect_no_exception("book 3.3", [&] {
    Customer customer = new_customer("J", "Tonnik Tonniksen a/s");
    book.add_customer(customer);
    customer.phone = "12345678";
    book.update_customer(customer);
  });
}

}  // namespace

void post_test_book(const std::string& program_path) {
  // Declared before the book, so it is destroyed after it; the book lives its whole life inside
  // this setting.
  Post_scratch_setting setting(program_path, post_book_chart_text);
  check_equal("book0.1", !Book().is_valid(), true);
  check_equal("book0.2", Book().is_valid(), false);
  Book book = setting.create_book(first_name);
  check_states_dates_and_name(book);
  check_posting(book, setting.temporary_settings);
  check_accounts(book, setting.temporary_settings);
  check_customers(book);
}

}  // namespace sarnik
