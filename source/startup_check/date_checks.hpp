#pragma once
// The self-test group of the calendar types: reading dates as users type
// them, their text forms and limits, the ISO date-time form, calendar
// arithmetic, local time against UTC (Danish rules expected) and the clock
// (a year after 2020 expected). 115 cases.
namespace sarnik {

// Runs the date cases in their fixed order. An exception while a value is
// computed (a date that should have been read) leaves the group.
void post_test_dates();

}  // namespace sarnik
