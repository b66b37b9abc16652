/*
 * Turns characters written to an output stream into lines and pages on a Printer_driver. Printable
 * text collects in buffer_ until a line feed, form feed or flush sends it through flush and
 * output_line, which open the document and page on first need. Driver errors met while printing
 * are remembered and later flushes refused; finish reports the first one by throwing. Deferred
 * pages are laid out at the end, before the document is closed.
 */
#include "kolvaro_gui/toolkit/text_printer.hpp"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "foundation/logging.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_engine/lock_failure_text.hpp"

namespace sarnik {

Text_printer::Implementation::Implementation(std::unique_ptr<Printer_driver> driver) : driver_(std::move(driver)) {}

// Completes the job when finish was not called; finished_ keeps the document from being ended
// twice. Exceptions must not leave a destructor, so errors are dropped here.
Text_printer::Implementation::~Implementation() {
  try {
    print_deferred_pages();
    flush(0);
  } catch (...) {
  }
  if (!finished_ && !failed_) {
    try {
      if (driver_open() && document_started_) {
        if (page_started_) {
          driver_->end_page();
          page_started_ = false;
          line_ = 0;
        }
        driver_->end_doc();
      }
    } catch (...) {
    }
  }
  driver_.reset();
}

bool Text_printer::Implementation::driver_open() const { return driver_ != nullptr && driver_->is_open(); }

int Text_printer::Implementation::limit() const {
  // A driver must give a positive width; 1 keeps the cutting finite anyway.
  return driver_open() ? std::max(driver_->characters_per_line(), 1) : 80;
}

void Text_printer::Implementation::output_line(std::string_view text) {
  if (!driver_open()) return;
  if (!document_started_) {
    driver_->begin_doc();
    document_started_ = true;
  }
  if (!page_started_) {
    driver_->begin_page();
    page_started_ = true;
  }
  driver_->line_out(line_, text);
  ++line_;
  if (line_ > driver_->lines_per_page() && page_started_) {
    driver_->end_page();
    page_started_ = false;
    line_ = 0;
  }
}

int Text_printer::Implementation::flush(int c) {
  // 0 stands for a flush without a character. It still prints buffered text as a line of its own,
  // so flushing in mid-line breaks the line.
  if (c != 0 && c != '\n' && c != '\f') {
    logging::log_error() << "Printer::Implementation::flush invalid char " << c;
    return -1;
  }
  if (failed_) return -1;
  try {
    const bool was_empty = buffer_.empty();
    std::string_view rest = buffer_;
    // Long text wraps at the driver's width: 170 characters at 80 per line give lines of 80, 80
    // and 10.
    while (!rest.empty()) {
      const auto count = utf_convert::ucs_length(rest);
      const int take = static_cast<int>(std::min<std::size_t>(count, static_cast<std::size_t>(limit())));
      const std::size_t bytes = utf_convert::char_length_of_leading_ucs_code_points(rest, take);
      output_line(rest.substr(0, bytes));
      rest.remove_prefix(bytes);
    }
    buffer_.clear();
    // Only a line feed on an empty buffer makes a blank line; otherwise the loop has already ended
    // the line.
    if (was_empty && c == '\n') output_line({});
    if (c == '\f' && driver_open()) {
      if (!document_started_) {
        driver_->begin_doc();
        document_started_ = true;
      }
      if (!page_started_) {
        driver_->begin_page();
        page_started_ = true;
      }
      driver_->end_page();
      page_started_ = false;
      line_ = 0;
    }
    return 0;
  } catch (const std::exception& e) {
    // The text is dropped and 0 returned, so this call counts as done; the next flush returns -1
    // because failed_ is set.
    buffer_.clear();
    logging::log_error() << "Text_printer::Implementation::flush: " << e.what();
    fail(failure_text_for_user(e));
    return 0;
  }
}

void Text_printer::Implementation::fail(const std::string& text) {
  if (failed_) return;
  failed_ = true;
  failure_ = text;
}

void Text_printer::Implementation::defer_pages(int count, Page_layout layout) {
  if (count > 0) deferred_.push_back(Deferred_pages{count, std::move(layout)});
}

void Text_printer::Implementation::print_deferred_pages() {
  std::vector<Deferred_pages> pages;
  // Swapping the list out first keeps the destructor from printing the same pages again after
  // finish.
  pages.swap(deferred_);
  if (failed_) return;
  int total = 0;
  for (const Deferred_pages& part : pages) total += part.count;
  int first = 1;
  try {
    for (const Deferred_pages& part : pages) {
      // Each layout gets its first page number and the total: parts of 3 and 2 pages are called
      // with (1, 5) and (4, 5).
      const std::string text = part.layout(first, total);
      sputn(text.data(), static_cast<std::streamsize>(text.size()));
      if (failed_) return;
      first += part.count;
    }
  } catch (const std::exception& e) {
    logging::log_error() << "Text_printer::Implementation::print_deferred_pages: " << e.what();
    fail(failure_text_for_user(e));
  }
}

void Text_printer::Implementation::finish() {
  // A second call does nothing, even if the first one threw.
  if (finished_) return;
  print_deferred_pages();
  flush(0);
  finished_ = true;
  if (!failed_ && driver_open() && document_started_) {
    try {
      if (page_started_) {
        driver_->end_page();
        page_started_ = false;
        line_ = 0;
      }
      driver_->end_doc();
    } catch (const std::exception& e) {
      logging::log_error() << "Text_printer::Implementation::finish: " << e.what();
      fail(failure_text_for_user(e));
    }
  }
  if (failed_) throw std::runtime_error(failure_);
}

Text_printer::Implementation::int_type Text_printer::Implementation::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return 0;
  // UTF-8 bytes from 128 up arrive as positive numbers and so count as printable. Control
  // characters other than line feed and form feed are dropped without an error.
  if (c >= 32) {
    buffer_.push_back(traits_type::to_char_type(c));
    return c;
  }
  if (c == '\n' || c == '\f') return flush(c) < 0 ? traits_type::eof() : c;
  return 0;
}

