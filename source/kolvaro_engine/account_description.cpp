/*
 * Builds an account and enforces the account rules in one constructor, which the single-shortcut
 * constructor and validate_account_description both go through. The members are filled first and
 * the rules then read them, so a broken rule throws before an object exists. The display functions
 * only read the finished account. The public members can be changed afterwards without the rules
 * running again.
 */
#include "kolvaro_engine/account_description.hpp"

#include <stdexcept>

#include "foundation/utf_convert.hpp"

namespace sarnik {

Account_description::Account_description(Account_number number_, std::string name_,
                                         Account_type type_,
                                         std::vector<std::string> shortcuts_,
                                         std::string vat_code_, Account_number sum_from,
                                         bool show_balance, ERST_account_number erst_number)
    : number(number_),
      name(std::move(name_)),
      type(type_),
      vat_code(std::move(vat_code_)),
      show_balance_in_daybook(show_balance && is_regular_type(type_)),
      sum_from_(sum_from),
      erst_number_(erst_number) {
  // An empty shortcut would index the empty key and make every blank text
  // name this account.
  for (std::string& s : shortcuts_) {
    // The trimmed result only decides whether to keep the shortcut; what is stored is s itself.
    if (!utf_convert::trim(s).empty()) shortcuts.push_back(std::move(s));
  }
  if (!number.is_valid()) throw std::runtime_error("Ugyldigt kontonummer");
  // This must read the member, since the parameter name_ was moved from in the initialiser list.
  if (name.empty()) throw std::runtime_error("Kontonavn mangler");
  // Runs after the filtering above, so a Tekst account given nothing but blank shortcuts is
  // accepted.
  if (!shortcuts.empty() && is_text_type(type))
    throw std::runtime_error("Genvej kan ikke angives for Tekst konti");
  if (sum_from_.is_valid() && !is_sum_type(type))
    throw std::runtime_error("Sum-fra kan kun angives for sumkonti");
  // Together with the check before it, this makes a valid sum-from and a sum type imply each
  // other, so the last check concerns sum accounts only.
  if (!sum_from_.is_valid() && is_sum_type(type))
    throw std::runtime_error("Sumkonto mangler sum-fra kontonummer");
  // Strictly below: sum account 1999 may sum from 1000, but not from 1999 or 2000.
  if (sum_from_.is_valid() && !(sum_from_ < number))
    throw std::runtime_error("Sum-fra er ikke lavere end kontonummeret for Sumkontoen");
}

// The text becomes one shortcut as it stands: "a;b" is a single shortcut, not two.
Account_description::Account_description(Account_number number_, std::string name_,
                                         Account_type type_, const std::string& shortcut,
                                         std::string vat_code_, Account_number sum_from,
                                         bool show_balance, ERST_account_number erst_number)
    : Account_description(number_, std::move(name_), type_,
                          shortcut.empty() ? std::vector<std::string>{}
                                           : std::vector<std::string>{shortcut},
                          std::move(vat_code_), sum_from, show_balance, erst_number) {}

std::string Account_description::display_text() const {
  // The empty description has no name either, so without this return it would show as a stray
  // separator.
  if (!number.is_valid()) return {};
  return number.to_string() + ", " + name;
}

std::string Account_description::shortcuts_text() const {
  std::string result;
  for (std::size_t i = 0; i < shortcuts.size(); ++i) {
    // The separator goes before every shortcut but the first, so "a" and "b" give "a;b" with
    // nothing trailing.
    if (i > 0) result += ';';
    result += shortcuts[i];
  }
  return result;
}

Account_description validate_account_description(Account_number number, std::string name,
                                                 Account_type type,
                                                 std::vector<std::string> shortcuts,
                                                 std::string vat_code, Account_number sum_from,
                                                 bool show_balance_in_daybook,
                                                 ERST_account_number erst_number) {
  return Account_description(number, std::move(name), type, std::move(shortcuts),
                             std::move(vat_code), sum_from, show_balance_in_daybook, erst_number);
}

Account_number parse_account_number(std::string_view text) {
  Account_number number{std::string(text)};
  if (!number.is_valid())
    throw std::runtime_error("\"" + std::string(text) + "\" er ikke et gyldigt kontonummer");
  return number;
}

}  // namespace sarnik
