// Arbitrary bytes as the book index, as the settings file and as a settings
// value. The index reader may refuse the bytes with an error, but never
// crash, trip a sanitizer or reach a contract check; what it accepts has
// folder numbers from 1 and no number or name twice, and writes and reads
// back to the same entries. The settings are read row by row: a row that
// does not read is handed back as its line stood; of the settings read,
// every value that reads back whole alone does so in the whole file too;
// and a save, which writes the rows that did not read after them as they
// stood, gives back those values and those rows unread.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/csv.hpp"
#include "foundation/key_value_file.hpp"
#include "kolvaro_engine/book_index.hpp"
#include "kolvaro_engine/user_settings.hpp"

namespace {

using namespace sarnik;

void check(bool condition) {
  if (!condition) std::abort();
}

void index(const std::string& bytes) {
  std::vector<Book_index_entry> entries;
  try {
    std::istringstream in(bytes);
    entries = parse_index(in, "index.csv");
  } catch (const std::runtime_error&) {
    return;
  }
  std::set<std::int32_t> numbers;
  std::set<std::string> names;
  for (const auto& entry : entries) {
    check(entry.number >= 1);
    check(!entry.name.empty());
    check(numbers.insert(entry.number).second);
    check(names.insert(entry.name).second);
  }
  std::ostringstream out;
  write_index_rows(out, "Kolvaro version 1.0.22, Linux 64bit\n", entries);
  std::istringstream again(out.str());
  const auto read_back = parse_index(again, "index.csv");
  check(read_back.size() == entries.size());
  for (const auto& entry : entries) check(names.contains(entry.name));
  for (const auto& entry : read_back) check(numbers.contains(entry.number) && names.contains(entry.name));
}

// The lines of `bytes` as a reader takes them: split at LF, none after a
// last LF, a leading byte-order mark not part of the first.
std::vector<std::string> lines_of(const std::string& bytes) {
  std::vector<std::string> lines;
  std::istringstream in(bytes);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (!lines.empty() && lines.front().starts_with("\xEF\xBB\xBF")) lines.front().erase(0, 3);
  return lines;
}

void settings(const std::string& bytes) {
  std::map<std::string, std::string> read;
  std::vector<Unread_row> unread;
  char separator = ';';
  try {
    std::istringstream in(bytes);
    unread = read_key_value_rows(in, read);
    // The separator the rows were read with, as that reader found it.
    std::istringstream first(bytes);
    separator =
        csv::reader(first, false, csv::dialect{0, true, 1u << 1, whole_form_line_limit, true}).get_dialect().separator;
  } catch (const std::runtime_error&) {
    return;  // the whole file: UTF-16
  }
  const std::vector<std::string> lines = lines_of(bytes);
  int previous = 0;
  for (const Unread_row& row : unread) {
    check(row.line > previous && row.line <= static_cast<int>(lines.size()));
    check(row.text == lines[row.line - 1]);
    check(!row.reason.empty());
    previous = row.line;
  }
  std::map<std::string, std::string> kept;
  for (const auto& [key, value] : read)
    if (reads_back_whole(key, value)) kept[key] = value;
  {
    std::ostringstream out;
    write_key_value_file(out, kept);
    std::istringstream again(out.str());
    std::map<std::string, std::string> back;
    check(read_key_value_rows(again, back).empty());
    check(back == kept);
  }
  // Saved with the rows that did not read, under a first row that sets the
  // separator as it was: every setting comes back, and every such row
  // again as it stood, unread.
  if (kept.empty() || separator != ';') return;
  std::ostringstream out;
  write_key_value_file(out, kept, unread);
  std::istringstream again(out.str());
  std::map<std::string, std::string> back;
  const std::vector<Unread_row> unread_again = read_key_value_rows(again, back);
  check(back == kept);
  check(unread_again.size() == unread.size());
  for (std::size_t i = 0; i < unread.size(); ++i) check(unread_again[i].text == unread[i].text);
}

void zoom(const std::string& bytes) {
  const double value = parse_non_negative_double(bytes);
  check(std::isfinite(value));
  if (value < 0) return;
  const std::string text = non_negative_double_to_text(value);
  check(!text.empty());
  // Six significant digits: the text reads back close to the value.
  const double again = parse_non_negative_double(text);
  check(again >= 0 && std::fabs(again - value) <= value * 1e-5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  index(bytes);
  settings(bytes);
  zoom(bytes);
  return 0;
}
