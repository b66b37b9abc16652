#pragma once
// The self-test group of Money, 77 cases: the Danish text form, reading the
// accepted text forms and refusing others, and the arithmetic, parts and
// rounding that the bookkeeping relies on.
namespace sarnik {

// An exception while an amount is computed (a text that should have been
// read, an amount too large) leaves the group.
void post_test_money();

}  // namespace sarnik
