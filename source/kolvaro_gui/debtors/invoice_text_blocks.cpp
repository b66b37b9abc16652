/*
 * Cuts UTF-8 text into UTF-16 lines of limited length and writes such lines into a PDF page as one
 * positioned block. line_fold does the cutting and fold_lines joins its results for several texts,
 * while the append functions build a line piece by piece at the end of a list. The caller puts
 * finished lists into a Pdf_printer's groups, and line_out then writes them in order, turning each
 * line back into UTF-8. Lengths and columns count UTF-16 units throughout, so folding and right
 * alignment agree.
 */
#include "kolvaro_gui/debtors/invoice_text_blocks.hpp"

#include <stdexcept>

#include "foundation/contract.hpp"
#include "foundation/utf_convert.hpp"

namespace sarnik {

Text_lines line_fold(std::string_view text, int line_length) {
  PRECONDITION(line_length > 0);
  if (text.empty()) return {u""};
  const auto n = static_cast<std::size_t>(line_length);
  Text_lines lines;
  for (const std::string& cleaned : utf_convert::split_lines(text)) {
    std::u16string rest = utf_convert::utf8_to_utf16(cleaned);
    while (rest.size() > n) {
      std::size_t cut = 0;
      // The search starts at index n, so a blank just after a full line still counts: "ab cd" at
      // length 2 gives "ab" and "cd". Index 0 is left out because a cut of 0 means that no blank
      // was found.
      for (std::size_t i = n; i >= 1; --i) {
        if (rest[i] == u' ') {
          cut = i;
          break;
        }
      }
      if (cut > 0) {
        lines.push_back(rest.substr(0, cut));
        rest.erase(0, cut + 1);
      } else {
        lines.push_back(rest.substr(0, n));
        rest.erase(0, n);
      }
    }
    if (!rest.empty()) lines.push_back(std::move(rest));
  }
  return lines;
}

Text_lines fold_lines(const std::vector<std::string>& texts, int line_length) {
  Text_lines lines;
  for (const std::string& text : texts) {
    Text_lines folded = line_fold(text, line_length);
    lines.insert(lines.end(), std::make_move_iterator(folded.begin()), std::make_move_iterator(folded.end()));
  }
  return lines;
}

void new_line(Text_lines& lines) { lines.emplace_back(); }

void append_text(Text_lines& lines, std::string_view text) {
  if (lines.empty()) new_line(lines);
  lines.back() += utf_convert::utf8_to_utf16(text);
}

void append_right_aligned(Text_lines& lines, std::string_view text, int column) {
  if (lines.empty()) new_line(lines);
  const std::u16string units = utf_convert::utf8_to_utf16(text);
  std::u16string& line = lines.back();
  const auto end = line.size() + units.size();
  // With 5 units in the line, a text of 6 and column 20, end is 11 and 9 blanks go in. A negative
  // column is refused before the cast, which would turn it into a huge count.
  if (column >= 0 && end < static_cast<std::size_t>(column)) line.append(static_cast<std::size_t>(column) - end, u' ');
  line += units;
}

int Block_font::characters_per_line(double width_points) const {
  // Courier at 12 points takes 7.2 points a character, so a width of 100 points gives 13.
  return static_cast<int>(width_points / (size * width_factor));
}

Block_font courier_font(double size) { return Block_font{"Courier", 0.6, size, 1.0}; }
Block_font courier_bold_font(double size) { return Block_font{"Courier-Bold", 0.6, size, 1.0}; }

Pdf_printer::Pdf_printer(const Paper_format& paper, Block_font font, double x, double y, double w, double h)
    : paper_(paper), font_(std::move(font)), x_(x), y_(y), w_(w), h_(h) {}

int Pdf_printer::line_capacity() const { return static_cast<int>(mm_to_points(h_) / font_.leading()); }

void Pdf_printer::line_out(Pdf_document& document) const {
  document.set_text_position(mm_to_points(x_), mm_to_points(y_), font_.name, font_.size, font_.spacing_factor);
  for (const Text_lines& group : groups) {
    for (const std::u16string& line : group) {
      const std::string escaped = escaped_string(utf_convert::utf16_to_utf8(line));
      if (!document.text_open) throw std::logic_error("Pdf_printer::line_out: textposition mangler");
      // The PDF operator ' moves to the next line before it shows the string, so an empty line
      // must be written too: it moves the position down.
      document.out << '(' << escaped << ")'\n";
    }
  }
  if (document.text_open) {
    document.out << "ET\n";
    document.text_open = false;
  }
  document.check_output();
}

}  // namespace sarnik