std::streamsize Text_printer::Implementation::xsputn(const char_type* s, std::streamsize n) {
  // Runs of printable bytes go in one piece; the rest as overflow takes them.
  std::streamsize i = 0;
  while (i < n) {
    std::streamsize j = i;
    while (j < n && static_cast<unsigned char>(s[j]) >= 32) ++j;
    buffer_.append(s + i, static_cast<std::size_t>(j - i));
    if (j == n) return n;
    if (traits_type::eq_int_type(overflow(traits_type::to_int_type(s[j])), traits_type::eof())) return j;
    i = j + 1;
  }
  return n;
}

int Text_printer::Implementation::sync() { return flush(0); }

Text_printer::Text_printer(std::unique_ptr<Implementation> implementation)
    : std::ostream(nullptr), implementation_(std::move(implementation)) {
  // Without an open driver the stream keeps its null buffer and with it badbit, which callers can
  // test before printing.
  if (implementation_ != nullptr && implementation_->driver_open()) rdbuf(implementation_.get());
}

Text_printer::~Text_printer() {
  // The buffer goes first; the stream must not point at it afterwards.
  rdbuf(nullptr);
  implementation_.reset();
}

void Text_printer::finish() {
  if (rdbuf() == nullptr) return;
  // Detached first, so the stream is already bad if finish throws. Deferred pages still get out,
  // as they are written to the implementation directly.
  rdbuf(nullptr);
  setstate(std::ios::badbit);
  implementation_->finish();
}

// The printer owns the implementation, which owns the driver. A null driver gives a printer whose
// stream is bad from the start.
std::unique_ptr<Text_printer> make_text_printer(std::unique_ptr<Printer_driver> driver) {
  return std::make_unique<Text_printer>(std::make_unique<Text_printer::Implementation>(std::move(driver)));
}

}  // namespace sarnik
