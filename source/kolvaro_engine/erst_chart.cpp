/*
 * Reads the standard chart into a map keyed by line number and judges whether a book's account may
 * report under a given line. Each record is parsed, checked for order and compared with three
 * fixed titles, whose numbers are kept beside the map. Two of them later serve check_erst_mapping
 * as the borders between the operating, asset and liability parts, so it needs a chart that
 * read_erst_chart has returned. Errors gain context on the way out: first the line number, then
 * the file's path.
 */
#include "kolvaro_engine/erst_chart.hpp"

#include <fstream>
#include <stdexcept>
#include <vector>

#include "foundation/csv.hpp"
#include "foundation/os_error.hpp"
#include "foundation/regular_file.hpp"

namespace sarnik {
namespace {

// Compared byte for byte with the third field, so case, spacing and the encoding of the Ø must
// agree with the chart file.
constexpr std::string_view assets_title = "AKTIVER";
constexpr std::string_view liabilities_title = "PASSIVER";
constexpr std::string_view cash_difference_title = "Øreafrunding/kassedifferencer";

bool all_fields_empty(const std::vector<std::string>& record) {
  for (const std::string& f : record) {
    if (!f.empty()) return false;
  }
  return true;
}

// A valid number doubles as the mark that the title was already met; a second line with the same
// title is refused, not allowed to move a border.
void set_special(ERST_account_number& special, const ERST_account& line) {
  if (special.is_valid())
    throw std::runtime_error("'" + line.text + "' er allerede defineret - konto " +
                             special.to_string());
  special = line.number;
}

}  // namespace

std::string ERST_account::display_text() const {
  if (!number.is_valid()) return {};
  return number.to_string() + ", " + (marker.empty() ? std::string{} : marker + ", ") + text;
}

ERST_account ERST_chart::get(ERST_account_number number) const {
  auto it = accounts.find(number);
  return it == accounts.end() ? ERST_account{} : it->second;
}

ERST_account_number parse_erst_account_number(std::string_view text) {
  if (text.empty()) return {};
  ERST_account_number number{std::string(text)};
  if (!number.is_valid())
    throw std::runtime_error("\"" + std::string(text) + "\" er ikke et gyldigt ERST-kontonummer");
  return number;
}

ERST_chart read_erst_chart(std::istream& in) {
  ERST_chart chart;
  csv::reader reader(in, false, csv::dialect{0, true});
  int line = 0;
  ERST_account_number previous;
  std::vector<std::string> record;
  for (;;) {
    reader.read_record(record);
    if (in.fail()) break;
    // Counted before empty records are skipped, so the number in an error message includes them.
    ++line;
    try {
      if (all_fields_empty(record)) continue;
      ERST_account account{parse_erst_account_number(field_or_empty(record, 0)), field_or_empty(record, 1),
                           field_or_empty(record, 2)};
      // An empty number field parses to an invalid number without an error, so a line with text
      // but no number is stopped here.
      if (!account.number.is_valid()) throw std::runtime_error("Ugyldigt kontonummer");
      // Strictly rising: after 1200 both 1200 and 1190 are refused, so the emplace below never
      // meets a key already present.
      if (!(previous < account.number))
        throw std::runtime_error("kontonummer er ude af sekvens");
      if (account.text == assets_title) set_special(chart.assets_start, account);
      if (account.text == liabilities_title) set_special(chart.liabilities_start, account);
      if (account.text == cash_difference_title)
        set_special(chart.cash_difference_account, account);
      // Taken before the account is moved into the map.
      previous = account.number;
      chart.accounts.emplace(account.number, std::move(account));
    } catch (const std::exception& e) {
      throw std::runtime_error("Fejl ved behandling af linie " + std::to_string(line) +
                               " af ERST kontoplan: " + user_error_text(e));
    }
  }
  // The loop ends alike at the end of input and on a read error; without this test a chart cut
  // short could pass as complete.
  if (in.bad()) throw std::runtime_error("Fejl ved læsning af ERST kontoplan");
  auto require = [](const ERST_account_number& special, std::string_view title) {
    if (!special.is_valid())
      throw std::runtime_error("Problem i ERST kontoplan: '" + std::string(title) +
                               "' ikke fundet");
  };
  require(chart.assets_start, assets_title);
  require(chart.liabilities_start, liabilities_title);
  require(chart.cash_difference_account, cash_difference_title);
  return chart;
}

ERST_chart read_erst_chart_file(const std::filesystem::path& path) {
  try {
    Regular_ifstream in(path);
    in.require_open("filen kunne ikke åbnes");
    return read_erst_chart(in);
  } catch (const std::exception& e) {
    throw std::runtime_error("Fejl ved læsning af fil med ERST kontoplan, \"" + path.string() +
                             "\":\n" + user_error_text(e));
  }
}

void check_erst_mapping(const ERST_chart& chart, Account_number number, Account_type type,
                        ERST_account_number erst) {
  if (!erst.is_valid()) return;
  auto refuse = [&](const std::string& ending) {
    throw std::runtime_error("Konto " + number.to_string() + " henviser til ERST-konto " +
                             erst.to_string() + ending);
  };
  auto it = chart.accounts.find(erst);
  // refuse always throws, so the iterator is valid on the next line.
  if (it == chart.accounts.end()) refuse(", der ikke findes i ERST_kontoplanen");
  if (!it->second.marker.empty()) refuse(", der er markeret som '" + it->second.marker + "'");
  // The title lines belong to no part: with AKTIVER at 5000 and PASSIVER at 7000, operating
  // accounts may use up to 4999, assets 5001 to 6999 and liabilities from 7001.
  if (is_operating_type(type) && !(erst < chart.assets_start))
    refuse(", der ikke er en driftkonto.");
  if (type == Account_type::asset &&
      !(chart.assets_start < erst && erst < chart.liabilities_start))
    refuse(", der ikke er en aktivkonto.");
  if (type == Account_type::liability && !(chart.liabilities_start < erst))
    refuse(", der ikke er en passivkonto.");
}

}  // namespace sarnik
