#pragma once
// The printer stream: an std::ostream whose buffer owns one Printer_driver and
// turns the UTF-8 text written to it into documents, pages and lines. '\n'
// ends a line, '\f' ends a page, flushing outputs a partly written line as a
// line of its own; other control characters vanish. A line longer than the
// driver's line is cut into lines at character boundaries. Toolkit-free.
//
// A Text_printer whose driver is missing or not open is in the bad state from
// the start and prints nothing: callers test the stream before printing. A
// driver failure while printing is logged and stops the printout; finish()
// then reports it.
#include <functional>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "kolvaro_gui/toolkit/printer_driver.hpp"

namespace sarnik {

class Text_printer : public std::ostream {
 public:
  class Implementation : public std::streambuf {
   public:
    // Owns the driver (which may be null).
    explicit Implementation(std::unique_ptr<Printer_driver> driver);
    // Outputs a partly written line, ends the page and the document when one
    // was started (unless printing failed) and destroys the driver, ignoring
    // every failure.
    ~Implementation() override;

    // Whether a driver exists and is open.
    bool driver_open() const;
    Printer_driver* driver() const { return driver_.get(); }

    // Outputs the collected bytes as lines of at most characters_per_line
    // characters, then: c == '\n' on an empty buffer outputs an empty line;
    // c == '\f' ends the page (starting document and page first, so the page
    // exists). Returns 0, or -1 for another c (logged) and once printing has
    // failed. A driver exception is logged, marks the printout failed and
    // gives 0 this time.
    int flush(int c);
    // Outputs what is left, ends the page and the document; throws
    // std::runtime_error with the text of the first failure, when printing
    // failed. A failed printout is not ended (a PDF file then keeps its old
    // content). Only the first call does anything.
    void finish();
    // Marks the printout failed with `text` (logged by the caller), so that
    // nothing more is printed and finish() reports it.
    void fail(const std::string& text);
    bool failed() const { return failed_; }

    // Page numbers counted through the whole document, for a printout of
    // several formatters (the account sheets of a range): from now on each
    // Page_formatter hands its pages over with defer_pages instead of
    // printing them, and the first of finish() and the destructor prints
    // them all, in order, numbered 1 to the document's page count.
    void number_pages_through_document() { through_document_ = true; }
    bool numbers_pages_through_document() const { return through_document_; }
    // `count` pages that `layout(first, total)` lays out, numbered from
    // `first` of `total`.
    using Page_layout = std::function<std::string(int first, int total)>;
    void defer_pages(int count, Page_layout layout);

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char_type* s, std::streamsize n) override;
    int sync() override;

   private:
    void output_line(std::string_view text);
    // Lays out and prints the deferred pages (once); a failure marks the
    // printout failed.
    void print_deferred_pages();
    int limit() const;

    std::unique_ptr<Printer_driver> driver_;
    bool document_started_ = false;
    bool page_started_ = false;
    int line_ = 0;
    std::string buffer_;
    bool failed_ = false;
    std::string failure_;
    bool finished_ = false;
    bool through_document_ = false;
    struct Deferred_pages {
      int count;
      Page_layout layout;
    };
    std::vector<Deferred_pages> deferred_;
  };

  // Attached to the buffer only when its driver exists and is open; bad
  // otherwise.
  explicit Text_printer(std::unique_ptr<Implementation> implementation);
  // Ends the printout as Implementation's destructor does.
  ~Text_printer() override;

  Implementation* implementation() const { return implementation_.get(); }
  // Ends the printout and reports a failure (Implementation::finish); the
  // stream is bad afterwards. Does nothing on a stream that was bad from the
  // start (no printer was chosen).
  void finish();

 private:
  std::unique_ptr<Implementation> implementation_;
};

// A Text_printer over `driver`.
std::unique_ptr<Text_printer> make_text_printer(std::unique_ptr<Printer_driver> driver);

}  // namespace sarnik
