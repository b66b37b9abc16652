#pragma once
// The chart of accounts of a book: every account by number, and an index of
// the names and shortcuts of every account that is not a text account, so
// that a user's text finds its account without regard to case or blanks.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kolvaro_engine/account_description.hpp"
#include "kolvaro_engine/account_or_invoice_number.hpp"
#include "kolvaro_engine/bounded_int.hpp"

namespace sarnik {

class Layout {
 public:
  using Accounts = std::map<Account_number, Account_description>;
  using const_iterator = Accounts::const_iterator;

  // An empty chart.
  Layout() = default;

  // Position of the account, or end() when the chart lacks it.
  const_iterator find(Account_number number) const { return account_descriptions.find(number); }
  const_iterator begin() const { return account_descriptions.begin(); }
  const_iterator end() const { return account_descriptions.end(); }
  std::size_t size() const { return account_descriptions.size(); }
  bool empty() const { return account_descriptions.empty(); }

  // A copy of the account's description; the empty description for an
  // invalid number, an invoice key or an account the chart lacks.
  Account_description get(Account_number number) const;
  Account_description get(const Account_or_invoice_number& key) const;
  // The account a user's text means (number_of).
  Account_description get(std::string_view text) const;

  // The account number a user's text means: digits alone (blanks around
  // ignored) that are the number of an account of the chart mean that
  // account, whatever any name or shortcut says; else the account whose name
  // or shortcut the text is; else the text read as an account number (which
  // the chart may lack; invalid when the text holds none).
  Account_number number_of(std::string_view text) const;

  // What a user's text means: with invoices allowed, "F"/"f" and a digit is an
  // invoice key; otherwise the account key of what get(text) finds (its number
  // invalid when nothing matched).
  Account_or_invoice_number lookup(std::string_view text, bool invoices_allowed) const;

  // The number the text's key maps to in the name index, else invalid.
  Account_number number_by_name(std::string_view text) const;

  // Navigation among the regular accounts (types i, o, a, p); each gives an
  // invalid number when there is no such account.
  Account_number next_regular_account(Account_number number) const;
  Account_number previous_regular_account(Account_number number) const;
  Account_number first_regular_account() const;
  Account_number last_regular_account() const;
  // The highest account number of any type below the given one, else invalid.
  Account_number previous_account_number(Account_number number) const;

  // Nothing for empty text; std::runtime_error
  // "Navnet \"<text>\" er allerede brugt til konto <n>" when the text's key is
  // in the index.
  void check_name_free(std::string_view text) const;
  // Checks the name is free and maps its key to the number. std::runtime_error
  // "Intern fejl: ugyldigt kontonummer" for an invalid number. A text whose
  // key is empty is not indexed.
  void add_name(std::string_view text, Account_number number);
  // Removes the text's key from the index when present.
  void erase_name(std::string_view text);

  // Adds a new account and returns the stored description. Precondition:
  // the description is valid. std::runtime_error
  // "Konto <n> findes allerede i kontoplanen", or the "Navnet ..." error of a
  // name or shortcut already used (by another account or twice by this one).
  // A refused call leaves the chart as it was.
  const Account_description& add_account(const Account_description& new_account);

  // Replaces an existing account (preconditions: valid, and present). Refuses
  // like add_account, with the account's own present keys counting as taken
  // for a changed name. A change to Tekst drops the account's keys from the
  // index; a change from Tekst indexes the new name and shortcuts. A refused
  // call leaves the chart as it was.
  void update_account(const Account_description& updated_account);

  // Removes the account and, unless it is a text account, its keys. A number
  // the chart lacks removes nothing.
  void erase_account(Account_number number);

  // Refuses a name or shortcut made of digits alone that is the number of
  // another account of the chart: typed, those digits mean that account, so
  // the name would lead elsewhere. std::runtime_error naming both accounts.
  // The whole chart is judged; with `accounts`, only their names and
  // shortcuts and, when `their_numbers`, the names that are their numbers, so
  // a chart stored before the rule can still change elsewhere (add_account,
  // update_account and erase_account do not judge: reading a stored chart
  // must not refuse it).
  void check_no_name_is_a_number() const;
  void check_no_name_is_a_number(const std::vector<Account_number>& accounts, bool their_numbers) const;

  friend bool operator==(const Layout&, const Layout&) = default;

  Accounts account_descriptions;
  std::map<std::string, Account_number> name_to_account;

 private:
  // Refuses a name or shortcut of `account` whose key another of its own
  // texts already has.
  static void check_own_keys_distinct(const Account_description& account);
};

}  // namespace sarnik
