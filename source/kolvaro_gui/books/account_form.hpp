#pragma once
// The account dialogue's input as texts, and how it becomes an account: each
// text checked in the dialogue's order, a refusal naming the field at fault.
// No display needed.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kolvaro_engine/account_description.hpp"
#include "kolvaro_engine/account_type.hpp"
#include "kolvaro_engine/erst_chart.hpp"

namespace sarnik {

// The ten types in the chooser's order (Indtægt .. Tekst). Any other index,
// also -1 for no chosen entry, throws std::runtime_error
// "Intern fejl: der er ingen kontotype med nummer <index>".
Account_type account_type_from_index(int index);

// The shortcuts of a typed text: every blank, tab, carriage return and line
// feed removed, the rest cut at each ';', each piece cleaned (control
// characters dropped, trimmed, at most 256 code points); the list ends at the
// first empty piece (" bank ; kasse " gives bank and kasse, "a;;b" only a,
// ";a" none).
std::vector<std::string> split_shortcuts(std::string_view text);

// The fields of the dialogue, for the focus after a refusal.
enum class Account_field { none, number, name, type, shortcuts, vat_code, sum_from, balance_display, erst };

struct Account_form {
  std::string number;
  std::string name;
  int type_index = 0;
  std::string shortcuts;
  std::string vat_code;
  std::string sum_from;
  bool balance_display = false;
  std::string erst;  // empty: no ERST account
};

// A refusal of the form: its text, and the field that gets the focus
// (none for the account rules checked last).
class Account_form_error : public std::runtime_error {
 public:
  Account_form_error(Account_field field, const std::string& text) : std::runtime_error(text), field_(field) {}
  Account_field field() const { return field_; }

 private:
  Account_field field_;
};

// The account the form describes, checked in this order: the number
// ("Kontonummer: " and the number's error), the name ("Kontonavn mangler"),
// the type ("Kontotype: "), a sum-from only and always for sum types
// ("Sumfra: " and the number's error, "Sumfra kan kun angives for
// sumkonti"), shortcuts only for regular types ("Genvej kan kun angives for
// regulære konti"), a VAT code only for operating types ("Momskode kan kun
// angives for driftkonti"), balance display only for regular types
// ("Saldovisning i kassekladde kan kun angives for regulære konti"), the ERST
// number ("ERST kontonummer: " and "kan kun angives for regulære konti",
// "'<text>' er ikke gyldigt", or the mapping's refusal in `erst_chart`), then
// the account rules (no field). Throws Account_form_error.
Account_description account_from_form(const Account_form& form, const ERST_chart& erst_chart);

}  // namespace sarnik
