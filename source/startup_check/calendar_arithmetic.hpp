#pragma once
// Dates and date-times some years, months or days later or earlier. Each
// returns a new value and leaves its argument as it was; a date-time keeps its
// time of day. Every one throws Simple_date::bad_date "Datoen er ikke gyldig"
// when the result falls outside 1900-01-01 to 2099-12-31 or the value is unset.
#include "foundation/simple_date.hpp"
#include "foundation/simple_date_time.hpp"

namespace sarnik {

// The same month and day n years on (back); a day the month lacks in the new
// year (29 February) becomes the month's last day.
Simple_date years_later(const Simple_date& date, int n);
Simple_date years_earlier(const Simple_date& date, int n);
Simple_date_time years_later(const Simple_date_time& time, int n);
Simple_date_time years_earlier(const Simple_date_time& time, int n);

// Simple_date::add_months(n) and add_months(-n) on a copy.
Simple_date months_later(const Simple_date& date, int n);
Simple_date months_earlier(const Simple_date& date, int n);
Simple_date_time months_later(const Simple_date_time& time, int n);
Simple_date_time months_earlier(const Simple_date_time& time, int n);

// Simple_date::add_days(n) and add_days(-n) on a copy.
Simple_date days_later(const Simple_date& date, int n);
Simple_date days_earlier(const Simple_date& date, int n);
Simple_date_time days_later(const Simple_date_time& time, int n);
Simple_date_time days_earlier(const Simple_date_time& time, int n);

}  // namespace sarnik
