/*
 * Checks the calendar date class from text to arithmetic: texts are read or refused, month names
 * are looked up, and months and days are added within 1900-01-01 to 2099-12-31. The tables for
 * reading and for adding use an empty expected text for a refusal. Refusals are told apart by the
 * Danish message in the exception, which the helper read folds into a short string so that one
 * comparison covers both outcomes. The last test draws random texts and compares the class with a
 * separate reference reader, so a change to the accepted forms has to be made in both.
 */
#include "foundation/simple_date.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <limits>
#include <random>
#include <vector>
#include <sstream>

#include "foundation/simple_date_time.hpp"
#include "foundation/utf_convert.hpp"
#include "support/value_reference.hpp"

namespace sarnik {
namespace {

// "" when the text is refused with "Datoen er ikke gyldig", "?" when refused
// with "Månedsnavn ikke genkendt", else the ISO text of the date.
std::string read(std::string_view text) {
  try {
    return Simple_date{text}.to_string();
  } catch (const Simple_date::bad_date& e) {
    // Copied into a std::string because == on two char pointers would compare addresses, not the
    // text.
    const std::string what = e.what();
    if (what == "Datoen er ikke gyldig") return "";
    if (what == "Månedsnavn ikke genkendt") return "?";
    // No table row expects a text with this start, so a third message from the constructor fails
    // the comparison and is shown in full.
    return "unexpected: " + what;
  }
}

TEST(SimpleDateTest, TypedFormsInTheirOrder) {
  struct Case {
    const char* text;
    const char* iso;
  };
  // The same two digits of a year mean different things by form: 31.12.99 gives 2099, while 070699
  // gives 1999, because six digits without separators put 91 to 99 in the 1900s. For eight digits
  // the third pair picks the order: in 07062019 it is 20, so the day comes first; in 20190607 it
  // is 06, so the year does.
  const Case cases[] = {
      // year-month-day
      {"2019-06-07", "2019-06-07"},
      {"1900-01-01", "1900-01-01"},
      {"2099-12-31", "2099-12-31"},
      // day, month, two-digit year (13..99 is 20yy)
      {"7/6.19", "2019-06-07"},
      {"7/6 19", "2019-06-07"},
      {"7-6-19", "2019-06-07"},
      {"7.6.19", "2019-06-07"},
      {"7 6 19", "2019-06-07"},
      {"7-6-13", "2013-06-07"},
      {"1.4.24", "2024-04-01"},
      {"31.12.99", "2099-12-31"},
      {"7 . 6 - 19", "2019-06-07"},
      // day, month, four-digit year
      {"07/06 2019", "2019-06-07"},
      {"7/6 2019", "2019-06-07"},
      {"7 /     06 2019", "2019-06-07"},
      {"07.06.2019", "2019-06-07"},
      {"7-6-2019", "2019-06-07"},
      {"7  6  2019", "2019-06-07"},
      // eight digits, day first when the third pair is 19 or more
      {"07062019", "2019-06-07"},
      {"20190607", "2019-06-07"},
      {"01011900", "1900-01-01"},
      {"19000101", "1900-01-01"},
      {"31122099", "2099-12-31"},
      // six digits, yy up to 90 is 20yy
      {"070619", "2019-06-07"},
      {"070699", "1999-06-07"},
      {"010190", "2090-01-01"},
      {"010191", "1991-01-01"},
      {"010100", "2000-01-01"},
      // day, three-letter month, two-digit year (always 20yy)
      {"07jun19", "2019-06-07"},
      {"07JuN19", "2019-06-07"},
      {"7 jun 19", "2019-06-07"},
      {"07  jun  19", "2019-06-07"},
      {"07maj19", "2019-05-07"},
      {"07may19", "2019-05-07"},
      {"07okt19", "2019-10-07"},
      {"07oct19", "2019-10-07"},
      {"07jun12", "2012-06-07"},
      {"1jan00", "2000-01-01"},
      // day, three-letter month, four-digit year
      {"07jun2019", "2019-06-07"},
      {"7 jun         2019", "2019-06-07"},
      {"7 DEC 2019", "2019-12-07"},
      // day with optional point, month name of 3 to 9 letters, year
      {"7. juni 2019", "2019-06-07"},
      {"7. januar 2019", "2019-01-07"},
      {"07. marts 2019", "2019-03-07"},
      {"7 februar 2019", "2019-02-07"},
      {"24. DECEMBER 2019", "2019-12-24"},
      {"1.september2019", "2019-09-01"},
      {"7.jun 2019", "2019-06-07"},
      {"29. februar 2020", "2020-02-29"},
      // sanitised first: control bytes dropped, blanks and tabs trimmed
      {"  2019-06-07\t", "2019-06-07"},
      {"2019-\n06-07", "2019-06-07"},
      {"\t7. juni 2019 ", "2019-06-07"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.text), c.iso) << '"' << c.text << '"';
}

TEST(SimpleDateTest, RefusedTexts) {
  struct Case {
    const char* text;
    const char* result;  // "" not valid, "?" unknown month name
  };
  // A text that fits a form but has an unknown name gives "?", as 7 june 2019 does. A text that
  // fits no form gives an empty result whatever its name: december is a known name, but 7 december
  // 19 is refused because a name longer than three letters needs a four-digit year. Small
  // differences decide: 7/6/19 is refused while 7/6 19 is read, and 1.1.00 is refused while 1jan00
  // is read.
  const Case cases[] = {
      {"", ""},
      {"   ", ""},
      {"\t\r\n", ""},
      {"junk", ""},
      {"29. februar 2019", ""},
      {"2019-02-29", ""},
      {"1899-12-31", ""},
      {"2100-01-01", ""},
      {"31122100", ""},
      {"2019-6-7", ""},
      {"2019-06-07T10:00:00", ""},
      {"7/6/2019", ""},
      {"7/6/19", ""},
      {"7-6-12", ""},  // two-digit year 12 or less
      {"7/6 12", ""},
      {"1.1.00", ""},
      {"31.4.24", ""},
      {"0.6.19", ""},
      {"7.13.19", ""},
      {"007.6.19", ""},
      {"7.6.019", ""},
      {"7.6.20190", ""},
      {"7. 6 19 x", ""},
      {"0706201", ""},
      {"070619x", ""},
      {"00062019", ""},
      {"7 . juni 2019", ""},
      {"7. jun 19", ""},
      {"7 juni 19", ""},
      {"7 ju 2019", ""},
      {"7 septembers 2019", ""},
      {"7 jun 019", ""},
      {"7 jun", ""},
      {"jun 7 2019", ""},
      {"7 j\xc3\xbcn 2019", ""},
      {"7 june 2019", "?"},
      {"7 sept 2019", "?"},
      {"7 xyz 19", "?"},
      {"7 mai 2019", "?"},
      {"7 december 19", ""},
      {"7 january 2019", "?"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.text), c.result) << '"' << c.text << '"';
}

// The rows fix the order of the three cleaning steps: control bytes are dropped, then the text is
// cut, then blanks at its ends are trimmed.
TEST(SimpleDateTest, LongTextIsCutBeforeReading) {
  // Cut to 256 code points: what stays decides.
  EXPECT_EQ(read("2019-06-07" + std::string(300, 'x')), "");
  // Cut first, the text would be 256 control bytes and nothing else; the date survives because
  // they are dropped before the counting.
  EXPECT_EQ(read(std::string(300, '\x01') + "2019-06-07"), "2019-06-07");
  // Ten characters of date and 246 blanks make 256, so the x is number 257 and is lost; the blanks
  // left at the end are then trimmed.
  EXPECT_EQ(read("2019-06-07" + std::string(246, ' ') + "x"), "2019-06-07");
  // With one blank fewer the x is number 256 and stays, and a date followed by blanks and an x
  // fits no form.
  EXPECT_EQ(read("2019-06-07" + std::string(245, ' ') + "x"), "");
}

TEST(SimpleDateTest, MonthNames) {
  struct Case {
    const char* name;
    int month;
  };
  const Case cases[] = {
      {"jan", 1},     {"januar", 1},    {"feb", 2},    {"februar", 2},     {"mar", 3},    {"marts", 3},
      {"apr", 4},     {"april", 4},     {"may", 5},    {"maj", 5},         {"jun", 6},    {"juni", 6},
      {"jul", 7},     {"juli", 7},      {"aug", 8},    {"august", 8},      {"sep", 9},    {"september", 9},
      {"oct", 10},    {"okt", 10},      {"oktober", 10}, {"nov", 11},      {"november", 11}, {"dec", 12},
      {"december", 12}, {" \tJUNI ", 6}, {"Okt", 10},
  };
  for (const auto& c : cases) EXPECT_EQ(month_from_name(c.name), c.month) << c.name;
  // Names are matched whole, not by their first three letters, so june and sept are refused.
  // Unlike the reader of whole dates, this lookup does not drop control bytes: a line break after
  // MAJ is refused, though one inside 2019-06-07 is not.
  for (const char* name : {"june", "sept", "", "marts.", "ma j", "MAJ\n", "æbl"}) {
    try {
      month_from_name(name);
      // Reached only when the lookup returned, since a refusal is an exception; without this line
      // an accepted name would pass unnoticed.
      ADD_FAILURE() << name;
    } catch (const Simple_date::bad_date& e) {
      EXPECT_STREQ(e.what(), "Månedsnavn ikke genkendt") << name;
    }
  }
}

TEST(SimpleDateTest, ThreeNumberConstructorChecksTheCalendar) {
  struct Case {
    int y, m, d;
    bool valid;
  };
  // 1900 is divisible by 100 but not by 400 and so has no 29 February, while 2000 has one. The row
  // of zeros is refused, so these numbers cannot be used to make an unset date.
  const Case cases[] = {
      {1900, 1, 1, true},   {2099, 12, 31, true},  {1899, 12, 31, false}, {2100, 1, 1, false},
      {2020, 2, 29, true},  {2019, 2, 29, false},  {2000, 2, 29, true},   {1900, 2, 29, false},
      {2024, 4, 30, true},  {2024, 4, 31, false},  {2024, 0, 1, false},   {2024, 13, 1, false},
      {2024, 1, 0, false},  {2024, 1, -1, false},  {0, 0, 0, false},
  };
  for (const auto& c : cases) {
    // One flag checks both outcomes: a constructed date requires valid to be true, an exception
    // requires it to be false.
    try {
      const Simple_date d(c.y, c.m, c.d);
      EXPECT_TRUE(c.valid) << c.y << '-' << c.m << '-' << c.d;
      EXPECT_EQ(d.year(), c.y);
      EXPECT_EQ(d.month(), c.m);
      EXPECT_EQ(d.day(), c.d);
    } catch (const Simple_date::bad_date& e) {
      EXPECT_FALSE(c.valid) << c.y << '-' << c.m << '-' << c.d;
      EXPECT_STREQ(e.what(), "Datoen er ikke gyldig");
    }
  }
  // Indexed by month number, with 0 and 13 as the neighbours outside the calendar, for which the
  // length is 0 and not an error.
  const int lengths[] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31, 0};
  for (int m = 0; m <= 13; ++m) EXPECT_EQ(days_in_month(2023, m), lengths[m]) << m;
  EXPECT_EQ(days_in_month(2024, 2), 29);
  // The year 2100 lies outside the range of dates, yet its month lengths are still answered.
  EXPECT_EQ(days_in_month(2100, 2), 28);
  EXPECT_EQ(days_in_month(2000, 2), 29);
}

TEST(SimpleDateTest, TextForms) {
  struct Case {
    Simple_date date;
    const char* iso;
    const char* dotted;
    const char* long_form;
  };
  const Case cases[] = {
      {Simple_date(2019, 6, 7), "2019-06-07", "07.06.2019", "7. juni 2019"},
      {Simple_date(2020, 1, 1), "2020-01-01", "01.01.2020", "1. januar 2020"},
      {Simple_date(2020, 12, 24), "2020-12-24", "24.12.2020", "24. december 2020"},
      {Simple_date(1900, 5, 10), "1900-05-10", "10.05.1900", "10. maj 1900"},
      {Simple_date(2099, 10, 31), "2099-10-31", "31.10.2099", "31. oktober 2099"},
      {Simple_date(), "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.date.to_string(), c.iso);
    EXPECT_EQ(to_string(c.date), c.iso);
    EXPECT_EQ(c.date.to_dotted_string(), c.dotted);
    EXPECT_EQ(c.date.to_long_string(), c.long_form);
    std::ostringstream os;
    os << c.date;
    EXPECT_EQ(os.str(), c.iso);
    // Every text form reads back to the same date.
    if (c.date.is_set()) {
      // The unset date is left out of the round trip because its text is empty, and the
      // constructor refuses an empty text instead of reading it as unset.
      EXPECT_EQ(Simple_date{c.date.to_string()}, c.date);
      EXPECT_EQ(Simple_date{c.date.to_dotted_string()}, c.date);
      EXPECT_EQ(Simple_date{c.date.to_long_string()}, c.date);
    }
  }
}

TEST(SimpleDateTest, UnsetDateAndTryParse) {
  const Simple_date unset;
  EXPECT_FALSE(unset.is_set());
  EXPECT_EQ(unset.year(), 0);
  // The unset date sorts before the earliest real one, so in a sorted list unset dates come first.
  EXPECT_LT(unset, Simple_date(1900, 1, 1));
  // This function turns both kinds of refusal into the unset date. The reason is lost, and a
  // caller has to test the result with is_set.
  EXPECT_EQ(try_parse_date("junk"), unset);
  EXPECT_EQ(try_parse_date(""), unset);
  EXPECT_EQ(try_parse_date("7 june 2019"), unset);
  EXPECT_EQ(try_parse_date("29.2.19"), unset);
  EXPECT_EQ(try_parse_date("7/6 19"), Simple_date(2019, 6, 7));
  Simple_date d;
  EXPECT_THROW(d.add_days(1), Simple_date::bad_date);
  // Refused although a step of zero changes nothing: the need for a set date does not depend on
  // the step.
  EXPECT_THROW(d.add_days(0), Simple_date::bad_date);
  EXPECT_THROW(d.add_months(1), Simple_date::bad_date);
  // Were an unset date counted as month 0 of year 0, 22801 months later would be January 1900,
  // inside the range. The refusal must therefore come from the date being unset, not from a range
  // check on the result alone.
  EXPECT_THROW(d.add_months(1900 * 12 + 1), Simple_date::bad_date);
  EXPECT_EQ(d, unset);
}

TEST(SimpleDateTest, CalendarOrder) {
  // 2 January before 1 February shows that the month outranks the day, and 31 December 2019 before
  // 1 January 2020 that the year outranks both.
  const Simple_date ordered[] = {Simple_date(), Simple_date(1900, 1, 1), Simple_date(1900, 1, 2),
                                 Simple_date(1900, 2, 1), Simple_date(2019, 12, 31), Simple_date(2020, 1, 1)};
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    EXPECT_LT(ordered[i], ordered[i + 1]);
    EXPECT_FALSE(ordered[i + 1] < ordered[i]);
    EXPECT_NE(ordered[i], ordered[i + 1]);
  }
}

TEST(SimpleDateTest, AddingMonthsAndDays) {
  struct Case {
    Simple_date from;
    char unit;  // 'm' months, 'd' days
    int n;
    const char* to;  // "" refused
  };
  // Adding months keeps the day where the target month has it and else takes that month's last
  // day: 31 January 2020 plus 1 gives 29 February. From January 1900, 2399 months are 199 years
  // and 11 months, which is December 2099, the last month allowed. The largest and smallest int
  // must be refused without wrapping round into the range; the smallest is written as a difference
  // because 2147483648 does not fit an int.
  const Case cases[] = {
      {Simple_date(2019, 1, 31), 'm', 1, "2019-02-28"},
      {Simple_date(2020, 1, 31), 'm', 1, "2020-02-29"},
      {Simple_date(2020, 2, 29), 'm', 12, "2021-02-28"},
      {Simple_date(2020, 3, 31), 'm', -1, "2020-02-29"},
      {Simple_date(2019, 3, 31), 'm', -1, "2019-02-28"},
      {Simple_date(2019, 12, 15), 'm', 1, "2020-01-15"},
      {Simple_date(2019, 1, 15), 'm', -1, "2018-12-15"},
      {Simple_date(2019, 1, 15), 'm', -25, "2016-12-15"},
      {Simple_date(2019, 1, 15), 'm', 0, "2019-01-15"},
      {Simple_date(1900, 1, 31), 'm', 2399, "2099-12-31"},
      {Simple_date(2099, 12, 1), 'm', 1, ""},
      {Simple_date(1900, 1, 31), 'm', -1, ""},
      {Simple_date(2000, 1, 1), 'm', 2147483647, ""},
      {Simple_date(2000, 1, 1), 'm', -2147483647 - 1, ""},
      {Simple_date(2019, 1, 31), 'd', 1, "2019-02-01"},
      {Simple_date(2019, 2, 28), 'd', 1, "2019-03-01"},
      {Simple_date(2020, 2, 28), 'd', 1, "2020-02-29"},
      {Simple_date(2019, 12, 31), 'd', 1, "2020-01-01"},
      {Simple_date(2020, 1, 1), 'd', -1, "2019-12-31"},
      {Simple_date(2020, 3, 1), 'd', -1, "2020-02-29"},
      {Simple_date(2019, 6, 7), 'd', 365, "2020-06-06"},
      {Simple_date(2019, 6, 7), 'd', -60, "2019-04-08"},
      {Simple_date(1900, 1, 1), 'd', 73048, "2099-12-31"},
      {Simple_date(2099, 12, 31), 'd', -73048, "1900-01-01"},
      {Simple_date(2099, 12, 31), 'd', 1, ""},
      {Simple_date(1900, 1, 1), 'd', -1, ""},
      {Simple_date(2000, 1, 1), 'd', 2147483647, ""},
      {Simple_date(2000, 1, 1), 'd', -2147483647 - 1, ""},
  };
  for (const auto& c : cases) {
    // Worked on a copy, so that the starting date is still there to compare with after a refusal.
    Simple_date d = c.from;
    try {
      if (c.unit == 'm')
        d.add_months(c.n);
      else
        d.add_days(c.n);
      // For a row that expects a refusal this fails by itself, since the text of a set date is not
      // empty.
      EXPECT_EQ(d.to_string(), c.to) << c.from << ' ' << c.unit << c.n;
    } catch (const Simple_date::bad_date& e) {
      EXPECT_STREQ(c.to, "") << c.from << ' ' << c.unit << c.n;
      EXPECT_STREQ(e.what(), "Datoen er ikke gyldig");
      EXPECT_EQ(d, c.from) << "a refused step leaves the date as it was";
    }
  }
}

TEST(SimpleDateTest, DayStepsMatchOneDayAtATime) {
  // Walk the whole range one day at a time: each step is the next calendar
  // day, and a jump of n days lands where n single steps do.
  Simple_date d(1900, 1, 1);
  int steps = 0;
  // Ends only on exact equality, so the walk has to hit the last day itself.
  while (d != Simple_date(2099, 12, 31)) {
    Simple_date next = d;
    next.add_days(1);
    const bool month_end = d.day() == days_in_month(d.year(), d.month());
    if (month_end)
      EXPECT_EQ(next.day(), 1) << d;
    else
      EXPECT_EQ(next, Simple_date(d.year(), d.month(), d.day() + 1));
    Simple_date back = next;
    back.add_days(-1);
    // ASSERT leaves the test at the first mismatch; otherwise one error could be reported again
    // for thousands of days.
    ASSERT_EQ(back, d);
    d = next;
    ++steps;
  }
  // 200 years of 365 days and 49 leap days (1904 to 2096, with 2000 among them) are 73049 days,
  // one more than the steps between the first and the last.
  EXPECT_EQ(steps, 73048);
  Simple_date jump(1900, 1, 1);
  jump.add_days(steps);
  EXPECT_EQ(jump, d);
}

TEST(SimpleDateTest, TodayAgreesWithTheClocks) {
  // The date is read before and after the clock so that midnight passing in between does not fail
  // the test: the clock has to agree with one of the two.
  const Simple_date before = Simple_date::today();
  const Simple_date_time local = now();
  const Simple_date after = Simple_date::today();
  EXPECT_TRUE(before == local.date() || after == local.date());
  const Simple_date_time u = utc();
  const Simple_date u_day = utc_today();
  EXPECT_TRUE(u_day == u.date() || u_day == utc().date());
  EXPECT_GE(before.year(), 2024);
}

// A calendar time the runtime cannot turn into local time is refused with the
// Danish text; one outside the calendar's range as any invalid date.
TEST(SimpleDateTest, LocalDateOfACalendarTime) {
  EXPECT_EQ(local_date(std::time_t{1718000000}), Simple_date(2024, 6, 10));  // 2024-06-10 08:13 local
  // 2024-06-09 22:30 UTC is already the 10th in Danish summer time.
  EXPECT_EQ(local_date(std::time_t{1717972200}), Simple_date(2024, 6, 10));
  // The first two values give years too large for the int in struct tm, so the conversion itself
  // fails. The third converts and is refused afterwards for its year. It exceeds a signed 32-bit
  // count, so the braces compile only where time_t is wider.
  struct Case {
    std::time_t clock;
    const char* text;
  } cases[] = {
      {std::numeric_limits<std::time_t>::max(), "Konvertering af time_t til struct tm fejlede"},
      {std::numeric_limits<std::time_t>::min(), "Konvertering af time_t til struct tm fejlede"},
      {std::time_t{4200000000}, "Datoen er ikke gyldig"},  // in 2103
  };
  for (const Case& c : cases) {
    try {
      (void)local_date(c.clock);
      ADD_FAILURE() << c.clock << " read";
    } catch (const Simple_date::bad_date& e) {
      EXPECT_STREQ(e.what(), c.text) << c.clock;
    }
  }
}

// The scanner must take exactly the language of the eight documented patterns
// and give the same dates and refusals.
TEST(SimpleDateTest, ScannerAgreesWithPatternReference) {
  // Texts built slot by slot (day, separator, month, separator, year) from
  // pieces near the edges of the forms, plus loose concatenations.
  // In each slot the pieces before the bar are ordinary, those after it
  // unusual; ordinary ones are picked four times in five.
  const std::vector<std::vector<std::string>> slots = {
      {"7", "07", "31", "1", "|", "0", "123", "", "2019", "20190607", "070619", "07062019", "29"},
      {" ", "-", ".", "/", " / ", ". ", "", "|", "  ", "x", ".-", " . "},
      {"6", "06", "12", "jun", "JuN", "maj", "okt", "oct", "juni", "september", "xyz", "|", "13", "sept", "",
       "æ", "2", "Februar"},
      {" ", "-", ".", "", " - ", "|", "/", "  ", "T"},
      {"19", "2019", "13", "99", "2020", "|", "12", "1900", "2100", "019", "20190", "", "9"},
      {"", "|", " ", "x", "\t", "\x01"},
  };
  // The seed is fixed and std::mt19937 is specified exactly, so each run makes the same texts and
  // a failure can be reproduced. Adding a piece or a further draw changes the texts that follow,
  // and with them the counts checked at the end.
  std::mt19937 random(20240305);
  const auto pick = [&](const std::vector<std::string>& slot) {
    // The position of the bar equals the number of ordinary pieces. A slot needs at least one
    // piece on each side of it, or one of the remainders below would divide by zero.
    const auto bar = static_cast<std::size_t>(std::find(slot.begin(), slot.end(), "|") - slot.begin());
    if (random() % 5 != 0) return slot[random() % bar];
    // Skips the bar itself. In the last slot the bar is at 1 of 6 entries, so the index runs from
    // 2 to 5.
    return slot[bar + 1 + random() % (slot.size() - bar - 1)];
  };
  int dates = 0, unknown_names = 0;
  for (int i = 0; i < 4000; ++i) {
    std::string text;
    for (const auto& slot : slots) text += pick(slot);
    // The added 1 lets the cut keep the whole text and avoids a remainder by zero when the text is
    // empty.
    if (i % 8 == 0) text = text.substr(0, random() % (text.size() + 1));
    // The reference takes text already sanitised, with the same limit of 256, while read gets the
    // raw text; the comparison thus covers the class's own sanitising.
    const std::string clean = utf_convert::sanitize(text, 256);
    const auto expected = reference::reference_date(clean);
    // Stays empty for a refusal that is not about the month name, matching what read returns then.
    std::string wanted;
    if (expected.outcome == reference::Outcome::value)
      wanted = Simple_date(expected.year, expected.month, expected.day).to_string();
    else if (expected.month_name_unknown)
      wanted = "?";
    ASSERT_EQ(read(text), wanted) << '"' << text << '"';
    dates += !wanted.empty() && wanted != "?";
    unknown_names += wanted == "?";
  }
  // The mix reaches every kind of outcome often enough to mean something.
  EXPECT_GT(dates, 300);
  EXPECT_GT(unknown_names, 40);
}

}  // namespace
}  // namespace sarnik
