#pragma once
// One account of a chart of accounts.
#include <string>
#include <string_view>
#include <vector>

#include "kolvaro_engine/account_type.hpp"
#include "kolvaro_engine/bounded_int.hpp"

namespace sarnik {

class Account_description {
 public:
  // The empty description: invalid number, empty name, type Tekst, nothing
  // else. Lookups that find nothing return it.
  Account_description() = default;

  // An account from its members, checked by the account rules in this order
  // (std::runtime_error with the text shown, nothing made):
  //   invalid number                      "Ugyldigt kontonummer"
  //   empty name                          "Kontonavn mangler"
  //   a shortcut on a Tekst account       "Genvej kan ikke angives for Tekst konti"
  //   valid sum-from on a non-sum type    "Sum-fra kan kun angives for sumkonti"
  //   sum type without sum-from           "Sumkonto mangler sum-fra kontonummer"
  //   sum-from not below the number       "Sum-fra er ikke lavere end kontonummeret for Sumkontoen"
  // Shortcuts that are empty after trimming are dropped. The show-balance
  // flag is kept only for regular accounts.
  Account_description(Account_number number, std::string name, Account_type type,
                      std::vector<std::string> shortcuts, std::string vat_code,
                      Account_number sum_from, bool show_balance_in_daybook,
                      ERST_account_number erst_number);

  // The same with one shortcut text (empty text: no shortcut).
  Account_description(Account_number number, std::string name, Account_type type,
                      const std::string& shortcut, std::string vat_code, Account_number sum_from,
                      bool show_balance_in_daybook, ERST_account_number erst_number);

  bool is_valid() const { return number.is_valid(); }
  Account_number sum_from() const { return sum_from_; }
  ERST_account_number erst_number() const { return erst_number_; }

  bool is_sum_account() const { return is_sum_type(type); }
  bool is_operating_account() const { return is_operating_type(type); }
  bool is_status_account() const { return is_status_type(type); }
  bool is_regular_account() const { return is_regular_type(type); }
  bool is_text_account() const { return is_text_type(type); }
  bool is_debit_type() const { return ::sarnik::is_debit_type(type); }

  // "<number>, <name>"; empty text for an invalid number.
  std::string display_text() const;
  // All shortcuts joined by ';' (empty text when there are none).
  std::string shortcuts_text() const;

  friend bool operator==(const Account_description&, const Account_description&) = default;

  Account_number number;
  std::string name;
  Account_type type = Account_type::text;
  std::vector<std::string> shortcuts;
  std::string vat_code;
  bool show_balance_in_daybook = false;

 private:
  Account_number sum_from_;
  ERST_account_number erst_number_;
};

// The checking construction under the name the screens use.
Account_description validate_account_description(Account_number number, std::string name,
                                                 Account_type type,
                                                 std::vector<std::string> shortcuts,
                                                 std::string vat_code, Account_number sum_from,
                                                 bool show_balance_in_daybook,
                                                 ERST_account_number erst_number);

// The account number a text names; std::runtime_error
// "\"<text>\" er ikke et gyldigt kontonummer" when it is not 1..99999
// (also for empty text).
Account_number parse_account_number(std::string_view text);

}  // namespace sarnik
