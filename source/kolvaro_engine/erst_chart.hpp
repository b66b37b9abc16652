#pragma once
// The business authority's standard chart of accounts (ERST_kontoplan.csv),
// under whose lines the accounts of a book report their annual figures.
#include <filesystem>
#include <istream>
#include <map>
#include <string>
#include <string_view>

#include "kolvaro_engine/account_type.hpp"
#include "kolvaro_engine/bounded_int.hpp"

namespace sarnik {

// One line of the standard chart. A non-empty marker forbids a book's
// accounts to report under the line.
struct ERST_account {
  ERST_account_number number;
  std::string marker;
  std::string text;

  // "<number>, <marker>, <text>", or "<number>, <text>" for a line without a
  // marker; empty for the empty line (invalid number).
  std::string display_text() const;

  friend bool operator==(const ERST_account&, const ERST_account&) = default;
};

class ERST_chart {
 public:
  // Whether the chart has the line.
  bool contains(ERST_account_number number) const { return accounts.contains(number); }
  // A copy of the line, or the empty line (invalid number) when absent.
  ERST_account get(ERST_account_number number) const;
  // The stored line; std::out_of_range when absent.
  const ERST_account& at(ERST_account_number number) const { return accounts.at(number); }
  // The line "Øreafrunding/kassedifferencer" that takes rounding differences.
  ERST_account_number rounding_account() const { return cash_difference_account; }

  std::map<ERST_account_number, ERST_account> accounts;
  ERST_account_number assets_start;             // the line "AKTIVER"
  ERST_account_number liabilities_start;        // the line "PASSIVER"
  ERST_account_number cash_difference_account;  // "Øreafrunding/kassedifferencer"
};

// The standard chart read from a stream without a header line. Refused lines
// raise "Fejl ved behandling af linie <n> af ERST kontoplan: <reason>"; a read
// error "Fejl ved læsning af ERST kontoplan"; a missing special line
// "Problem i ERST kontoplan: '<title>' ikke fundet". CSV errors pass unchanged.
ERST_chart read_erst_chart(std::istream& in);

// read_erst_chart on the file; every failure becomes
// "Fejl ved læsning af fil med ERST kontoplan, \"<path>\":\n<reason>".
ERST_chart read_erst_chart_file(const std::filesystem::path& path);

// Empty text gives an invalid number; any other text that is not 1..9999
// raises std::runtime_error "\"<text>\" er ikke et gyldigt ERST-kontonummer".
ERST_account_number parse_erst_account_number(std::string_view text);

// Refuses (std::runtime_error "Konto <n> henviser til ERST-konto <e>, ...")
// an account of the number and type that may not report under `erst`: a line
// the chart lacks or that is marked, or one outside the type's part of the
// chart (operating below AKTIVER, assets between AKTIVER and PASSIVER,
// liabilities above PASSIVER). An invalid `erst` passes.
void check_erst_mapping(const ERST_chart& chart, Account_number number, Account_type type,
                        ERST_account_number erst);

}  // namespace sarnik
