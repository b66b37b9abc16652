#pragma once
// The self-test group of the CSV reader, 46 cases: finding the separator
// (semicolon, TAB, comma), the header line, quoted fields with separators in
// them, LF and CR LF line ends, a UTF-8 byte-order mark, and the refusal of
// UTF-16 text.
namespace sarnik {

// A reader failure on one of the four texts, or fewer records or fields than
// a case fetches, leaves the group.
void post_test_csv();

}  // namespace sarnik
