#include "startup_check/csv_checks.hpp"

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/csv.hpp"
#include "startup_check/post_report.hpp"

namespace sarnik {

namespace {

using namespace std::string_view_literals;

// The same three lines with a comma, a TAB and a semicolon as separator, the
// last with a UTF-8 byte-order mark and CR LF after every line.
constexpr std::string_view text_a = "\"quoted,;\",unquoted,\"a;b\",c\n\"1\",2,3,\"4\"\r\n\"a\",b,c,\"d,e\"\n";
constexpr std::string_view text_b = "\"quoted,;\"\tunquoted\t\"a;b\"\tc\n\"1\"\t2\t3\t\"4\"\r\n\"a\"\tb\tc\t\"d,e\"\n";
constexpr std::string_view text_c = "\"quoted,;\";unquoted;\"a;b\";c\n\"1\";2;3;\"4\"\r\n\"a\";b;c;\"d,e\"\n";
constexpr std::string_view text_d =
    "\xEF\xBB\xBF\"quoted,;\";unquoted;\"a;b\";c\r\n\"1\";2;3;\"4\"\r\n\"a\";b;c;\"d,e\"\r\n";
// Byte-order marks of UTF-16, big- and little-endian.
constexpr std::string_view text_e1 = "\xFE\xFF"sv;
constexpr std::string_view text_e2 = "\xFF\xFEh"sv;

// The reader with its first line as header and the separator left to it.
csv::reader header_reader(std::istream& in) { return csv::reader(in, true, csv::dialect{0, true}); }

void check_block(std::string_view prefix, std::string_view text) {
  std::istringstream in{std::string(text)};
  csv::reader reader = header_reader(in);
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  while (reader.read_record(record)) records.push_back(record);
  const std::vector<std::string>& header = reader.header();

  const auto name = [prefix](int number) { return std::string(prefix) + std::to_string(number); };
  check_equal(name(1), std::int64_t(records.size()), 2);
  check_equal(name(2), records.at(0).at(0), "1");
  check_equal(name(3), records.at(0).at(1), "2");
  check_equal(name(4), records.at(0).at(2), "3");
  check_equal(name(5), records.at(0).at(3), "4");
  check_equal(name(6), records.at(1).at(3), "d,e");
  check_equal(name(7), field_or_empty(header, 0), "quoted,;");
  check_equal(name(8), field_or_empty(header, 1), "unquoted");
  check_equal(name(9), field_or_empty(header, 2), "a;b");
  check_equal(name(10), field_or_empty(header, 17), "");
  check_equal(name(11), std::int64_t(header.size()), 4);
}

void check_refused(std::string_view name, std::string_view text) {
  expect_exception_matching<std::runtime_error>(
      name,
      [text] {
        std::istringstream in{std::string(text)};
        const csv::reader reader = header_reader(in);
      },
      "UTF-16");
}

}  // namespace

void post_test_csv() {
  check_block("csva", text_a);
  check_block("csvb", text_b);
  check_block("csvc", text_c);
  check_block("csvd", text_d);
  check_refused("csve1", text_e1);
  check_refused("csve2", text_e2);
}

}  // namespace sarnik
