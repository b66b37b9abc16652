#pragma once
// How the power-on self-test reports its cases. Every case goes through
// test_passed or test_failed under its case name: a passed case logs
// "test <name> passed" at debug severity, a failed one logs
// "test <name> failed: <message>" at error severity and joins failed_tests.
// The four check forms below build the failure messages; each returns true
// when the case passed. A check never stops its group: the group goes on with
// its next case whatever the outcome.
#include <concepts>
#include <exception>
#include <regex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/utf_convert.hpp"

namespace sarnik {

// The report line of every failed case of this run, in the order they failed.
// The program only appends to it; only its length is read, after the last
// group.
inline std::vector<std::string> failed_tests;

// 0: report to the log alone; 1: failure lines to standard output as well;
// 2: passed lines too. The program leaves it at 0.
inline int post_verbosity = 0;

// Reports a passed case; returns true.
bool test_passed(std::string_view name);
// Reports a failed case with its message and appends its line to
// failed_tests; returns false.
bool test_failed(std::string_view name, std::string_view message);

// The text a value has in a failure message: truth values as "1" and "0",
// whole numbers in decimal, byte strings as they are, UTF-32 and wide strings
// as a hex dump of their bytes in memory, amounts, dates and numbered keys as
// their own text form.
template <class T>
std::string post_value_text(const T& value) {
  if constexpr (std::same_as<T, bool>) {
    return value ? "1" : "0";
  } else if constexpr (std::integral<T>) {
    return std::to_string(value);
  } else if constexpr (std::convertible_to<const T&, std::string_view>) {
    return std::string(std::string_view(value));
  } else if constexpr (std::same_as<T, std::u32string> || std::same_as<T, std::wstring>) {
    return utf_convert::hex_dump(
        std::string_view(reinterpret_cast<const char*>(value.data()), value.size() * sizeof(value[0])));
  } else {
    return value.to_string();
  }
}

// The message of a check_equal mismatch:
// lhs is "<value>", expected "<expected>".
std::string mismatch_message(std::string_view value_text, std::string_view expected_text);

// Passes when the value the group computed equals the expected one (by the
// type's own equality); otherwise fails with mismatch_message. An exception
// thrown while comparing or writing the two values fails the case with
// "exception caught: <what>".
template <class T>
bool check_equal(std::string_view name, const T& value, const std::type_identity_t<T>& expected) {
  std::string message;
  try {
    if (value == expected) return test_passed(name);
    message = mismatch_message(post_value_text(value), post_value_text(expected));
  } catch (const std::exception& e) {
    message = std::string("exception caught: ") + e.what();
  }
  return test_failed(name, message);
}

// Passes when the operation throws E (or a type derived from E).
template <class E, std::invocable Operation>
bool expect_exception(std::string_view name, Operation&& operation) {
  try {
    operation();
  } catch (const E&) {
    return test_passed(name);
  } catch (const std::exception& e) {
    return test_failed(name, std::string("unexpected exception type: std::exception caught: \"") + e.what() + "\"");
  } catch (...) {
    return test_failed(name, "unexpected exception type caught");
  }
  return test_failed(name, "no exception caught");
}

// The compiled form of an ECMAScript pattern; each distinct pattern is
// compiled once per run. Throws std::regex_error for a pattern that does not
// compile.
const std::regex& post_pattern(std::string_view pattern);
// Whether the pattern matches somewhere in the text (not anchored).
bool post_pattern_found(std::string_view text, std::string_view pattern);

// Passes when the operation throws E (or a type derived from E) whose what()
// holds a match of the ECMAScript pattern anywhere in it.
template <class E, std::invocable Operation>
bool expect_exception_matching(std::string_view name, Operation&& operation, std::string_view pattern) {
  try {
    operation();
  } catch (const E& e) {
    if (post_pattern_found(e.what(), pattern)) return test_passed(name);
    return test_failed(name, std::string("unexpected what(): \"") + e.what() + "\", expected pattern \"" +
                                 std::string(pattern) + "\"");
  } catch (const std::exception& e) {
    if (post_pattern_found(e.what(), pattern))
      return test_failed(name, "unexpected exception type std::exception, but correct what() pattern");
    return test_failed(name, std::string("unexpected exception type std::exception and unexpected pattern: \"") +
                                 e.what() + "\"");
  } catch (...) {
    return test_failed(name, "unknown exception type caught");
  }
  return test_failed(name, "no exception caught");
}

// Passes when the operation returns normally.
template <std::invocable Operation>
bool expect_no_exception(std::string_view name, Operation&& operation) {
  try {
    operation();
  } catch (const std::exception& e) {
    return test_failed(name, std::string("exception caught: ") + e.what());
  } catch (...) {
    return test_failed(name, "unexpected exception type caught");
  }
  return test_passed(name);
}

}  // namespace sarnik
