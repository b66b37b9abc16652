#pragma once
// The printer driver that writes a PDF file: monospaced Courier text on A4,
// the font size chosen so that the given number of characters fills the
// printable width. Toolkit-free.
#include <filesystem>
#include <memory>
#include <string_view>

#include "kolvaro_gui/toolkit/pdf_document.hpp"
#include "kolvaro_gui/toolkit/printer_driver.hpp"
#include "kolvaro_gui/toolkit/text_printer.hpp"

namespace sarnik {

class Pdf_driver : public Printer_driver {
 public:
  // A4 in portrait (210 x 297 mm) or landscape (297 x 210 mm, 20 mm top
  // margin). Throws std::runtime_error "Filen '<path>' kunne ikke åbnes:\n<reason>" when
  // the file cannot be created. Precondition: columns > 0.
  Pdf_driver(const std::filesystem::path& path, int columns, bool portrait);

  bool is_open() override;
  // Abandons the file (the chosen file stays as it was).
  void close() override;
  // Puts the line at its place on the current page; consecutive lines share
  // one text object. Throws std::logic_error "Pdf_printer::line_out:
  // textposition mangler" without a text position and
  // escaped_string's refusal of a control character.
  void line_out(int line, std::string_view text) override;
  int characters_per_line() override { return columns_; }
  int lines_per_page() override { return lines_per_page_; }
  void begin_doc() override;
  void begin_page() override;
  void end_page() override;
  // Completes the file and puts it in the chosen file's place; throws
  // Write_error when that fails.
  void end_doc() override;

  double left_points() const { return left_points_; }
  double top_points() const { return top_points_; }
  double font_size_points() const { return font_size_points_; }
  double line_height_points() const { return line_height_points_; }
  const Paper_format& paper() const { return paper_; }

 private:
  void set_line(int k);
  void end_text_object();

  Pdf_document document_;
  Paper_format paper_;
  int columns_;
  int line_ = 0;
  double left_points_;
  double top_points_;
  double font_size_points_;
  double line_height_points_;
  int lines_per_page_;
  bool page_open_ = false;
  bool positioned_ = false;
};

// A Text_printer writing a PDF file of `characters_per_line` characters a line
// on A4 in the given orientation. Throws as Pdf_driver's constructor.
std::unique_ptr<Text_printer> make_pdf_printer(const std::filesystem::path& path, int characters_per_line,
                                               bool portrait);

}  // namespace sarnik
