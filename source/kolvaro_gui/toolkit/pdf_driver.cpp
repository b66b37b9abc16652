/*
 * Turns numbered text lines into a PDF page by page. The constructor fixes the font size and the
 * lines per page, begin_doc and end_doc enclose the document, and line_out opens pages and text
 * objects as it needs them. The lines share two pieces of state: line_, the line the open text
 * object would write next, and positioned_, which tells whether such an object is open.
 */
#include "kolvaro_gui/toolkit/pdf_driver.hpp"

#include <cmath>
#include <stdexcept>

#include "foundation/contract.hpp"

namespace sarnik {
namespace {

Paper_format a4(bool portrait) { return portrait ? Paper_format(210, 297) : Paper_format(297, 210); }

}  // namespace

Pdf_driver::Pdf_driver(const std::filesystem::path& path, int columns, bool portrait)
    : document_(path, a4(portrait)), paper_(a4(portrait)), columns_(columns) {
  PRECONDITION(columns > 0);
  left_points_ = mm_to_points(paper_.left_mm);
  top_points_ = mm_to_points(paper_.height_mm - paper_.top_mm);
  // Courier advances 0.6 em, so `columns` characters fill the printable width.
  font_size_points_ = mm_to_points(paper_.print_width_mm) / (columns_ * 0.6);
  line_height_points_ = 1.2 * font_size_points_;
  // Rounding down keeps the last line inside the bottom margin, as the invariant below demands.
  // With 80 columns in portrait, 181 mm gives a font of about 10.69 points and a line height of
  // 12.83; 279 mm then holds 61.66 lines, so 61.
  lines_per_page_ = static_cast<int>(std::floor(mm_to_points(paper_.print_height_mm) / line_height_points_));
  if (!document_.is_open()) throw std::runtime_error("Filen '" + path.string() + "' kunne ikke åbnes");
  check_invariant(points_to_mm(line_height_points_ * lines_per_page_) <= paper_.print_height_mm, "Pdf_driver",
                  "points_to_mm ( line_height_points * lines_per_page ) <= paper.print_height_mm");
}

bool Pdf_driver::is_open() { return document_.is_open(); }

void Pdf_driver::close() { document_.close(); }

void Pdf_driver::begin_doc() { document_.start(); }

void Pdf_driver::begin_page() {
  end_page();
  document_.begin_stream();
  line_ = 0;
  page_open_ = true;
}

void Pdf_driver::end_text_object() {
  if (document_.text_open) {
    document_.out << "ET\n";
    document_.text_open = false;
  }
  // Cleared even when the document has already ended the object itself, so the next line sets a
  // new position.
  positioned_ = false;
}

void Pdf_driver::end_page() {
  if (!page_open_) return;
  // The text object must end before the content stream that holds it.
  if (positioned_) end_text_object();
  document_.end_stream();
  page_open_ = false;
}

void Pdf_driver::end_doc() { document_.pdf_print(); }

void Pdf_driver::set_line(int k) {
  if (positioned_) end_text_object();
  if (!page_open_) begin_page();
  document_.set_text_position(left_points_, top_points_ - k * line_height_points_, "Courier", font_size_points_, 1.2);
  line_ = k;
  positioned_ = true;
}

void Pdf_driver::line_out(int k, std::string_view text) {
  // Escaping comes first, so a refused control character throws before the position or the page
  // changes.
  const std::string escaped = escaped_string(text);
  if (k != line_) {
    if (positioned_) end_text_object();
    set_line(k);
  }
  if (!positioned_) set_line(0);
  if (!document_.text_open) throw std::logic_error("Pdf_printer::line_out: textposition mangler");
  document_.out << '(' << escaped << ")'\n";
  ++line_;
  document_.check_output();
}

std::unique_ptr<Text_printer> make_pdf_printer(const std::filesystem::path& path, int characters_per_line,
                                               bool portrait) {
  return make_text_printer(std::make_unique<Pdf_driver>(path, characters_per_line, portrait));
}

}  // namespace sarnik
