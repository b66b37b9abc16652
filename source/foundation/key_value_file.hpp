#pragma once
// Key/value files (master data, company information, settings): two-column
// files of the program's CSV dialect, one record (key, value) per entry.
#include <istream>
#include <map>
#include <ostream>
#include <string>

namespace sarnik {

// How a value in quotes is read: cleaned as every field of the CSV dialect is
// (trimmed, cut to csv::field_limit code points), or whole, as it stands
// between its quotes (a file whose values name things, such as folders, that
// another text would name differently).
enum class Value_form { cleaned, whole };

// Reads every record of at least two fields into `values`: the first field is
// the key, the second the value (a later record with the same key wins, further
// fields are ignored, shorter records skipped). Entries already in `values`
// stay unless a record replaces them. Throws the CSV reader's errors.
void read_key_value_file(std::istream& input, std::map<std::string, std::string>& values,
                         Value_form form = Value_form::cleaned);

// Writes one record per entry in key order, with ';' and every non-empty field
// quoted. An empty value is written as nothing, so it reads back as absent.
// Reports nothing: the stream's state tells whether it succeeded.
void write_key_value_file(std::ostream& output, const std::map<std::string, std::string>& values);

// Whether the record of `key` and `value`, written by write_key_value_file,
// reads back with Value_form::whole as that key and that very value: false
// for a value with a control character or a sequence that is no UTF-8, for
// one whose line would be longer than the reader takes (csv::line_limit),
// and for the empty value, which reads back as absent.
bool reads_back_whole(const std::string& key, const std::string& value);

// The value of `key`, or an empty text when it is absent.
std::string value_or_empty(const std::map<std::string, std::string>& values, const std::string& key);

}  // namespace sarnik
