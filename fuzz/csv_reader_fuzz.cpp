// Feeds arbitrary bytes to the CSV reader. Besides not crashing, every record
// must hold cleaned fields, and records written back by the writer must read
// back unchanged.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/csv.hpp"
#include "foundation/utf_convert.hpp"

namespace {

using Record = std::vector<std::string>;

void check(bool condition) {
  if (!condition) std::abort();
}

void check_field(const std::string& field) {
  check(sarnik::utf_convert::is_valid_utf8(field));
  check(sarnik::utf_convert::ucs_length(field) <= 256);
  for (const char c : field) check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
  check(field.empty() || (field.front() != ' ' && field.back() != ' '));
}

Record without_trailing_empty_fields(Record r) {
  while (!r.empty() && r.back().empty()) r.pop_back();
  return r;
}

std::vector<Record> read_all(const std::string& bytes, bool header) {
  std::istringstream in(bytes);
  sarnik::csv::reader reader(in, header, sarnik::csv::dialect{0, true});
  std::vector<Record> records;
  Record record;
  while (reader.read_record(record)) records.push_back(record);
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<Record> records;
  try {
    records = read_all(bytes, false);
  } catch (const std::runtime_error&) {
    return 0;
  }
  for (const Record& r : records)
    for (const std::string& f : r) check_field(f);

  // Written back under a one-field header (so the separator detected is ';'),
  // every record whose line fits the line limit reads back the same, up to
  // trailing empty fields, which the dialect cannot tell from absent ones.
  std::ostringstream out;
  sarnik::csv::writer writer(out, {"h"}, sarnik::csv::dialect{';', true});
  std::vector<Record> expected;
  for (const Record& r : records) {
    std::ostringstream line;
    sarnik::csv::writer(line, {}, sarnik::csv::dialect{';', true}).write_record(r);
    if (sarnik::utf_convert::ucs_length(line.str()) > 4096) continue;
    writer.write_record(r);
    expected.push_back(without_trailing_empty_fields(r));
  }
  std::vector<Record> back = read_all(out.str(), true);
  for (Record& r : back) r = without_trailing_empty_fields(r);
  check(back == expected);
  return 0;
}
