/*
 * Reads and writes the chart of accounts as CSV, one record per account, and checks finished
 * charts. Reading runs from read_layout_file through read_layout to
 * account_description_from_record; the outer two add the path and the line to an error from
 * within. Writing goes through account_description_to_record, whose columns must keep the order of
 * layout_header and of the indexes used in reading. Clashes between accounts are left to
 * Layout::add_account. Of the checks on a finished chart, one refuses it for a new book by
 * throwing, the other returns its warnings as text.
 */
#include "kolvaro_engine/layout_file.hpp"

#include <fstream>
#include <stdexcept>

#include "foundation/csv.hpp"
#include "foundation/line_tokenizer.hpp"
#include "foundation/os_error.hpp"
#include "foundation/regular_file.hpp"
#include "kolvaro_engine/erst_chart.hpp"

namespace sarnik {
namespace {

// Also true for a record without fields.
bool all_fields_empty(const std::vector<std::string>& record) {
  for (const std::string& f : record) {
    if (!f.empty()) return false;
  }
  return true;
}

// "Yderligere genveje": every blank and line-end character is removed, then
// the text is split at ';' until the first empty piece.
std::vector<std::string> further_shortcuts(const std::string& text) {
  std::string packed;
  packed.reserve(text.size());
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') packed += c;
  }
  std::vector<std::string> result;
  Line_tokenizer tokens(packed);
  // An empty piece ends the list even in the middle: "A;;B" gives A alone. The loop also counts on
  // the tokenizer giving an empty piece once the text is used up.
  for (;;) {
    std::string piece = tokens.next_token(';');
    if (piece.empty()) break;
    result.push_back(std::move(piece));
  }
  return result;
}

}  // namespace

const std::vector<std::string>& layout_header() {
  // The position of a title here is the column index that both record functions use, 0 to 8, so a
  // column cannot be moved in one place alone.
  static const std::vector<std::string> header{
      "Kontonummer", "Tekst",   "Kontotype",           "Genvej",           "Momskode",
      "Sum fra",     "Saldo i kladdevindue", "ERST kontonummer", "Yderligere genveje"};
  return header;
}

Account_description account_description_from_record(const std::vector<std::string>& record) {
  const Account_number number = parse_account_number(field_or_empty(record, 0));
  std::string name = field_or_empty(record, 1);
  const Account_type type = parse_account_type(field_or_empty(record, 2));
  std::vector<std::string> shortcuts;
  // This column's shortcut comes first in the list, ahead of those from column 8, and keeps its
  // inner blanks and semicolons. If it is empty and column 8 holds "A;B", A becomes the first
  // shortcut and is written back to this column.
  if (!field_or_empty(record, 3).empty()) shortcuts.push_back(field_or_empty(record, 3));
  std::string vat_code = field_or_empty(record, 4);
  bool show_balance = !field_or_empty(record, 6).empty();
  const ERST_account_number erst = parse_erst_account_number(field_or_empty(record, 7));
  if (name.empty()) throw std::runtime_error("Kontonavn mangler");
  for (std::string& s : further_shortcuts(field_or_empty(record, 8))) shortcuts.push_back(std::move(s));
  // Tested after both shortcut columns are gathered, so a text account is refused for either of
  // them.
  if (is_text_type(type) && !shortcuts.empty())
    throw std::runtime_error("Genvej kan ikke angives for Tekst konti");
  if (!vat_code.empty() && !is_operating_type(type))
    throw std::runtime_error("Momskode kan kun angives for indtægts- og omkostningskonti");
  if (erst.is_valid() && !is_regular_type(type))
    throw std::runtime_error(
        "ERST kontonummer kan kun angives for regulære konti (ikke sum/tekst konti)");
  // The sum-from column is read for sum accounts alone; for other types its content is ignored
  // without an error. The start must lie strictly below the account: 1000 is accepted for sum
  // account 1999, but 1999 is not.
  Account_number sum_from;
  if (is_sum_type(type)) {
    sum_from = Account_number{field_or_empty(record, 5)};
    if (!sum_from.is_valid())
      throw std::runtime_error("Ugyldigt eller manglende sum-fra felt for sumkonto");
    if (!(sum_from < number))
      throw std::runtime_error("Sum-fra er ikke lavere end kontonummeret for Sumkontoen");
  }
  // The mark is dropped silently here, unlike a misplaced VAT code or ERST number, which refuses
  // the record.
  if (!is_regular_type(type)) show_balance = false;
  return Account_description(number, std::move(name), type, std::move(shortcuts),
                             std::move(vat_code), sum_from, show_balance, erst);
}

