#pragma once
// The ten kinds of account in a chart of accounts, their file codes and names,
// and the classes the rest of the program asks about.
#include <string>
#include <string_view>

namespace sarnik {

// The values are stored as digits nowhere, but screens and the journal rely on
// the order: 0..3 regular, 0..1 operating, 2..3 status, 4..8 sums, 9 text.
enum class Account_type : int {
  income = 0,              // "i", Indtægt
  expense = 1,             // "o", Omkostning
  asset = 2,               // "a", Aktiv
  liability = 3,           // "p", Passiv
  sum_income = 4,          // "si", Sum indtægter
  sum_expenses = 5,        // "so", Sum omkostninger
  sum_assets = 6,          // "sa", Sum aktiver
  sum_liabilities = 7,     // "sp", Sum passiver
  sum_check = 8,           // "sk", Sumkontrol
  text = 9,                // "t", Tekst: a heading that takes no postings
};

// The file code (`name` false) or the user's name (`name` true) of a type;
// any value outside 0..9 answers as Tekst ("t" / "Tekst").
std::string account_type_table(Account_type type, bool name);

// The type whose code (or accepted alternative: "u" for "o", "su" for "so")
// equals the text trimmed of blanks and tabs and lower-cased. Throws
// std::runtime_error "Ukendt kontotype \"<code>\"" with the trimmed,
// lower-cased code otherwise.
Account_type parse_account_type(std::string_view text);

// Classes of a type. Regular: 0..3; operating: 0..1; status: 2..3;
// sum: 4..8; text: 9. Debit type: Omkostning, Aktiv, Sum omkostninger,
// Sum aktiver and Sumkontrol.
bool is_regular_type(Account_type type);
bool is_operating_type(Account_type type);
bool is_status_type(Account_type type);
bool is_sum_type(Account_type type);
bool is_text_type(Account_type type);
bool is_debit_type(Account_type type);

}  // namespace sarnik
