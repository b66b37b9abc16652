#pragma once
// A book's VAT codes (momskoder.csv): for each short code, its history of
// definitions, each valid from a date until the next one starts. The code
// "-" (no VAT) is built in and can never be defined in a file.
#include <filesystem>
#include <istream>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/simple_date.hpp"

namespace sarnik {

// One dated definition of a code: its rate, account and factor from a day on.
struct Vat_code {
  std::string code;         // trimmed, upper case, at most 5 code points
  std::string vat_account;  // the account receiving the VAT, as the file has it
  Simple_date valid_from;
  float percentage = 0.0f;        // 25 for 25 %
  float deduction_factor = 1.0f;  // the share of the VAT that is posted
  std::string comment;

  friend bool operator==(const Vat_code&, const Vat_code&) = default;
};

// By code (byte order), then by valid-from date.
bool vat_spec_less(const Vat_code& a, const Vat_code& b);

struct Vat_spec_order {
  bool operator()(const Vat_code& a, const Vat_code& b) const { return vat_spec_less(a, b); }
};

class Vat_codes {
 public:
  // The definition of `code` that applies on `date`: "-" gives the
  // built-in one; a date before the code's first definition gives rate 0,
  // factor 1 and an empty account. std::runtime_error
  // "Momskode \"<code>\" er ikke defineret" for a code the register lacks
  // (looked up in Danish upper case, not trimmed).
  Vat_code get(std::string_view code, const Simple_date& date) const;

  // True for "-"; otherwise whether the upper-cased code is defined.
  bool code_exists(std::string_view code) const;

  // One line describing a definition, e.g.
  // "S(Salgsmoms): 25%, gyldig fra 2024-01-01, momskonto \"6000\"".
  static std::string dump(const Vat_code& spec);

  // The whole register to the log at debug severity.
  void log() const;

  friend bool operator==(const Vat_codes&, const Vat_codes&) = default;

  std::map<std::string, std::set<Vat_code, Vat_spec_order>> specs_per_code;
};

// Replaces `to` by a copy of `from`.
void copy_vat_codes(const Vat_codes& from, Vat_codes& to);

// The built-in definition of "-".
Vat_code builtin_no_vat_code();

// Trimmed of blanks and tabs, upper-cased in the Danish locale.
std::string normalize_vat_code(std::string_view text);
constexpr int max_vat_code_length() { return 5; }

// A number of the file: ',' is taken as '.', leading white space skipped, the
// longest number at the start converted, the rest ignored. Throws
// std::invalid_argument "\"<text>\" er ikke et tal" when no number starts the
// text and std::out_of_range "Tallet \"<text>\" er udenfor det tilladte
// område" outside the range of normal floats. Independent of every locale.
float parse_float(std::string_view text);
// Six significant digits, shortest form, '.' as decimal point: 25, 0.5, 12.75.
std::string format_float(float x);

// The header, six fields.
const std::vector<std::string>& vat_codes_header();

// A register read from momskoder.csv. Stops at the first bad record with its
// own error (reserved code, differing VAT account, too long code, bad date,
// bad number); "Læsefejl" on a read error.
Vat_codes read_vat_codes(std::istream& in);

// read_vat_codes on a plain file; every failure becomes
// "Fejl ved læsning af fil med momskoder, \"<path>\":\n<reason>".
Vat_codes read_vat_codes_file(const std::filesystem::path& path);

// Writes the header and every definition; "Skrivefejl" when a record
// could not be written.
void write_vat_codes(std::ostream& out, const Vat_codes& codes);

}  // namespace sarnik
