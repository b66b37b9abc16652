/*
 * Maps a view kind to its log name and window title through one table indexed by the enumerator's
 * value. Both lookups share the same range check, so a value outside the enumeration reads as the
 * first row.
 */
#include "kolvaro_gui/main_window/showing_type.hpp"

#include <array>

namespace sarnik {
namespace {

struct Kind_texts {
  std::string_view log_name;
  std::string_view title;  // after "Kolvaro - <book> - "; empty: the view sets its own
};

// Rows must keep the order of Showing_type: daybook has the value 3 and so finds "Kassekladde". A
// forgotten row would still compile and leave the last entry with empty texts.
constexpr std::array<Kind_texts, showing_type_count> kind_texts = {{
    {"undefined", ""},
    {"book select", ""},
    {"metadata", "Stamdata"},
    {"daybook", "Kassekladde"},
    {"layout", "Kontoplan"},
    {"journal", ""},
    {"account", ""},
    {"vat codes", "Momskoder"},
    {"balance", ""},
    {"transaction numbers", "Oversigt over anvendte bilags- og fakturanumre"},
    {"vouchers", "Bilagsfiler"},
    {"customers", "Kunder"},
    {"customer account sheet", "Kundekonto"},
    {"products", "Varer"},
    {"invoices", "Fakturaer/Kreditnotaer"},
    {"journaled daybook entries", "Bogførte kladdeposter"},
}};

const Kind_texts& texts(Showing_type kind) {
  const auto index = static_cast<int>(kind);
  return index >= 0 && index < showing_type_count ? kind_texts[static_cast<std::size_t>(index)] : kind_texts[0];
}

}  // namespace

std::string_view log_name(Showing_type kind) { return texts(kind).log_name; }

std::string view_title(Showing_type kind, const std::string& book_name) {
  if (kind == Showing_type::book_select) return "Kolvaro - Vælg regnskab";
  const std::string_view title = texts(kind).title;
  // Also reached for none and for values outside the enumeration, whose row has no title.
  if (title.empty()) return {};
  return "Kolvaro - " + book_name + " - " + std::string(title);
}

}  // namespace sarnik
