/*
 * Drives Page_formatter with a Recording_driver, which notes each call it receives as a string in
 * a vector, and compares the pages rebuilt from those strings by pages_of(). Text is held back
 * until the total page count is known: the formatter's destructor releases it, or the end of the
 * printer when pages are numbered through the document. The block scopes in the tests are
 * therefore part of what is tested, and the vector is declared outside them so that it outlives
 * the printer. Within a block the printer is declared before the formatter, which refers to it and
 * must be destroyed first.
 */
#include "kolvaro_gui/gui_test_kit.hpp"
// The page formatter: pages under headings with "Side n af m" and the time,
// body lines per page, hard wrapping and the treatment of broken UTF-8.
#include "foundation/simple_date_time.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_gui/toolkit/page_formatter.hpp"
#include "kolvaro_gui/toolkit/text_field.hpp"
#include "kolvaro_gui/toolkit/text_printer.hpp"
#include "kolvaro_gui/printing_test_support.hpp"

namespace sarnik {
namespace {

using printing_test::Recording_driver;
using Calls = std::vector<std::string>;

// The pages a driver received: each page's lines (texts only).
std::vector<std::vector<std::string>> pages_of(const Calls& calls) {
  std::vector<std::vector<std::string>> pages;
  for (const auto& call : calls) {
    // A page has to be begun before its first line arrives, as back() on an empty vector is
    // undefined.
    if (call == "begin_page") pages.emplace_back();
    if (call.starts_with("line ")) pages.back().push_back(call.substr(call.find(' ', 5) + 1));
  }
  return pages;
}

// pad() and right() build the two parts of a heading line. The right part is always 23 characters,
// so on a line of 60 the left part has 60 - 23 = 37.
std::string pad(std::string text, int width) { return Text_field{width, Text_field::left, true}.format(text); }
std::string right(std::string text) { return Text_field{23, Text_field::right, false}.format(text); }

std::vector<std::string> numbered_lines(int n) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) lines.push_back("linje " + std::to_string(i));
  return lines;
}

TEST(Page_formatter, NumbersPagesUnderTheHeadingsWithTheTime) {
  Calls calls;
  // The clock is read before and after printing because the minute may turn in between; either
  // time is accepted below.
  const Simple_date_time before = now();
  {
    auto printer = make_text_printer(std::make_unique<Recording_driver>(&calls, 60, 10));
    Page_formatter formatter(*printer);
    EXPECT_EQ(formatter.line_width(), 60);
    // 10 lines less 2 for headings. The two heading lines are counted even though no heading has
    // been added yet.
    EXPECT_EQ(formatter.body_lines(), 8);
    formatter.add_heading("Kontoplan for Æblegården ApS");
    formatter.add_heading("Momskoder");
    // 17 lines at 8 a page make pages of 8, 8 and 1, so the last page is begun by a single line.
    for (const auto& line : numbered_lines(2 * 8 + 1)) formatter << line << '\n';
    EXPECT_TRUE(calls.empty()) << "nothing reaches the printer before the formatter ends";
  }
  const Simple_date_time after = now();
  const auto pages = pages_of(calls);
  ASSERT_EQ(pages.size(), 3u);
  const auto body = numbered_lines(17);
  for (std::size_t p = 0; p < 3; ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    ASSERT_GE(pages[p].size(), 2u);
    EXPECT_EQ(pages[p][0], pad("Kontoplan for Æblegården ApS", 37) + right("Side " + std::to_string(p + 1) + " af 3"));
    // The time as a user reads it, to the minute.
    const std::string& second = pages[p][1];
    // The right part is 23 wide and the time takes 16 of it, which leaves 7 spaces: 37 + 7 = 44.
    // Cutting at a byte position works because this heading is plain ASCII; the first heading,
    // with its Æ and å, would need another offset.
    EXPECT_EQ(second.substr(0, 44), pad("Momskoder", 37) + "       ");
    const std::string time = second.substr(44);
    EXPECT_TRUE(time == to_user_text(before) || time == to_user_text(after)) << time;
    const std::vector<std::string> page_body(pages[p].begin() + 2, pages[p].end());
    const std::size_t first = p * 8;
    const std::vector<std::string> expected(body.begin() + static_cast<long>(first),
                                            body.begin() + static_cast<long>(std::min<std::size_t>(first + 8, 17)));
    EXPECT_EQ(page_body, expected);
  }
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "end_doc"), 1);
}

struct Geometry_case {
  const char* name;
  int columns;
  int lines;
  std::vector<std::string> headings;
  // Lines per page less the number of headings, counted as at least 2: 101 - 2 = 99, and 61 - 3 =
  // 58 with three headings.
  int body_lines;
  // Columns less the 23 of the right part: 132 - 23 = 109. At least 30 must remain, so 53 columns
  // pass with exactly 30 and 52 fail with 29.
  int heading_width;  // -1: nothing printed
};

