#pragma once
// Key/value files (master data, company information, settings): two-column
// files of the program's CSV dialect, one record (key, value) per entry.
#include <climits>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/csv.hpp"

namespace sarnik {

// How a value in quotes is read: cleaned as every field of the CSV dialect is
// (trimmed, cut to csv::field_limit code points), or whole, as it stands
// between its quotes (a file whose values name things, such as folders, that
// another text would name differently).
enum class Value_form { cleaned, whole };

// The longest line of a file read with Value_form::whole, in code points: its
// values name folders, whose path may be PATH_MAX bytes, every one of them a
// quote that the writer doubles; with a key of csv::field_limit code points
// and the quotes and the separator around the two. Every such row that a
// version of the program wrote fits.
inline constexpr int whole_form_line_limit = 2 * PATH_MAX + csv::field_limit + 5;

// Reads every record of at least two fields into `values`: the first field is
// the key, the second the value (a later record with the same key wins, further
// fields are ignored, shorter records skipped). Entries already in `values`
// stay unless a record replaces them. Lines are taken whole up to
// csv::line_limit code points, with Value_form::whole up to
// whole_form_line_limit. Throws the CSV reader's errors.
void read_key_value_file(std::istream& input, std::map<std::string, std::string>& values,
                         Value_form form = Value_form::cleaned);

// A row that read_key_value_rows could not read.
struct Unread_row {
  int line = 0;        // its number, the first line's being 1
  std::string key;     // its first field where that reads alone, else empty
  std::string text;    // the line as it stood, without its line end
  std::string reason;  // the CSV reader's Danish text
};

// As read_key_value_file with Value_form::whole, for a file whose rows each
// stand alone (the user's settings): a row that does not read (no UTF-8, a
// control character, quotes that do not split, as where a line longer than
// whole_form_line_limit is cut) is left out of `values` and handed back, in
// file order, and the rows after it are read. Throws only what concerns the
// whole file: a stream that is not open, a failed read, a file in UTF-16.
std::vector<Unread_row> read_key_value_rows(std::istream& input, std::map<std::string, std::string>& values);

// Writes one record per entry in key order, with ';' and every non-empty field
// quoted. An empty value is written as nothing, so it reads back as absent.
// Reports nothing: the stream's state tells whether it succeeded.
void write_key_value_file(std::ostream& output, const std::map<std::string, std::string>& values);
// The same, then the text of each row in `kept` as it stood, each with a line
// end: rows that did not read, written again as they were found.
void write_key_value_file(std::ostream& output, const std::map<std::string, std::string>& values,
                          const std::vector<Unread_row>& kept);

// Whether the record of `key` and `value`, written by write_key_value_file,
// reads back with read_key_value_rows as that key and that very value: false
// for a value with a control character or a sequence that is no UTF-8, for
// one whose line would be longer than whole_form_line_limit, and for the
// empty value, which reads back as absent.
bool reads_back_whole(const std::string& key, const std::string& value);

// The value of `key`, or an empty text when it is absent.
std::string value_or_empty(const std::map<std::string, std::string>& values, const std::string& key);

}  // namespace sarnik
