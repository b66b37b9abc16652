#pragma once
// Lays out text into numbered pages for a Text_printer. Each page is headed by
// the caller's heading lines: the first with "Side n af m" at its right end,
// the second with the local time as a user reads it ("2026-12-15 07:16"),
// further ones as they are. Nothing reaches the printer before the formatter
// is destroyed; then all its pages go out in one piece, numbered 1 to m of
// its own, or handed to the printer to be numbered through the whole
// document when the printer asks for that
// (Text_printer::Implementation::number_pages_through_document).
// Toolkit-free.
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace sarnik {

class Page_formatter : private std::streambuf, public std::ostream {
 public:
  // `target` must be a Text_printer. Line width and page length come from its
  // open driver (80 characters and 20 lines without one). A formatter on a bad
  // target is bad itself and prints nothing.
  explicit Page_formatter(std::ostream& target);
  // Lays out and prints the pages. A layout failure (a line narrower than 53
  // characters: "Intern fejl: for lille linjebredde") is logged as
  // "~Page_formatter: " and the text, prints nothing of this formatter and
  // marks the Text_printer failed; nothing is thrown.
  ~Page_formatter() override;

  // Appends a heading line; from the third on each takes one body line.
  void add_heading(const std::string& text);

  int line_width() const { return line_width_; }
  int body_lines() const { return body_lines_; }

 private:
  using int_type = std::streambuf::int_type;
  using char_type = std::streambuf::char_type;
  using traits_type = std::streambuf::traits_type;

  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char_type* s, std::streamsize n) override;
  void add_byte(unsigned char b);
  void replace();
  void new_line();
  void new_page();
  void clear_line();
  // The pages under their headings, numbered from `first` of `total`.
  static std::string layout(const std::vector<std::string>& headings, const std::vector<std::string>& pages,
                            int line_width, int first, int total);

  std::ostream& target_;
  std::vector<std::string> headings_;
  std::vector<std::string> pages_;
  int line_width_ = 80;
  int body_lines_ = 18;
  int line_count_ = 0;
  std::string text_;
  std::string pending_;
  int code_points_ = 0;
  int missing_bytes_ = 0;
  std::string page_text_;
};

}  // namespace sarnik
