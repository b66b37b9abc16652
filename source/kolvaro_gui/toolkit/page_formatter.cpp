/*
 * Collects the text streamed into it as finished pages in memory and sends them on from its
 * destructor. Bytes arrive through the stream buffer half of the object, are joined into UTF-8
 * characters, wrapped at the line width and gathered into lines and pages. The headings are added
 * last, because the total page count is not known earlier. The target is used again at destruction
 * and must therefore outlive the formatter.
 */
#include "kolvaro_gui/toolkit/page_formatter.hpp"

#include <exception>
#include <stdexcept>

#include "foundation/logging.hpp"
#include "foundation/simple_date_time.hpp"
#include "kolvaro_engine/lock_failure_text.hpp"
#include "kolvaro_gui/toolkit/text_field.hpp"
#include "kolvaro_gui/toolkit/text_printer.hpp"

namespace sarnik {
namespace {

constexpr char replacement_character[] = "\xEF\xBF\xBD";  // U+FFFD
// At 80 characters a line this leaves 57 for the heading; 53 is the narrowest line that
// heading_width() accepts.
constexpr int page_number_width = 23;

Text_printer::Implementation* printer_of(std::ostream& target) {
  auto* printer = dynamic_cast<Text_printer*>(&target);
  return printer != nullptr ? printer->implementation() : nullptr;
}

// The heading's width beside the page number; throws "Intern fejl: for lille
// linjebredde" when the line leaves less than 30 characters for it.
int heading_width(int line_width) {
  const int w = line_width - page_number_width;
  if (w < 30) throw std::runtime_error("Intern fejl: for lille linjebredde");
  return w;
}

}  // namespace

Page_formatter::Page_formatter(std::ostream& target)
    : std::streambuf(), std::ostream(nullptr), target_(target) {
  int lines = 20;
  if (Text_printer::Implementation* printer = printer_of(target); printer != nullptr && printer->driver_open()) {
    line_width_ = printer->driver()->characters_per_line();
    lines = printer->driver()->lines_per_page();
  }
  // The first two heading lines are printed even when no heading was given, so their room is taken
  // off here.
  body_lines_ = lines - 2;
  // The stream was built without a buffer and is bad until this call, which also clears its state.
  // On a bad target it keeps the null buffer, by which the destructor knows that there is nothing
  // to print.
  if (target.good()) rdbuf(static_cast<std::streambuf*>(this));
}

// Headings are applied at layout, so a late one also heads pages that were filled before it was
// added. Add them before the text, so that the body line count holds for all pages.
void Page_formatter::add_heading(const std::string& text) {
  headings_.push_back(text);
  if (headings_.size() >= 3) --body_lines_;
}

void Page_formatter::clear_line() {
  text_.clear();
  pending_.clear();
  code_points_ = 0;
  missing_bytes_ = 0;
}

void Page_formatter::new_line() {
  ++line_count_;
  // The line that fills the page ends in a form feed and not in a newline: with 18 body lines, the
  // eighteenth goes out through new_page().
  if (line_count_ >= body_lines_) {
    new_page();
    return;
  }
  page_text_ += text_;
  page_text_ += '\n';
  clear_line();
}

void Page_formatter::new_page() {
  page_text_ += text_;
  page_text_ += '\f';
  pages_.push_back(std::move(page_text_));
  // A moved-from string has an unspecified value, so it is emptied before the next page is
  // gathered.
  page_text_.clear();
  clear_line();
  line_count_ = 0;
}

void Page_formatter::replace() {
  text_ += replacement_character;
  ++code_points_;
  pending_.clear();
  missing_bytes_ = 0;
}

// Text reaches the line in whole characters. For "ø", C3 sets one missing byte and waits in
// pending_; B8 completes it, and the two count as one column. A stray continuation byte or an
// impossible lead byte becomes one replacement character.
void Page_formatter::add_byte(unsigned char b) {
  if (b < 0x80) {
    if (missing_bytes_ > 0) {
      replace();  // the byte itself is lost with the broken sequence
      return;
    }
    text_ += static_cast<char>(b);
    ++code_points_;
  } else if ((b & 0xC0) == 0x80) {
    if (missing_bytes_ == 0) {
      replace();
      return;
    }
    pending_ += static_cast<char>(b);
    if (--missing_bytes_ == 0) {
      text_ += pending_;
      ++code_points_;
      pending_.clear();
    }
  } else {
    if (missing_bytes_ > 0 || (b & 0xF8) == 0xF8) {
      replace();
      return;
    }
    pending_ = static_cast<char>(b);
    missing_bytes_ = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : 3;
  }
}

std::streambuf::int_type Page_formatter::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return 0;
  if (c == '\n') {
    new_line();
  } else if (c == '\f') {
    new_page();
  } else if (c >= 32 && c != 127) {
    // Wrapping waits for the character after a full line, so 80 characters followed by a newline
    // give no extra blank line. It is not done inside a sequence, which would split a character.
    // Control characters other than newline and form feed are dropped.
    if (missing_bytes_ == 0 && code_points_ >= line_width_) new_line();
    add_byte(static_cast<unsigned char>(c));
  }
  return 0;
}

