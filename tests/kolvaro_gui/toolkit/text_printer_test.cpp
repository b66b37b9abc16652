/*
 * Feeds texts to the stream made by make_text_printer and compares the calls noted by its
 * Recording_driver, in order, with an expected list. Document and page begin only when there is
 * something to print; line ends, form feeds, flushes, full lines and the end of the printer push
 * the buffered text out. The failure tests check when the stream turns bad, what finish throws and
 * what the destructor leaves undone. The call list is declared before the printer, because the
 * driver writes to it through a pointer, even during destruction.
 */
#include "kolvaro_gui/gui_test_kit.hpp"
// The printer stream: what a Text_printer asks of its driver for the text
// written to it, and what happens when the driver fails.
#include <sstream>

#include "kolvaro_gui/toolkit/text_printer.hpp"
#include "kolvaro_gui/printing_test_support.hpp"

namespace sarnik {
namespace {

using printing_test::Recording_driver;
using Calls = std::vector<std::string>;

struct Stream_case {
  const char* name;
  std::string input;  // "|" in it flushes the stream at that point
  int columns;
  int lines;
  Calls expected;
};

TEST(Text_printer, TurnsTextIntoDocumentsPagesAndLines) {
  const std::string a200(200, 'a');
  // Each æ takes two bytes in UTF-8, so 100 of them are 200 bytes but 100 columns: the break must
  // come after 80 characters, not 80 bytes.
  std::string ae100;
  for (int i = 0; i < 100; ++i) ae100 += "æ";
  std::string ae80, ae20;
  for (int i = 0; i < 80; ++i) ae80 += "æ";
  for (int i = 0; i < 20; ++i) ae20 += "æ";
  const Stream_case cases[] = {
      {"three letters without a line end are printed when the printer ends",
       "abc", 80, 30, {"begin_doc", "begin_page", "line 0 abc", "end_page", "end_doc"}},
      {"two line ends on an empty buffer are two empty lines",
       "\n\n", 80, 30, {"begin_doc", "begin_page", "line 0 ", "line 1 ", "end_page", "end_doc"}},
      {"a letter and a line end are one line",
       "a\n", 80, 30, {"begin_doc", "begin_page", "line 0 a", "end_page", "end_doc"}},
      {"a form feed alone makes one empty page",
       "\f", 80, 30, {"begin_doc", "begin_page", "end_page", "end_doc"}},
      {"a form feed ends the page; the next line starts a new one at line 0",
       "a\fb\n", 80, 30,
       {"begin_doc", "begin_page", "line 0 a", "end_page", "begin_page", "line 0 b", "end_page", "end_doc"}},
      {"a 200-character line on 80 columns is cut into 80, 80 and 40",
       a200 + "\n", 80, 30,
       {"begin_doc", "begin_page", "line 0 " + a200.substr(0, 80), "line 1 " + a200.substr(80, 80),
        "line 2 " + a200.substr(160), "end_page", "end_doc"}},
      {"a multi-byte character is never split",
       ae100 + "\n", 80, 30, {"begin_doc", "begin_page", "line 0 " + ae80, "line 1 " + ae20, "end_page", "end_doc"}},
      {"tab, carriage return and other control characters vanish",
       "a\tb\rc\x01\n", 80, 30, {"begin_doc", "begin_page", "line 0 abc", "end_page", "end_doc"}},
      {"flushing outputs a partly written line as a line of its own",
       "ab|cd\n", 80, 30, {"begin_doc", "begin_page", "line 0 ab", "line 1 cd", "end_page", "end_doc"}},
      {"flushing an empty buffer prints nothing",
       "|", 80, 30, {}},
      {"the page ends after the line numbered lines_per_page, so it holds one line more",
       "1\n2\n3\n4\n5\n", 80, 3,
       {"begin_doc", "begin_page", "line 0 1", "line 1 2", "line 2 3", "line 3 4", "end_page", "begin_page",
        "line 0 5", "end_page", "end_doc"}},
      {"a form feed after a full page starts and ends an empty page",
       "1\n2\n\f", 80, 1,
       {"begin_doc", "begin_page", "line 0 1", "line 1 2", "end_page", "begin_page", "end_page", "end_doc"}},
      {"nothing written: no document",
       "", 80, 30, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Calls calls;
    {
      // The inner scope destroys the printer before the lists are compared, since its destructor
      // prints an unfinished line and ends the page and the document.
      auto printer = make_text_printer(std::make_unique<Recording_driver>(&calls, c.columns, c.lines));
      ASSERT_TRUE(printer->good());
      std::size_t start = 0;
      // Writes the pieces between the bars with a flush after each but the last: "ab|cd\n" goes
      // out as "ab", flush, "cd\n". When no bar is left, npos - start is still larger than the
      // rest, so substr takes all of it.
      for (;;) {
        const std::size_t bar = c.input.find('|', start);
        *printer << c.input.substr(start, bar - start);
        if (bar == std::string::npos) break;
        *printer << std::flush;
        start = bar + 1;
      }
      EXPECT_TRUE(printer->good());
    }
    EXPECT_EQ(calls, c.expected);
  }
}

TEST(Text_printer, CharactersWrittenOneByOneGiveTheSameLines) {
  // put() reaches the buffer's overflow byte by byte, write() in one piece.
  Calls by_put, by_write;
  // On 10 columns the first line breaks after "første lin"; the tab takes no column, which leaves
  // "jemed tab". "næste side" has exactly 10 characters, and its line end adds no empty line.
  const std::string text = "første linje\tmed tab\n\nåbent\fnæste side\n";
  {
    auto printer = make_text_printer(std::make_unique<Recording_driver>(&by_put, 10, 30));
    for (char c : text) printer->put(c);
  }
  {
    auto printer = make_text_printer(std::make_unique<Recording_driver>(&by_write, 10, 30));
    printer->write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  EXPECT_EQ(by_put, by_write);
  // Equal lists could still be wrong in the same way, so one is also compared with literal calls.
  EXPECT_EQ(by_put, (Calls{"begin_doc", "begin_page", "line 0 første lin", "line 1 jemed tab", "line 2 ", "line 3 åbent",
                           "end_page", "begin_page", "line 0 næste side", "end_page", "end_doc"}));
}

TEST(Text_printer, WithoutAnOpenDriverTheStreamIsBadAndPrintsNothing) {
  Calls calls;
  {
    auto no_driver = make_text_printer(nullptr);
    EXPECT_TRUE(no_driver->bad());
    *no_driver << "text\n\f";
    no_driver->finish();  // no printer chosen: nothing to report
    // The last argument makes the driver count as not open, which must give the same bad stream as
    // a null driver.
    auto closed = make_text_printer(std::make_unique<Recording_driver>(&calls, 80, 30, false));
    EXPECT_TRUE(closed->bad());
    *closed << "text\n\f";
    closed->finish();
  }
  EXPECT_TRUE(calls.empty());
}

TEST(Text_printer, ADriverFailureStopsThePrintoutAndFinishReportsIt) {
  Calls calls;
  gui_test::Log_capture log(logging::severity_level::error);
  auto driver = std::make_unique<Recording_driver>(&calls, 80, 30);
  driver->fail_line(2, "Fejl ved skrivning af filen \"x.pdf\": No space left on device");
  auto printer = make_text_printer(std::move(driver));
  *printer << "one\ntwo\n";
  EXPECT_TRUE(printer->good()) << "the failing line end itself still succeeds";
  *printer << "three\n";
  EXPECT_TRUE(printer->bad()) << "the next line end turns the stream bad";
  *printer << "four\n";
  EXPECT_EQ(calls, (Calls{"begin_doc", "begin_page", "line 0 one"}));
  // Counted after two more line ends have been written: the failure is logged once, not again for
  // each later write.
  EXPECT_EQ(log.count("Text_printer::Implementation::flush: Fejl ved skrivning af filen \"x.pdf\": No space left on device"),
            1u);
  try {
    printer->finish();
    ADD_FAILURE() << "finish reported a failed printout as done";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Fejl ved skrivning af filen \"x.pdf\": No space left on device");
  }
  printer.reset();
  EXPECT_EQ(calls, (Calls{"begin_doc", "begin_page", "line 0 one"})) << "a failed printout is not ended";
}

TEST(Text_printer, DestroyingAfterAFailureEndsNothingAndThrowsNothing) {
  Calls calls;
  auto driver = std::make_unique<Recording_driver>(&calls, 80, 30);
  driver->fail_line(1, "driver error");
  {
    // The driver fails on its first line, when begin_doc and begin_page are already noted. The end
    // of the scope then runs the destructor, which must send neither end_page nor end_doc.
    auto printer = make_text_printer(std::move(driver));
    *printer << "a\nb\n";
  }
  EXPECT_EQ(calls, (Calls{"begin_doc", "begin_page"}));
}

TEST(Text_printer, FinishEndsTheDocumentOnceAndLeavesTheStreamBad) {
  Calls calls;
  auto printer = make_text_printer(std::make_unique<Recording_driver>(&calls, 80, 30));
  *printer << "a\nlast";
  // Prints the buffered "last" as a line of its own before ending page and document. The stream is
  // bad afterwards, so "more" is dropped, and neither the second finish nor the destructor adds a
  // call.
  printer->finish();
  EXPECT_TRUE(printer->bad());
  *printer << "more\n";
  printer->finish();
  printer.reset();
  EXPECT_EQ(calls, (Calls{"begin_doc", "begin_page", "line 0 a", "line 1 last", "end_page", "end_doc"}));
}

TEST(Text_printer, AFailureToEndTheDocumentIsReportedByFinishAndIgnoredByTheDestructor) {
  Calls calls;
  {
    auto driver = std::make_unique<Recording_driver>(&calls, 80, 30);
    driver->fail_end("Kunne ikke erstatte filen \"x.pdf\"");
    auto printer = make_text_printer(std::move(driver));
    *printer << "a\n";
    // The inner catch checks the message and rethrows, so that EXPECT_THROW can still check the
    // type.
    EXPECT_THROW(
        {
          try {
            printer->finish();
          } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Kunne ikke erstatte filen \"x.pdf\"");
            throw;
          }
        },
        std::runtime_error);
  }
  {
    auto driver = std::make_unique<Recording_driver>(&calls, 80, 30);
    // Without a call to finish the failing end comes up in the destructor, and an exception
    // leaving a destructor would normally terminate the program.
    driver->fail_end("ignored");
    auto printer = make_text_printer(std::move(driver));
    *printer << "a\n";
  }
}

TEST(Text_printer, FlushRefusesOtherCharactersWithALogLine) {
  Calls calls;
  gui_test::Log_capture log(logging::severity_level::error);
  Text_printer::Implementation implementation(std::make_unique<Recording_driver>(&calls, 80, 30));
  // Tab is character 9, the number in the log line. Character 0 is accepted, but with an empty
  // buffer it begins no document.
  EXPECT_EQ(implementation.flush('\t'), -1);
  EXPECT_EQ(implementation.flush(0), 0);
  EXPECT_EQ(log.count("Printer::Implementation::flush invalid char 9"), 1u);
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace sarnik
