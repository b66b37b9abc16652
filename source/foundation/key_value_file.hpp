#pragma once
// Key/value files (master data, company information, settings): two-column
// files of the program's CSV dialect, one record (key, value) per entry.
#include <istream>
#include <map>
#include <ostream>
#include <string>

namespace sarnik {

// Reads every record of at least two fields into `values`: the first field is
// the key, the second the value (a later record with the same key wins, further
// fields are ignored, shorter records skipped). Entries already in `values`
// stay unless a record replaces them. Throws the CSV reader's errors.
void read_key_value_file(std::istream& input, std::map<std::string, std::string>& values);

// Writes one record per entry in key order, with ';' and every non-empty field
// quoted. An empty value is written as nothing, so it reads back as absent.
// Reports nothing: the stream's state tells whether it succeeded.
void write_key_value_file(std::ostream& output, const std::map<std::string, std::string>& values);

// The value of `key`, or an empty text when it is absent.
std::string value_or_empty(const std::map<std::string, std::string>& values, const std::string& key);

}  // namespace sarnik
