// What the year-end close needs from the book: the next period's name and
// the two result accounts of the chart.
#include <stdexcept>

#include "foundation/contract.hpp"
#include "kolvaro_engine/book.hpp"

namespace sarnik {

namespace {

// Word characters in the sense of a regular expression's \b: letters, digits
// and the underscore. Bytes of multi-byte UTF-8 letters count as word
// characters too, so "æ2023" is not a free-standing year.
bool is_word_byte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The first position at or after `from` where four digits stand alone, or npos.
std::size_t find_free_year(const std::string& text, std::size_t from) {
  for (std::size_t i = from; i + 4 <= text.size(); ++i) {
    if (!(is_digit(text[i]) && is_digit(text[i + 1]) && is_digit(text[i + 2]) && is_digit(text[i + 3]))) continue;
    if (i > 0 && is_word_byte(static_cast<unsigned char>(text[i - 1]))) continue;
    if (i + 4 < text.size() && is_word_byte(static_cast<unsigned char>(text[i + 4]))) continue;
    return i;
  }
  return std::string::npos;
}

Account_description special_account(const Layout& layout, const char* shortcut, const char* name,
                                     Account_type type, const char* wrong_type_text) {
  Account_description account = layout.get(std::string_view(shortcut));
  if (!account.is_valid()) account = layout.get(std::string_view(name));
  if (!account.is_valid())
    throw std::runtime_error(std::string("Fejl i kontoplan: Konto med navn \"") + shortcut + "\" eller \"" + name +
                             "\" findes ikke");
  if (account.type != type)
    throw std::runtime_error("Fejl i kontoplan: Konto " + account.number.to_string() + wrong_type_text);
  return account;
}

}  // namespace

std::string Book::compose_new_book_name() const {
  PRECONDITION(is_valid());
  std::size_t match = find_free_year(name, 0);
  if (match == std::string::npos) return std::string{};
  std::string result;
  std::size_t rest = 0;
  while (match != std::string::npos) {
    result.append(name, rest, match - rest);
    const std::string digits = name.substr(match, 4);
    const Year year = year_from_text(digits);
    result += year.is_valid() ? year.next().to_string() : digits;
    rest = match + 4;
    match = find_free_year(name, rest);
  }
  result.append(name, rest, std::string::npos);
  return result;
}

Account_description Book::get_result_account() const {
  PRECONDITION(is_valid());
  return special_account(layout, "&pr", "periodens resultat", Account_type::sum_income,
                         " er ikke en indtægts-sumkonto");
}

Account_description Book::get_carried_result_account() const {
  PRECONDITION(is_valid());
  return special_account(layout, "&or", "årets resultat", Account_type::liability, " er ikke en passivkonto");
}

}  // namespace sarnik
