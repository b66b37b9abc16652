#pragma once
// The self-test group of the chart of accounts, 97 cases: the account-or-
// invoice key once more, the chart reader's rules and the errors it reports
// with their line numbers, then a chart written and read back, navigation
// among its regular accounts, lookups by name, shortcut and number, and the
// properties of single accounts. Every chart is a text held in memory.
namespace sarnik {

// Reading the charts that must be read (outside the checks) leaves the group
// when it throws.
void post_test_layout();

}  // namespace sarnik
