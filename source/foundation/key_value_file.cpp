#include "foundation/key_value_file.hpp"

#include <cstdint>
#include <sstream>
#include <vector>

#include "foundation/csv.hpp"

namespace sarnik {

namespace {

constexpr std::uint64_t value_field = 1u << 1;

}  // namespace

void read_key_value_file(std::istream& input, std::map<std::string, std::string>& values, Value_form form) {
  csv::reader reader(input, false, csv::dialect{0, true, form == Value_form::whole ? value_field : 0});
  std::vector<std::string> record;
  while (reader.read_record(record)) {
    if (record.size() >= 2) values[record[0]] = record[1];
  }
}

void write_key_value_file(std::ostream& output, const std::map<std::string, std::string>& values) {
  csv::writer writer(output, {}, csv::dialect{';', true});
  for (const auto& [key, value] : values) writer.write_record({key, value});
}

bool reads_back_whole(const std::string& key, const std::string& value) {
  std::ostringstream out;
  write_key_value_file(out, {{key, value}});
  try {
    std::istringstream in(out.str());
    std::map<std::string, std::string> back;
    read_key_value_file(in, back, Value_form::whole);
    return back.size() == 1 && back.begin()->first == key && back.begin()->second == value;
  } catch (const std::exception&) {
    return false;  // a line the reader refuses (no UTF-8, cut inside its quotes)
  }
}

std::string value_or_empty(const std::map<std::string, std::string>& values, const std::string& key) {
  const auto it = values.find(key);
  return it == values.end() ? std::string() : it->second;
}

}  // namespace sarnik