TEST(Page_formatter, LineWidthAndBodyLinesFollowTheDriverAndTheHeadings) {
  const Geometry_case cases[] = {
      {"two headings leave lines_per_page - 2 body lines", 132, 101, {"a", "b"}, 99, 109},
      {"no headings print empty heading parts", 132, 44, {}, 42, 109},
      {"a third heading takes one body line", 80, 61, {"a", "b", "c"}, 58, 57},
      {"a fourth heading takes another", 80, 27, {"a", "b", "c", "d"}, 23, 57},
      {"53 characters leave a 30-character heading part", 53, 20, {"a", "b"}, 18, 30},
      {"52 characters are too narrow: nothing is printed", 52, 20, {"a", "b"}, 18, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Calls calls;
    // Has to exist before the formatter ends, because the layout error is logged from its
    // destructor.
    gui_test::Log_capture log(logging::severity_level::error);
    auto printer = make_text_printer(std::make_unique<Recording_driver>(&calls, c.columns, c.lines));
    {
      Page_formatter formatter(*printer);
      for (const auto& h : c.headings) formatter.add_heading(h);
      EXPECT_EQ(formatter.body_lines(), c.body_lines);
      // One line more than a page holds, so that exactly two pages result and the second has one
      // body line.
      for (int i = 0; i < c.body_lines + 1; ++i) formatter << "x\n";
    }
    // A destructor cannot report by throwing, so the formatter logs the layout error and the
    // printer keeps it: finish() then throws the same message to the caller.
    if (c.heading_width < 0) {
      EXPECT_TRUE(calls.empty());
      EXPECT_EQ(log.count("~Page_formatter: Intern fejl: for lille linjebredde"), 1u);
      try {
        printer->finish();
        ADD_FAILURE() << "the failed layout was not reported";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Intern fejl: for lille linjebredde");
      }
      continue;
    }
    printer->finish();
    const auto pages = pages_of(calls);
    ASSERT_EQ(pages.size(), 2u);
    // Two heading lines are printed even when fewer headings were given, as they also carry the
    // page number and the time.
    const std::size_t heading_lines = std::max<std::size_t>(c.headings.size(), 2);
    EXPECT_EQ(pages[0].size(), heading_lines + static_cast<std::size_t>(c.body_lines));
    EXPECT_LE(static_cast<int>(pages[0].size()), c.lines) << "a formatted page never exceeds the driver's page";
    EXPECT_EQ(pages[1].size(), heading_lines + 1);
    EXPECT_EQ(pages[0][0], pad(c.headings.empty() ? "" : c.headings[0], c.heading_width) + right("Side 1 af 2"));
    // From the third heading on there is nothing to the right, so these lines are the bare heading
    // without padding.
    for (std::size_t h = 2; h < c.headings.size(); ++h) EXPECT_EQ(pages[1][h], c.headings[h]);
  }
}

struct Body_case {
  const char* name;
  std::string body;
  std::vector<std::string> lines;  // body lines of the single page
};

TEST(Page_formatter, WrapsHardAndRepairsBrokenUtf8) {
  const std::string fffd = "\xEF\xBF\xBD";
  // 59 letters and one æ: 60 characters but 61 bytes, so a wrap that counted bytes would split the
  // æ.
  std::string ae60;
  for (int i = 0; i < 59; ++i) ae60 += "a";
  ae60 += "æ";
  // In the double lead byte case, the first C3 awaits a continuation byte, meets the second C3 and
  // turns into one replacement character, using up both; A5 is then a stray continuation byte and
  // gives the other. Some literals are split, as in "x\xC3" "Ay", because a hex escape takes in
  // all hex digits that follow and would swallow the A.
  const Body_case cases[] = {
      {"a line of 130 characters wraps at exactly 60", std::string(130, 'x') + "\n",
       {std::string(60, 'x'), std::string(60, 'x'), std::string(10, 'x')}},
      {"a multi-byte character at the boundary stays whole", ae60 + "øre\n", {ae60, "øre"}},
      {"C3 41 becomes one replacement character and the A is lost", "x\xC3" "Ay\n", {"x" + fffd + "y"}},
      {"a stray continuation byte is replaced", "x\xA5y\n", {"x" + fffd + "y"}},
      {"a lead byte after a lead byte replaces the first and is lost", "\xC3\xC3\xA5\n", {fffd + fffd}},
      {"F8 is no lead byte", "\xF8z\n", {fffd + "z"}},
      {"a four-byte character passes", "\xF0\x9F\x98\x80!\n", {"\xF0\x9F\x98\x80!"}},
      {"tab, carriage return and DEL vanish", "a\tb\rc\x7f" "d\n", {"abcd"}},
      {"the last line needs no line end", "første\nanden", {"første", "anden"}},
      {"an empty line is kept", "a\n\nb\n", {"a", "", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Calls calls;
    {
      auto printer = make_text_printer(std::make_unique<Recording_driver>(&calls, 60, 30));
      Page_formatter formatter(*printer);
      formatter << c.body;
    }
    const auto pages = pages_of(calls);
    ASSERT_EQ(pages.size(), 1u);
    // The first two lines are the empty headings; the rest must be the body alone.
    EXPECT_EQ(std::vector<std::string>(pages[0].begin() + 2, pages[0].end()), c.lines);
  }
}

TEST(Page_formatter, FormFeedsEndPagesAndFormattersFollowEachOther) {
  Calls calls;
  {
    auto printer = make_text_printer(std::make_unique<Recording_driver>(&calls, 60, 30));
    {
      Page_formatter first(*printer);
      first.add_heading("Konto 1000");
      // The form feed also ends the unfinished line "a", so b begins the next page without a
      // newline before the feed.
      first << "a\fb\n";
    }
    {
      Page_formatter second(*printer);
      second.add_heading("Konto 2000");
      second << "c\n";
    }
  }
  const auto pages = pages_of(calls);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0][0], pad("Konto 1000", 37) + right("Side 1 af 2"));
  EXPECT_EQ(pages[0][2], "a");
  EXPECT_EQ(pages[1][0], pad("Konto 1000", 37) + right("Side 2 af 2"));
  EXPECT_EQ(pages[1][2], "b");
  // Each formatter has its own count here, so the second starts again at 1 although both go into
  // one document.
  EXPECT_EQ(pages[2][0], pad("Konto 2000", 37) + right("Side 1 af 1"));
  EXPECT_EQ(pages[2][2], "c");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "begin_doc"), 1) << "one document";
}

