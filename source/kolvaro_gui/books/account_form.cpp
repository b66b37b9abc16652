/*
 * Turns the account dialogue's texts into an account or into a single refusal. Each rule throws at
 * once, so the first fault found decides the message and the field. The type is settled early
 * because the later rules ask whether it is a sum, regular or operating type. Errors from parsing
 * and from the ERST mapping pass through a wrapper that adds the field and a prefix.
 */
#include "kolvaro_gui/books/account_form.hpp"

#include <exception>

#include "foundation/utf_convert.hpp"
#include "kolvaro_engine/bounded_int.hpp"

namespace sarnik {
namespace {

// Runs `check`; a std::exception it raises becomes a refusal of `field`
// whose text is `prefix` and the exception's text.
template <class Check>
auto checked(Account_field field, const std::string& prefix, Check check) {
  try {
    return check();
  } catch (const Account_form_error&) {
    // Account_form_error is itself a std::exception, so it must be caught first; otherwise a
    // refusal would get a second prefix.
    throw;
  } catch (const std::exception& e) {
    throw Account_form_error(field, prefix + e.what());
  }
}

}  // namespace

Account_type account_type_from_index(int index) {
  // Tested before the cast, which checks nothing itself. In account_from_form index -1 is refused
  // as "Kontotype: Intern fejl: der er ingen kontotype med nummer -1".
  if (index < 0 || index > 9) throw std::runtime_error("Intern fejl: der er ingen kontotype med nummer " + std::to_string(index));
  return static_cast<Account_type>(index);
}

std::vector<std::string> split_shortcuts(std::string_view text) {
  std::string compact;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact += c;
  std::vector<std::string> shortcuts;
  std::string_view rest = compact;
  while (!rest.empty()) {
    // "ba nk;x;" is compacted to "bank;x;": the cut at 4 gives bank, the next at 1 gives x, and
    // the empty rest ends the loop.
    const std::size_t end = rest.find(';');
    std::string piece = utf_convert::sanitize(rest.substr(0, end), 256);
    if (piece.empty()) break;
    shortcuts.push_back(std::move(piece));
    // Going on would never end: npos + 1 wraps to 0, so nothing would be removed from the rest.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return shortcuts;
}

Account_description account_from_form(const Account_form& form, const ERST_chart& erst_chart) {
  const Account_number number =
      checked(Account_field::number, "Kontonummer: ", [&] { return parse_account_number(form.number); });
  if (form.name.empty()) throw Account_form_error(Account_field::name, "Kontonavn mangler");
  const Account_type type =
      checked(Account_field::type, "Kontotype: ", [&] { return account_type_from_index(form.type_index); });

  Account_number sum_from;
  if (is_sum_type(type))
    sum_from = checked(Account_field::sum_from, "Sumfra: ", [&] { return parse_account_number(form.sum_from); });
  else if (!form.sum_from.empty())
    throw Account_form_error(Account_field::sum_from, "Sumfra kan kun angives for sumkonti");

  if (!form.shortcuts.empty() && !is_regular_type(type))
    throw Account_form_error(Account_field::shortcuts, "Genvej kan kun angives for regulære konti");
  std::vector<std::string> shortcuts = split_shortcuts(form.shortcuts);

  if (!form.vat_code.empty() && !is_operating_type(type))
    throw Account_form_error(Account_field::vat_code, "Momskode kan kun angives for driftkonti");

  if (form.balance_display && !is_regular_type(type))
    throw Account_form_error(Account_field::balance_display,
                             "Saldovisning i kassekladde kan kun angives for regulære konti");

  ERST_account_number erst;
  if (!form.erst.empty()) {
    const std::string prefix = "ERST kontonummer: ";
    if (!is_regular_type(type)) throw Account_form_error(Account_field::erst, prefix + "kan kun angives for regulære konti");
    erst = ERST_account_number(form.erst);
    if (!erst.is_valid()) throw Account_form_error(Account_field::erst, prefix + "'" + form.erst + "' er ikke gyldigt");
    // The mapping depends on the number and type settled above; the returned 0 is not used.
    checked(Account_field::erst, prefix, [&] {
      check_erst_mapping(erst_chart, number, type, erst);
      return 0;
    });
  }

  return validate_account_description(number, form.name, type, std::move(shortcuts), form.vat_code, sum_from,
                                      form.balance_display && is_regular_type(type), erst);
}

}  // namespace sarnik
