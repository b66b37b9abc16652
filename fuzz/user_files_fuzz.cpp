// Arbitrary bytes as the book index, as the settings file and as a settings
// value. The index reader may refuse the bytes with an error, but never
// crash, trip a sanitizer or reach a contract check; what it accepts has
// folder numbers from 1 and no number or name twice, and writes and reads
// back to the same entries. Of the settings read, every value that reads
// back whole alone does so in the whole file too.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>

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

void settings(const std::string& bytes) {
  std::map<std::string, std::string> read;
  try {
    std::istringstream in(bytes);
    read_key_value_file(in, read, Value_form::whole);
  } catch (const std::runtime_error&) {
    return;
  }
  std::map<std::string, std::string> kept;
  for (const auto& [key, value] : read)
    if (reads_back_whole(key, value)) kept[key] = value;
  std::ostringstream out;
  write_key_value_file(out, kept);
  std::istringstream again(out.str());
  std::map<std::string, std::string> back;
  read_key_value_file(again, back, Value_form::whole);
  check(back == kept);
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
