/*
 * Maps account types to codes and names and back through one table, and sorts types into classes.
 * The table index and the range tests both rest on the numeric order of the enum, so the enum, the
 * rows and the ranges must change together.
 */
#include "kolvaro_engine/account_type.hpp"

#include <array>
#include <stdexcept>

#include "kolvaro_engine/register_key.hpp"

namespace sarnik {
namespace {

struct Type_row {
  std::string_view code;
  std::string_view name;
};

// Row i describes the type with value i; a swapped row would mislead both lookup and parsing.
constexpr std::array<Type_row, 10> type_rows{{
    {"i", "Indtægt"},
    {"o", "Omkostning"},
    {"a", "Aktiv"},
    {"p", "Passiv"},
    {"si", "Sum indtægter"},
    {"so", "Sum omkostninger"},
    {"sa", "Sum aktiver"},
    {"sp", "Sum passiver"},
    {"sk", "Sumkontrol"},
    {"t", "Tekst"},
}};

int value_of(Account_type type) { return static_cast<int>(type); }

}  // namespace

std::string account_type_table(Account_type type, bool name) {
  int value = value_of(type);
  // Keeps the index inside the table: a cast value such as 12 reads row 9, Tekst.
  if (value < 0 || value > 9) value = 9;
  const Type_row& row = type_rows[static_cast<std::size_t>(value)];
  return std::string(name ? row.name : row.code);
}

Account_type parse_account_type(std::string_view text) {
  const std::string code = register_key(text);
  for (std::size_t i = 0; i < type_rows.size(); ++i) {
    if (code == type_rows[i].code) return static_cast<Account_type>(i);
  }
  // These alternatives are accepted on reading only: "u" becomes expense, whose code is then given
  // as "o".
  if (code == "u") return Account_type::expense;
  if (code == "su") return Account_type::sum_expenses;
  throw std::runtime_error("Ukendt kontotype \"" + code + "\"");
}

// A value outside 0..9 falls in no class, not even text, although the table names it Tekst.
bool is_regular_type(Account_type type) { return value_of(type) >= 0 && value_of(type) <= 3; }
bool is_operating_type(Account_type type) {
  return type == Account_type::income || type == Account_type::expense;
}
bool is_status_type(Account_type type) {
  return type == Account_type::asset || type == Account_type::liability;
}
bool is_sum_type(Account_type type) { return value_of(type) >= 4 && value_of(type) <= 8; }
bool is_text_type(Account_type type) { return type == Account_type::text; }
bool is_debit_type(Account_type type) {
  return type == Account_type::expense || type == Account_type::asset ||
         type == Account_type::sum_expenses || type == Account_type::sum_assets ||
         type == Account_type::sum_check;
}

}  // namespace sarnik
