#pragma once
// Monospaced text placed in fixed blocks of a PDF page, as the invoice lays
// itself out. Lines are held as UTF-16, so widths and alignments count
// 16-bit units, one per character of the Courier fonts.
#include <string>
#include <string_view>
#include <vector>

#include "kolvaro_gui/toolkit/pdf_document.hpp"

namespace sarnik {

using Text_lines = std::vector<std::u16string>;

// The text cut into lines of at most `line_length` units: at its line breaks
// (CR, CR LF, LF), then at the last blank within the length (the blank goes),
// or hard at the length when there is none. Each line is cleaned first
// (control bytes dropped, blanks and TABs trimmed); a line empty after
// cleaning gives nothing, but an empty text gives one empty line.
// Precondition (fatal): line_length > 0.
Text_lines line_fold(std::string_view text, int line_length);
// Every text folded, all lines in one list.
Text_lines fold_lines(const std::vector<std::string>& texts, int line_length);

// Appends an empty line.
void new_line(Text_lines& lines);
// Appends the text to the last line (adding one to an empty list).
void append_text(Text_lines& lines, std::string_view text);
// Appends the text to the last line (adding one to an empty list), after as
// many blanks as make it end at `column`; a text that does not fit follows
// directly.
void append_right_aligned(Text_lines& lines, std::string_view text, int column);

// A font of the page: a base font of the PDF writer, the width of one
// character as a share of the size, the size in points and the line spacing
// as a share of the size.
struct Block_font {
  std::string name;
  double width_factor = 0.6;
  double size = 12;
  double spacing_factor = 1.0;

  double leading() const { return size * spacing_factor; }
  // How many characters fit `width_points`, fraction dropped.
  int characters_per_line(double width_points) const;
};

// "Courier" and "Courier-Bold" at `size`, spacing 1.0.
Block_font courier_font(double size);
Block_font courier_bold_font(double size);

// One positioned block of text: groups of lines written one after another
// from its top-left corner (x, y), in millimetres from the page's left and
// bottom edges; the first baseline lies one leading below y. The height h
// tells how many lines the block holds; the width is not used in drawing.
class Pdf_printer {
 public:
  Pdf_printer(const Paper_format& paper, Block_font font, double x, double y, double w, double h);

  // How many lines fit the block's height, fraction dropped.
  int line_capacity() const;
  // Writes the block into the document's current page (opening one when
  // none is open). Throws escaped_string's error for a control character and
  // the document's write failure.
  void line_out(Pdf_document& document) const;

  std::vector<Text_lines> groups;

 private:
  Paper_format paper_;
  Block_font font_;
  double x_, y_, w_, h_;
};

}  // namespace sarnik
