/*
 * Reads two-column CSV records into a map and writes them back. The plain reader lets the first
 * bad row's error out, while the row reader collects such rows, which the longer writer appends
 * after the good records so that they survive a rewrite. The round-trip check runs writer and row
 * reader on a single record in memory.
 */
#include "foundation/key_value_file.hpp"

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace sarnik {

namespace {

// Bit 1 marks field 1, the value; the key, field 0, is still cleaned.
constexpr std::uint64_t value_field = 1u << 1;

csv::dialect dialect_of(Value_form form) {
  csv::dialect d{0, true};
  if (form == Value_form::whole) {
    d.whole_fields = value_field;
    d.line_limit = whole_form_line_limit;
  }
  return d;
}

// The key of a line that did not read, where it begins with one that reads:
// its first field, read alone. Empty for a line of one field.
std::string key_of(std::string_view line, char separator) {
  // The first field ends at the first separator outside quotes (a doubled
  // quote turns twice).
  bool quoted = false;
  std::size_t end = 0;
  // In "a;b";c the separator at index 2 is inside quotes, so the field ends at index 5.
  for (; end < line.size() && (quoted || line[end] != separator); ++end)
    if (line[end] == '"') quoted = !quoted;
  if (end == line.size()) return {};
  try {
    // The reader takes this one field as its header, so it passes the same checks as in a file.
    std::istringstream in{std::string(line.substr(0, end))};
    const csv::reader reader(in, false, csv::dialect{separator, true});
    return reader.header().size() == 1 ? reader.header().front() : std::string();
  } catch (const std::runtime_error&) {
    return {};  // no UTF-8, a control character
  }
}

}  // namespace

void read_key_value_file(std::istream& input, std::map<std::string, std::string>& values, Value_form form) {
  csv::reader reader(input, false, dialect_of(form));
  std::vector<std::string> record;
  while (reader.read_record(record)) {
    if (record.size() >= 2) values[record[0]] = record[1];
  }
}

std::vector<Unread_row> read_key_value_rows(std::istream& input, std::map<std::string, std::string>& values) {
  csv::dialect d = dialect_of(Value_form::whole);
  d.lines_apart = true;
  csv::reader reader(input, false, d);
  std::vector<Unread_row> unread;
  std::vector<std::string> record;
  for (;;) {
    try {
      if (!reader.read_record(record)) break;
    } catch (const std::runtime_error& error) {
      if (input.bad()) throw;  // a failed read: the lines after it are unknown
      const std::string& line = reader.line_as_it_stood();
      unread.push_back({reader.line_number(), key_of(line, reader.get_dialect().separator), line, error.what()});
      continue;
    }
    if (record.size() >= 2) values[record[0]] = record[1];
  }
  return unread;
}

void write_key_value_file(std::ostream& output, const std::map<std::string, std::string>& values) {
  csv::writer writer(output, {}, csv::dialect{';', true});
  for (const auto& [key, value] : values) writer.write_record({key, value});
}

void write_key_value_file(std::ostream& output, const std::map<std::string, std::string>& values,
                          const std::vector<Unread_row>& kept) {
  write_key_value_file(output, values);
  // Written straight to the stream, because the CSV writer would quote the text anew and change
  // it.
  for (const Unread_row& row : kept) output << row.text << '\n';
}

bool reads_back_whole(const std::string& key, const std::string& value) {
  std::ostringstream out;
  write_key_value_file(out, {{key, value}});
  try {
    std::istringstream in(out.str());
    std::map<std::string, std::string> back;
    // The read must stand first, as it fills the map that the later tests look at. A row that did
    // not read makes the list non-empty and the answer false.
    return read_key_value_rows(in, back).empty() && back.size() == 1 && back.begin()->first == key &&
           back.begin()->second == value;
  } catch (const std::exception&) {
    return false;
  }
}

std::string value_or_empty(const std::map<std::string, std::string>& values, const std::string& key) {
  // find adds no entry for an absent key.
  const auto it = values.find(key);
  return it == values.end() ? std::string() : it->second;
}

}  // namespace sarnik
