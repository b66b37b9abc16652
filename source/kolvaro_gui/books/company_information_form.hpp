#pragma once
// The book's fixed invoice data (its company information, firma.csv) as the
// user edits them: the thirteen keys in the order they are shown, read and
// saved, which values an invoice needs and by what name a missing one is
// reported, and how the typed payment term is stored. No widget here: the
// company information dialogue shows and forwards.
#include <array>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sarnik {

using Company_information = std::map<std::string, std::string>;

struct Company_field {
  std::string_view key;
  std::string_view label;          // the text before its widget in the dialogue
  std::string_view required_name;  // how a missing value is named; empty: may be empty
};

// The thirteen keys in the dialogue's order. "brug-fik" is the check button
// (its label is the button's text); "fik-kreditor" is required only while
// that button is ticked.
inline constexpr std::array<Company_field, 13> company_fields = {{
    {"firmanavn", "Officielt navn:", "Firmanavn"},
    {"cvr", "CVR-nr.:", "CVR-nummer"},
    {"firmaadr", "Adresse:", "Firmaadresse"},
    {"firmatelefon", "Telefon:", ""},
    {"firmaemail", "Email:", ""},
    {"firmaweb", "Web:", ""},
    {"firmabanknavn", "Banknavn:", "Banknavn"},
    {"firmabankreg", "Reg.nr:", "Registreringsnummer"},
    {"firmabankkonto", "Konto:", "Kontonummer"},
    {"brug-fik", "Benyt FI-kode", ""},
    {"fik-kreditor", "FI-kreditornummer:", "FI-kreditornummer"},
    {"respit", "Sædvanlig betalingsfrist, dage:", ""},
    {"hilsen", "Standardhilsen:", ""},
}};

inline constexpr std::string_view fi_code_key = "brug-fik";
inline constexpr std::string_view fi_creditor_key = "fik-kreditor";
inline constexpr std::string_view payment_term_key = "respit";

// A refused value, with the key of the field at fault.
class Company_information_error : public std::runtime_error {
 public:
  Company_information_error(std::string_view key, const std::string& text)
      : std::runtime_error(text), key_(key) {}
  const std::string& key() const { return key_; }

 private:
  std::string key_;
};

// Whether the six values every invoice needs (name, CVR number, address,
// bank name, registration and account number) are not empty. The FI
// creditor number plays no part.
bool has_required_company_information(const Company_information& company);

// Throws "<name> mangler" for the first required value, in the order of
// company_fields, that is empty or missing (a missing key is added empty);
// the FI creditor number only when `uses_fi_code`.
void require_company_information(Company_information& company, bool uses_fi_code);

// The payment term as stored: the plain decimal text of the days the typed
// text reads as (leading digits, 0 to 365: " 30 ", "030" and "30 dage" give
// "30"). Throws "\"<typed>\" er ikke en gyldig værdi for betalingsfrist".
std::string payment_term_text(const std::string& typed);

}  // namespace sarnik