std::streamsize Page_formatter::xsputn(const char_type* s, std::streamsize n) {
  for (std::streamsize i = 0; i < n; ++i) overflow(traits_type::to_int_type(s[i]));
  return n;
}

// Static, with all it needs as arguments, because a deferred call runs after the formatter is
// gone. With first 5, the third page is numbered 7. The time is read once, so the pages of one
// call agree.
std::string Page_formatter::layout(const std::vector<std::string>& headings, const std::vector<std::string>& pages,
                                   int line_width, int first, int total) {
  const int w = heading_width(line_width);
  const Text_field heading_field{w, Text_field::left, true};
  const Text_field right_field{page_number_width, Text_field::right, false};
  const std::string head0 = heading_field.format(headings.empty() ? std::string() : headings[0]);
  const std::string head1 = heading_field.format(headings.size() < 2 ? std::string() : headings[1]);
  std::string further;
  for (std::size_t i = 2; i < headings.size(); ++i) {
    further += headings[i];
    further += '\n';
  }
  const std::string of_pages = " af " + std::to_string(total);
  const std::string time = right_field.format(to_user_text(now()));
  std::string out;
  for (std::size_t n = 0; n < pages.size(); ++n) {
    out += head0;
    out += right_field.format("Side " + std::to_string(first + static_cast<int>(n)) + of_pages);
    out += '\n';
    out += head1;
    out += time;
    out += '\n';
    out += further;
    out += pages[n];
  }
  return out;
}

Page_formatter::~Page_formatter() {
  if (rdbuf() == nullptr) return;
  try {
    // A last line without a newline still counts as text and gets its page.
    if (!text_.empty()) {
      page_text_ += text_;
      clear_line();
    }
    if (!page_text_.empty()) new_page();
    if (pages_.empty()) return;
    heading_width(line_width_);  // a line too narrow fails here, as printing at once would
    Text_printer::Implementation* printer = printer_of(target_);
    if (printer != nullptr && printer->numbers_pages_through_document()) {
      // Counted before the call, since the capture below empties pages_ and the order in which
      // arguments are evaluated is not fixed.
      const int count = static_cast<int>(pages_.size());
      printer->defer_pages(count, [headings = std::move(headings_), pages = std::move(pages_),
                                   width = line_width_](int first, int total) {
        return layout(headings, pages, width, first, total);
      });
      return;
    }
    const int count = static_cast<int>(pages_.size());
    const std::string out = layout(headings_, pages_, line_width_, 1, count);
    target_.write(out.data(), static_cast<std::streamsize>(out.size()));
  } catch (const std::exception& e) {
    logging::log_error() << "~Page_formatter: " << e.what();
    // Reporting the failure may itself throw, and nothing may leave the destructor.
    try {
      if (Text_printer::Implementation* printer = printer_of(target_)) printer->fail(failure_text_for_user(e));
    } catch (...) {
    }
  } catch (...) {
  }
}

}  // namespace sarnik
