#pragma once
// kontoplan.csv: the file of a chart of accounts, in a book folder and as the
// standard charts of the installation folder.
#include <filesystem>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "kolvaro_engine/layout.hpp"

namespace sarnik {

// The nine column headers of kontoplan.csv.
const std::vector<std::string>& layout_header();

// One account from one record by the file's record rules (which add the VAT
// code and ERST rules to the account rules). Throws std::runtime_error with
// the rule's Danish text.
Account_description account_description_from_record(const std::vector<std::string>& record);

// The record of one account, nine fields.
std::vector<std::string> account_description_to_record(const Account_description& account);

// The account as kontoplan.csv gives it back: its record written and read
// again (csv::read_back) and judged by the record rules. Every edit of a
// book's chart goes through this, so an account the reader would refuse is
// refused before anything is written, with the reader's text (a name of
// blanks alone is no name), and the chart in memory holds what a reopened
// book holds (further shortcuts lose their blanks and are split at ';'; the
// chart's own rules for names then judge them as the reader does).
Account_description account_as_stored(const Account_description& account);

// Writes the header and one record per account in number order. Throws
// std::runtime_error "Fejl under skrivning af kontoplan" when the header
// could not be written and "Fejl ved skrivning af kontoplan" when a record
// could not.
void write_layout(std::ostream& out, const Layout& layout);

// A chart read from a kontoplan.csv stream. A refused record raises
// "Fejl ved behandling af linie <n> af kontoplan: <reason>"; the CSV reader's
// own errors pass unchanged; a read error raises "Fejl ved læsning af kontoplan".
Layout read_layout(std::istream& in);

// read_layout on the file; every failure becomes
// "Fejl ved læsning af fil med kontoplan, \"<path>\":\n<reason>" (an unopenable
// file's reason is "filen kunne ikke åbnes").
Layout read_layout_file(const std::filesystem::path& path);

// What a new book's chart must hold beyond what the reader checks: at least
// one account (std::runtime_error "Kontoplanen indeholder ingen konti ...")
// and no name or shortcut that is another account's number
// (Layout::check_no_name_is_a_number). A book's own chart is not judged so
// when it is opened or carried into the next year.
void check_chart_for_new_book(const Layout& chart);

// Advice about a chart that is valid but likely to give trouble: an operating
// account after a status account, and shortcuts that hold ';'. Empty text
// when there is nothing to say.
std::string layout_warnings(const Layout& layout);

}  // namespace sarnik
