#include "foundation/key_value_file.hpp"

#include <vector>

#include "foundation/csv.hpp"

namespace sarnik {

void read_key_value_file(std::istream& input, std::map<std::string, std::string>& values) {
  csv::reader reader(input, false, csv::dialect{0, true});
  std::vector<std::string> record;
  while (reader.read_record(record)) {
    if (record.size() >= 2) values[record[0]] = record[1];
  }
}

void write_key_value_file(std::ostream& output, const std::map<std::string, std::string>& values) {
  csv::writer writer(output, {}, csv::dialect{';', true});
  for (const auto& [key, value] : values) writer.write_record({key, value});
}

std::string value_or_empty(const std::map<std::string, std::string>& values, const std::string& key) {
  const auto it = values.find(key);
  return it == values.end() ? std::string() : it->second;
}

}  // namespace sarnik