// A printout of several formatters as one document (the account sheets of a
// range): each still begins on its own page under its own headings, and the
// pages are counted through the document.
TEST(Page_formatter, PagesCanBeNumberedThroughTheDocument) {
  Calls calls;
  {
    auto printer = make_text_printer(std::make_unique<Recording_driver>(&calls, 60, 30));
    printer->implementation()->number_pages_through_document();
    {
      Page_formatter first(*printer);
      first.add_heading("Konto 1000");
      first << "a\fb\n";
    }
    {
      // A formatter with a heading but no body adds no page, so the total below is 3 and not 4.
      Page_formatter empty(*printer);
      empty.add_heading("Konto 1500");
    }
    {
      Page_formatter second(*printer);
      second.add_heading("Konto 2000");
      second << "c\n";
    }
    EXPECT_TRUE(calls.empty()) << "the count is known only at the end";
    printer->finish();
  }
  const auto pages = pages_of(calls);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0][0], pad("Konto 1000", 37) + right("Side 1 af 3"));
  EXPECT_EQ(pages[0][2], "a");
  EXPECT_EQ(pages[1][0], pad("Konto 1000", 37) + right("Side 2 af 3"));
  EXPECT_EQ(pages[1][2], "b");
  EXPECT_EQ(pages[2][0], pad("Konto 2000", 37) + right("Side 3 af 3"));
  EXPECT_EQ(pages[2][2], "c");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "end_doc"), 1);

  // A printer dropped without finish prints what it holds all the same.
  calls.clear();
  {
    auto printer = make_text_printer(std::make_unique<Recording_driver>(&calls, 60, 30));
    printer->implementation()->number_pages_through_document();
    // Destroyed before the printer, since it is declared later, so its page is already held when
    // the printer's destructor prints.
    Page_formatter only(*printer);
    only.add_heading("Konto 3000");
    only << "d\n";
  }
  ASSERT_EQ(pages_of(calls).size(), 1u);
  EXPECT_EQ(pages_of(calls)[0][0], pad("Konto 3000", 37) + right("Side 1 af 1"));
}

TEST(Page_formatter, NoBodyOrABadTargetPrintsNothing) {
  Calls calls;
  {
    auto printer = make_text_printer(std::make_unique<Recording_driver>(&calls, 60, 30));
    Page_formatter formatter(*printer);
    // A heading alone does not start a page; without body text not even the document is begun.
    formatter.add_heading("Ingen rækker");
  }
  EXPECT_TRUE(calls.empty());
  {
    // With false as its last argument the driver makes the formatter bad from the start, and text
    // sent to it is dropped without an error.
    auto printer = make_text_printer(std::make_unique<Recording_driver>(&calls, 60, 30, false));
    Page_formatter formatter(*printer);
    EXPECT_TRUE(formatter.bad());
    formatter << "text\n";
  }
  EXPECT_TRUE(calls.empty());
}

TEST(Page_formatter, LongHeadingsAreCutWithAnEllipsisBesideThePageNumber) {
  Calls calls;
  {
    auto printer = make_text_printer(std::make_unique<Recording_driver>(&calls, 60, 30));
    Page_formatter formatter(*printer);
    formatter.add_heading(std::string(50, 'h'));
    formatter << "x\n";
  }
  const auto pages = pages_of(calls);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0][0], std::string(36, 'h') + "…" + right("Side 1 af 1"));
  // Counted in characters: 36 + 1 + 23 = 60. The ellipsis takes three bytes in UTF-8, so size()
  // would give 62.
  EXPECT_EQ(utf_convert::ucs_length(pages[0][0]), 60u);
}

}  // namespace
}  // namespace sarnik
