#pragma once
// The self-test groups of text handling: the UTF conversions (21 cases), the
// text cleaners (22 cases) and the Danish locale with its collation (24
// cases).
namespace sarnik {

// UTF-8 to and from UTF-32, code-point counting and cutting, UTF-16 bytes
// with a byte-order mark, wide text.
void post_test_utf();
// Repairing, trimming, sanitising, cutting by code points and by bytes,
// trailing sets, line ends, simple case mapping, whitespace collapsing.
void post_test_sanitize();
// Danish case mapping, comparison and sorting, decimal comma.
void post_test_danish_text();

}  // namespace sarnik
