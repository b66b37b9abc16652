/*
 * Reads VAT codes from separated text into a table of specs per code, looks up the spec in force
 * on a date, and writes the table back in the same column order. Codes are trimmed and turned to
 * upper case on reading, and lookups turn theirs to upper case to match. One code can have several
 * specs that differ in start date and rate but share one VAT account. Numbers are parsed and
 * formatted here without regard to the global locale, so a file reads alike on every machine.
 */
#include "kolvaro_engine/vat_codes.hpp"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>

#include "foundation/csv.hpp"
#include "foundation/danish_locale.hpp"
#include "foundation/logging.hpp"
#include "foundation/os_error.hpp"
#include "foundation/quoting.hpp"
#include "foundation/regular_file.hpp"
#include "foundation/utf_convert.hpp"

namespace sarnik {
namespace {

bool c_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The default float form of a stream in the classic locale, whatever the
// global locale is.
std::string default_float_text(float x) {
  // Six significant digits and no trailing zeros: 25.0f gives "25", 12.5f gives "12.5" and
  // 0.1234567f gives "0.123457".
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << x;
  return out.str();
}

std::size_t code_points(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so "æ" (C3 A6) counts
    // as one.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace

bool vat_spec_less(const Vat_code& a, const Vat_code& b) {
  // Within one code the earlier start date comes first, the order that Vat_codes::get walks
  // through.
  if (a.code != b.code) return a.code < b.code;
  return a.valid_from < b.valid_from;
}

Vat_code builtin_no_vat_code() {
  return Vat_code{std::string(1, '-'), {}, Simple_date{}, 0.0f, 1.0f, {}};
}

Vat_code Vat_codes::get(std::string_view code, const Simple_date& date) const {
  // Answered before the table is searched, so "-" works for any date and with an empty table.
  if (code == "-") return builtin_no_vat_code();
  auto it = specs_per_code.find(to_upper(std::string(code)));
  if (it == specs_per_code.end())
    throw std::runtime_error("Momskode \"" + std::string(code) + "\" er ikke defineret");
  // Stays as it is, with only the code as passed, when the date lies before the first spec's
  // start; that case does not throw.
  Vat_code result;
  result.code = std::string(code);
  for (const Vat_code& spec : it->second) {
    // Needs the specs in ascending start date. With specs from 2010 and 2020, a date in 2015 takes
    // the first and stops at the second; a date equal to valid_from already belongs to that spec.
    if (date < spec.valid_from) break;
    result = spec;
  }
  return result;
}

bool Vat_codes::code_exists(std::string_view code) const {
  if (code == "-") return true;
  return specs_per_code.contains(to_upper(std::string(code)));
}

std::string Vat_codes::dump(const Vat_code& spec) {
  std::string text = spec.code;
  text += spec.comment.empty() ? ": " : "(" + spec.comment + "): ";
  text += default_float_text(spec.percentage) + "%";
  // The factor is shown only when it differs from 1, with six decimals and a comma: 0.25 gives
  // "0,250000". The percentage above keeps its point.
  if (spec.deduction_factor != 1.0f) {
    std::ostringstream factor;
    factor.imbue(std::locale::classic());
    factor << std::fixed << std::setprecision(6) << spec.deduction_factor;
    std::string digits = factor.str();
    if (auto point = digits.find('.'); point != std::string::npos) digits[point] = ',';
    text += ", fradragsfaktor " + digits;
  }
  text += ", gyldig fra " + spec.valid_from.to_string();
  text += ", momskonto \"" + spec.vat_account + "\"";
  return text;
}

void Vat_codes::log() const {
  // Leaves before the table is copied and the texts are built when debug logging is off.
  if (!logging::log_debug().enabled()) return;
  const Vat_codes copy = *this;
  for (const auto& [code, specs] : copy.specs_per_code) {
    logging::log_debug() << "Vat code " << code << ", specs size "
                         << static_cast<std::uint64_t>(specs.size());
    for (const Vat_code& spec : specs) logging::log_debug() << dump(spec);
  }
}

void copy_vat_codes(const Vat_codes& from, Vat_codes& to) { to = from; }

std::string normalize_vat_code(std::string_view text) {
  return to_upper(utf_convert::trim(text));
}

float parse_float(std::string_view text) {
  const auto not_a_number = [text] { return std::invalid_argument(in_visible_quotes(text) + " er ikke et tal"); };
  std::string copy(text);
  for (char& c : copy) {
    if (c == ',') c = '.';
  }
  const char* p = copy.data();
  const char* const end = copy.data() + copy.size();
  while (p != end && c_space(*p)) ++p;
  // The sign is taken off here and put back at the return, because from_chars accepts no '+' and
  // its hex form expects no "0x" prefix.
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  float value = 0.0f;
  std::from_chars_result result{p, std::errc::invalid_argument};
  auto hex_digit = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  };
  // Requires a digit after the prefix, directly or behind a point: "0x1A" is hexadecimal and gives
  // 26, while "0xg" goes to the decimal branch.
  const bool hex = end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
                   (hex_digit(p[2]) || (p[2] == '.' && end - p > 3 && hex_digit(p[3])));
  if (hex) result = std::from_chars(p + 2, end, value, std::chars_format::hex);
  if (!hex || result.ec == std::errc::invalid_argument) {
    // A "0x" without hexadecimal digits reads as the number 0, as strtof does.
    if (p != end && (*p == '+' || *p == '-')) throw not_a_number();
    // Reading stops at the first character that does not fit, and the end position is not checked:
    // "25%" gives 25.
    result = std::from_chars(p, end, value, std::chars_format::general);
  }
  if (result.ec == std::errc::invalid_argument) throw not_a_number();
  // Values the float cannot hold, too large or too small to be normal,
  // count as out of range, as the standard conversion reports them.
  if (result.ec == std::errc::result_out_of_range ||
      (std::isfinite(value) && value != 0.0f &&
       std::fabs(value) < std::numeric_limits<float>::min()))
    throw std::out_of_range("Tallet " + in_visible_quotes(text) + " er udenfor det tilladte område");
  return negative ? -value : value;
}

std::string format_float(float x) { return default_float_text(x); }

const std::vector<std::string>& vat_codes_header() {
  // The order must match the field positions that read_vat_codes uses and the order in which
  // write_vat_codes lists its values.
  static const std::vector<std::string> header{"momskode",    "momskonto",      "gyldig fra",
                                               "procentsats", "fradragsfaktor", "kommentar"};
  return header;
}

Vat_codes read_vat_codes(std::istream& in) {
  csv::reader reader(in, true, csv::dialect{0, true});
  Vat_codes codes;
  std::uint64_t count = 0;
  std::vector<std::string> record;
  for (;;) {
    reader.read_record(record);
    // Set both at the end of the input and on a read error; in.bad() after the loop tells the two
    // apart.
    if (in.fail()) break;
    // Code, account, start date and percentage are required; a shorter record is skipped without
    // an error, which also keeps the indexing below within bounds.
    if (record.size() < 4) {
      logging::log_debug() << "momskodelæsning: skip record";
      continue;
    }
    Vat_code spec;
    spec.code = normalize_vat_code(record[0]);
    spec.vat_account = record[1];
    spec.percentage = parse_float(record[3]);
    // Tested after trimming, so " - " is refused too. Vat_codes::get never looks "-" up in the
    // table, so a spec stored under it could not be reached.
    if (spec.code == "-")
      throw std::runtime_error(
          "momskode '-' er reserveret til specielle formål og kan ikke benyttes");
    // Comparing with the first spec is enough, since each later one had to match it to get in. The
    // account text is compared exactly as read, blanks included.
    auto existing = codes.specs_per_code.find(spec.code);
    if (existing != codes.specs_per_code.end() && !existing->second.empty() &&
        existing->second.begin()->vat_account != spec.vat_account)
      throw std::runtime_error(
          "Momskonto er forskellig fra tidligere definitioner for denne momskode");
    if (code_points(spec.code) > static_cast<std::size_t>(max_vat_code_length()))
      throw std::runtime_error("Momskode \"" + spec.code + "\" er for lang; max " +
                               std::to_string(max_vat_code_length()) + " tegn");
    // The writer writes nothing for an empty comment, and a separator at
    // the end of a line adds no field: a record of five fields is one with
    // a factor and no comment, as every such VAT code record is written.
    if (record.size() >= 5) spec.deduction_factor = parse_float(record[4]);
    if (record.size() >= 6) spec.comment = record[5];
    spec.valid_from = Simple_date(std::string_view(record[2]));
    // The key is taken from spec.code before insert is called, so the move does not empty it
    // first; spec must not be used after this line.
    codes.specs_per_code[spec.code].insert(std::move(spec));
    ++count;
  }
  if (in.bad()) throw std::runtime_error("Læsefejl");
  logging::log_debug() << "antal momskoder indlæst: " << count << ", specs_per_code.size() : "
                       << static_cast<std::uint64_t>(codes.specs_per_code.size());
  codes.log();
  logging::log_debug() << "vat read";
  return codes;
}

// Every standard exception, those of parse_float included, leaves as a std::runtime_error that
// names the file, so callers cannot tell the causes apart by type.
Vat_codes read_vat_codes_file(const std::filesystem::path& path) {
  try {
    Regular_ifstream in(path);
    in.require_open("filen kunne ikke åbnes");
    return read_vat_codes(in);
  } catch (const std::exception& e) {
    throw std::runtime_error("Fejl ved læsning af fil med momskoder, \"" + path.string() +
                             "\":\n" + user_error_text(e));
  }
}

void write_vat_codes(std::ostream& out, const Vat_codes& codes) {
  csv::writer writer(out, vat_codes_header(), csv::dialect{';', true});
  if (out.fail()) throw std::runtime_error("Skrivefejl");
  for (const auto& [code, specs] : codes.specs_per_code) {
    for (const Vat_code& spec : specs) {
      // Both numbers are written with a decimal point, which parse_float accepts as well as a
      // comma.
      writer.write_record({spec.code, spec.vat_account, spec.valid_from.to_string(),
                           format_float(spec.percentage), format_float(spec.deduction_factor),
                           spec.comment});
      if (out.fail()) throw std::runtime_error("Skrivefejl");
    }
  }
}

}  // namespace sarnik
