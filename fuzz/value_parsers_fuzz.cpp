// Arbitrary bytes into the readers of amounts, quantities, dates, date-times
// and bounded numbers. Nothing may crash or trip a sanitizer, every accepted
// value must print and read back to itself, and for short texts the
// hand-written scanners must agree with the documented patterns (the slow
// std::regex reference).
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "../tests/support/value_reference.hpp"
#include "foundation/money.hpp"
#include "foundation/quantity.hpp"
#include "foundation/simple_date.hpp"
#include "foundation/simple_date_time.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_engine/account_or_invoice_number.hpp"
#include "kolvaro_engine/bounded_int.hpp"
#include "kolvaro_engine/invoice_number.hpp"
#include "kolvaro_engine/transaction_or_invoice_number.hpp"

namespace {

using namespace sarnik;
using reference::Outcome;

void check(bool condition) {
  if (!condition) std::abort();
}

// The reference's regular expressions recurse per character: keep them to
// short texts.
constexpr std::size_t reference_limit = 64;

// A shown amount reads back to itself, except a positive one above the 1e13
// kroner that a text with decimals may denote: that is refused.
void read_back(const std::string& shown, const Money& m) {
  if (m.hundredths() <= 1'000'000'000'000'000) {
    check(Money{shown} == m);
    return;
  }
  bool refused = false;
  try {
    (void)Money{shown};
  } catch (const std::range_error&) {
    refused = true;
  }
  check(refused);
}

void amount(std::string_view text) {
  Outcome outcome = Outcome::value;
  Money m;
  try {
    m = Money{text};
  } catch (const std::invalid_argument&) {
    outcome = Outcome::invalid_argument;
  } catch (const std::range_error&) {
    outcome = Outcome::range_error;
  } catch (const std::out_of_range&) {
    outcome = Outcome::out_of_range;
  }
  // A file reads every typed amount alike, and reaches further only below
  // the bound; what it reads shows and reads back from a file again.
  try {
    const Money stored = Money::from_file_text(text);
    if (outcome == Outcome::value) check(stored == m);
    if (outcome != Outcome::value) check(outcome == Outcome::range_error && stored.hundredths() < 0);
    check(stored.reads_back() && Money::from_file_text(stored.to_string(true)) == stored);
  } catch (const std::invalid_argument&) {
    check(outcome == Outcome::invalid_argument);
  } catch (const std::range_error&) {
    check(outcome == Outcome::range_error);
  }
  if (outcome == Outcome::value && m.is_valid()) {
    // Every amount read from text is one whose text form reads back, within
    // the bound on both sides.
    check(m.reads_back() && m.within_bounds());
    read_back(m.to_string(true), m);
    read_back(m.to_string(false), m.hundredths() < 0 ? -m : m);
  }
  if (text.size() <= reference_limit) {
    const auto expected = reference::reference_amount(std::string(text));
    if (expected.exact) {
      check(outcome == expected.outcome);
      if (outcome == Outcome::value) check(m.hundredths() == expected.hundredths && m.is_valid() == expected.valid);
    }
  }
}

void date(std::string_view text) {
  int outcome = 0;  // 0 date, 1 not valid, 2 unknown month name
  Simple_date d;
  try {
    d = Simple_date{text};
  } catch (const Simple_date::bad_date& e) {
    outcome = std::string_view(e.what()) == "Månedsnavn ikke genkendt" ? 2 : 1;
  }
  check(try_parse_date(text) == d);
  if (outcome == 0) {
    check(d.is_set());
    check(Simple_date{d.to_string()} == d);
    check(Simple_date{d.to_dotted_string()} == d);
    check(Simple_date{d.to_long_string()} == d);
  }
  if (text.size() <= reference_limit) {
    const auto expected = reference::reference_date(utf_convert::sanitize(text, 256));
    if (expected.outcome == Outcome::value)
      check(outcome == 0 && d == Simple_date(expected.year, expected.month, expected.day));
    else
      check(outcome == (expected.month_name_unknown ? 2 : 1));
  }
}

void date_time(std::string_view text) {
  const Simple_date_time t = try_parse_date_time(text);
  if (t.is_set()) check(Simple_date_time{t.to_string()} == t);
}

template <typename Number>
void number(std::string_view text) {
  const Number n{text};
  const std::string shown = n.to_string();
  check(n.is_valid() != shown.empty());
  if (n.is_valid()) check(Number{shown} == n && Number{shown}.is_valid());
  if (!n.is_valid()) check(n.value() == 0);
}

// A quantity shows with every digit it holds and reads back to itself.
void quantity(std::string_view text) {
  const Quantity q{text};
  const std::string shown = q.to_string();
  check(q.is_valid() != shown.empty());
  check(q.decimals() >= 0 && q.decimals() <= Quantity::max_decimals);
  check(q.units() >= 0 && q.units() < 1'000'000'000'000'000'000);
  if (q.is_valid()) check(Quantity{shown} == q && shown.find('e') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  amount(text);
  quantity(text);
  date(text);
  date_time(text);
  number<Account_number>(text);
  number<Year>(text);
  number<Respite_days>(text);
  number<Invoice_number>(text);
  number<Account_or_invoice_number>(text);
  number<Transaction_or_invoice_number>(text);
  return 0;
}
