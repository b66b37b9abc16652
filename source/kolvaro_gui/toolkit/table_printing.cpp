/*
 * Lays a table out as lines of text and streams them to a printer. print_table settles the column
 * widths through fit_print_widths, on columns first narrowed by fitted_to_content if one asks for
 * it, then builds one Text_field per column. Headings and cells pass through the same fields and
 * separator, so they line up. The cell reader may be called twice for one cell and has to give the
 * same text both times.
 */
#include "kolvaro_gui/toolkit/table_printing.hpp"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "foundation/contract.hpp"
#include "foundation/logging.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_gui/toolkit/page_formatter.hpp"
#include "kolvaro_gui/toolkit/text_field.hpp"

namespace sarnik {
namespace {

// The width sum and the line building both take the separator from here, which keeps them in step
// if its length changes.
const std::string& column_separator() {
  static const std::string separator(2, ' ');
  return separator;
}

constexpr int narrowest_elastic = 5;

// Counts code points, not bytes: "år" is 3 bytes of UTF-8 but 2 characters wide.
int text_length(std::string_view text) { return static_cast<int>(utf_convert::ucs_length(text)); }

// The columns with each fit_to_content column's nominal width lowered to its
// widest text.
std::vector<Print_column> fitted_to_content(const std::vector<Print_column>& columns, std::int64_t rows,
                                            const Cell_reader& cell) {
  std::vector<Print_column> fitted = columns;
  for (std::size_t c = 0; c < fitted.size(); ++c) {
    Print_column& column = fitted[c];
    if (!column.fit_to_content || column.elastic) continue;
    int widest = std::max({1, text_length(column.heading1), text_length(column.heading2)});
    // Reading stops once a text reaches the nominal width, as the result cannot exceed it. With
    // nominal width 12, headings of 5 and cells of at most 7 characters, the column becomes 7.
    for (std::int64_t r = 0; r < rows && widest < column.nominal_width; ++r)
      widest = std::max(widest, text_length(cell(r, static_cast<std::int64_t>(c))));
    column.nominal_width = std::min(column.nominal_width, widest);
  }
  return fitted;
}

}  // namespace

// The numberings differ: 0 is centred for FLTK but left for Text_field, and FLTK's 4 is no
// Text_field value and would format as empty text.
int print_alignment(int fltk_alignment) {
  if (fltk_alignment == 4) return Text_field::left;
  if (fltk_alignment == 0) return Text_field::centred;
  return Text_field::right;
}

std::vector<int> fit_print_widths(const std::vector<Print_column>& columns, int line_width) {
  std::vector<int> widths;
  widths.reserve(columns.size());
  int elastic_count = 0;
  long long elastic_sum = 0;
  long long fixed_sum = 0;
  for (const auto& c : columns) {
    widths.push_back(c.nominal_width);
    if (c.elastic) {
      ++elastic_count;
      elastic_sum += c.nominal_width;
    } else {
      fixed_sum += c.nominal_width;
    }
  }
  // The guard keeps size() - 1 from wrapping round when there are no columns.
  if (!columns.empty()) fixed_sum += static_cast<long long>(columns.size() - 1) * column_separator().size();
  // Past this test the elastic columns have room for 5 characters each, so while a shortage
  // remains some column is wider than 5 and the shrinking loop can end.
  if (fixed_sum + narrowest_elastic * elastic_count > line_width)
    throw std::runtime_error("Intern fejl: kan ikke reducere feltbredde tilstrækkeligt");
  if (elastic_count == 0) return widths;

  // Take fixed 10 and elastic 20 and 8. On a line of 50 the fixed sum is 14 with separators, diff
  // is 8, and the elastic columns become 24 and 12. On a line of 30 diff is -12: both lose 3, then
  // the first loses 6 more, giving 11 and 5.
  long long diff = line_width - elastic_sum - fixed_sum;
  while (diff > 0) {
    for (std::size_t i = 0; i < columns.size() && diff > 0; ++i) {
      if (!columns[i].elastic) continue;
      ++widths[i];
      --diff;
    }
  }
  while (diff < 0) {
    bool reduced = false;
    for (std::size_t i = 0; i < columns.size() && diff < 0; ++i) {
      if (!columns[i].elastic || widths[i] <= narrowest_elastic) continue;
      --widths[i];
      ++diff;
      reduced = true;
    }
    check_postcondition(diff == 0 || reduced, "print", "diff == 0 || reduced");
  }
  return widths;
}

void print_table(std::ostream& printer, const std::vector<std::string>& headings,
                 const std::vector<Print_column>& columns, std::int64_t rows, const Cell_reader& cell,
                 const std::string& text, int line_width) {
  if (printer.bad() || printer.fail()) {
    logging::log_debug() << "Expanding_input_table::print: printer not open";
    return;
  }
  const bool fits_content =
      std::any_of(columns.begin(), columns.end(), [](const Print_column& c) { return c.fit_to_content; });
  const std::vector<int> widths =
      fit_print_widths(fits_content ? fitted_to_content(columns, rows, cell) : columns, line_width);
  std::vector<Text_field> fields;
  fields.reserve(columns.size());
  for (std::size_t c = 0; c < columns.size(); ++c)
    fields.push_back(Text_field{widths[c], print_alignment(columns[c].alignment), columns[c].elastic});

  auto join = [&](auto&& text_of) {
    std::string line;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (c > 0) line += column_separator();
      line += fields[c].format(text_of(c));
    }
    return line;
  };

  Page_formatter formatter(printer);
  for (const auto& h : headings) formatter.add_heading(h);
  for (std::size_t h = headings.size(); h < 2; ++h) formatter.add_heading({});
  // Headings use the column's own field, so an overlong one is cut or replaced just like a cell.
  formatter.add_heading(join([&](std::size_t c) -> const std::string& { return columns[c].heading1; }));
  formatter.add_heading(join([&](std::size_t c) -> const std::string& { return columns[c].heading2; }));
  std::string line;
  for (std::int64_t r = 0; r < rows; ++r) {
    line.clear();
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (c > 0) line += column_separator();
      line += fields[c].format(cell(r, static_cast<std::int64_t>(c)));
    }
    line += '\n';
    formatter << line;
  }
  formatter << text;
}

}  // namespace sarnik