std::vector<std::string> account_description_to_record(const Account_description& account) {
  std::string further;
  // Starts at 1 because the first shortcut has its own column: K, KA and KB are stored as "K" and
  // "KA;KB".
  for (std::size_t i = 1; i < account.shortcuts.size(); ++i) {
    if (i > 1) further += ';';
    further += account.shortcuts[i];
  }
  return {account.number.to_string(),
          account.name,
          account_type_table(account.type, false),
          account.shortcuts.empty() ? std::string{} : account.shortcuts.front(),
          account.vat_code,
          account.is_sum_account() ? account.sum_from().to_string() : std::string{},
          account.show_balance_in_daybook && account.is_regular_account() ? "x" : "",
          account.erst_number().to_string(),
          further};
}

Account_description account_as_stored(const Account_description& account) {
  // The round trip gives the account the form that reading gives it: a later shortcut loses its
  // blanks, and one that holds a semicolon is split in two. It throws the same errors as reading
  // when the record would be refused.
  return account_description_from_record(csv::read_back(account_description_to_record(account)));
}

void write_layout(std::ostream& out, const Layout& layout) {
  csv::writer writer(out, layout_header(), csv::dialect{';', true});
  if (out.bad()) throw std::runtime_error("Fejl under skrivning af kontoplan");
  // The map yields ascending account numbers, which is the order read_layout insists on.
  for (const auto& [number, account] : layout) {
    writer.write_record(account_description_to_record(account));
    if (out.fail()) throw std::runtime_error("Fejl ved skrivning af kontoplan");
  }
}

Layout read_layout(std::istream& in) {
  Layout layout;
  csv::reader reader(in, true, csv::dialect{0, true});
  int line = 1;
  Account_number previous;
  std::vector<std::string> record;
  for (;;) {
    reader.read_record(record);
    // Running out of records and a broken stream both end the loop here; the bad() test after it
    // tells them apart.
    if (in.fail()) break;
    ++line;
    try {
      if (all_fields_empty(record)) continue;
      Account_description account = account_description_from_record(record);
      // Only a falling number is refused here. A repeated one passes this test and is refused by
      // add_account as already present.
      if (account.number < previous) throw std::runtime_error("kontonummer er ude af sekvens");
      layout.add_account(account);
      previous = account.number;
    } catch (const std::exception& e) {
      throw std::runtime_error("Fejl ved behandling af linie " + std::to_string(line) +
                               " af kontoplan: " + user_error_text(e));
    }
  }
  if (in.bad()) throw std::runtime_error("Fejl ved læsning af kontoplan");
  return layout;
}

Layout read_layout_file(const std::filesystem::path& path) {
  try {
    // Opened inside the try block, so a failure to open is also reported with the path.
    Regular_ifstream in(path);
    in.require_open("filen kunne ikke åbnes");
    return read_layout(in);
  } catch (const std::exception& e) {
    throw std::runtime_error("Fejl ved læsning af fil med kontoplan, \"" + path.string() +
                             "\":\n" + user_error_text(e));
  }
}

void check_chart_for_new_book(const Layout& chart) {
  // A book without accounts can neither post, close nor take debtors.
  if (chart.empty())
    throw std::runtime_error("Kontoplanen indeholder ingen konti.\nEt regnskab skal oprettes med en kontoplan, der har "
                             "mindst én konto.");
  // Reading a chart does not make this test, so a chart that read_layout accepts can still be
  // refused here.
  chart.check_no_name_is_a_number();
}

std::string layout_warnings(const Layout& layout) {
  std::string text;
  // Points at the nearest status account seen so far in number order. Sum and text accounts
  // between it and the operating account do not matter, and the search stops at the first such
  // pair, so this warning appears at most once.
  const Account_description* last_status = nullptr;
  for (const auto& [number, account] : layout) {
    if (account.is_status_account()) {
      last_status = &account;
    } else if (account.is_operating_account()) {
      if (last_status != nullptr) {
        text += "Der er muligvis et problem i kontoplanen:\n";
        text += "Statuskonto \"" + last_status->display_text() + "\"\n";
        text += "efterfølges af en driftkonto \"" + account.display_text() + "\"\n";
        text += "Dette kan give problemer ved afslutning af regnskabet!\n";
        break;
      }
    }
  }
  for (const auto& [number, account] : layout) {
    for (const std::string& shortcut : account.shortcuts) {
      // Each shortcut with a semicolon gets its own paragraph. In a chart read from a file it is
      // the one from the "Genvej" column, since the further shortcuts were split at semicolons.
      if (shortcut.find(';') == std::string::npos) continue;
      if (!text.empty()) text += "\n";
      text += "Konto " + account.display_text() + " har en genvej, der indeholder et semikolon.\n";
      text += "Dette giver lidt problemer, fordi semikolon nu bruges til at adskille\n";
      text += "multiple genveje fra hinanden.\n";
      text += "Du er nok nødt til at ændre genvejen for konto " + number.to_string() +
              " - beklager\n";
    }
  }
  return text;
}

}  // namespace sarnik
