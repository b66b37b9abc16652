// The table's clipboard text, paste and dropped files.
#include <FL/Fl.H>

#include <gsl/narrow>

#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/csv.hpp"
#include "foundation/logging.hpp"
#include "foundation/regular_file.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/expanding_input_table.hpp"

namespace sarnik {
namespace {

// Tab-separated, and shared by the writers and the reader, so text copied from a table can be
// pasted back into one.
constexpr csv::dialect clipboard_dialect{'\t', true};

// Gives 0 to 15 for a hex digit in either case and -1 for other characters, which percent_decoded
// takes as a sign to keep the '%'.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// File managers on this platform hand over URIs whose bytes outside the
// unreserved set are written %XX; a path is its decoded bytes. A '%' not
// followed by two hex digits stays.
std::string percent_decoded(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a '%' among the last two characters is copied as it
    // stands. "a%20b" gives 2 * 16 + 0 = 32, a space, and the result is "a b".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

void put_on_clipboard(const std::string& text) {
  // Destination 2 fills both the selection buffer and the clipboard. FLTK takes an int length, so
  // gsl::narrow throws for a longer text instead of cutting it.
  Fl::copy(text.c_str(), gsl::narrow<int>(text.size()), 2, Fl::clipboard_plain_text);
}

}  // namespace

std::string Expanding_input_table::selection_text() {
  // Takes the formatted text, not the shown one, so what is copied can be read back by
  // make_display_element in paste. An empty selection gives an empty string, which paste ignores.
  const Table_selection s = internal_get_selection();
  std::ostringstream out;
  csv::writer writer(out, {}, clipboard_dialect);
  std::vector<std::string> record;
  for (std::int64_t r = s.row_begin; r < s.row_end; ++r) {
    record.clear();
    for (std::int64_t c = s.column_begin; c < s.column_end; ++c)
      record.push_back(get_display_data(r, c, false).formatted_text);
    writer.write_record(record);
  }
  return out.str();
}

std::string Expanding_input_table::table_text() {
  std::ostringstream out;
  std::vector<std::string> record;
  // The heading record comes first and uses the joined one-line form, so a two-line heading does
  // not put a line break into the text.
  for (const Column_layout& layout : column_layouts) record.push_back(layout.one_line_heading);
  csv::writer writer(out, {}, clipboard_dialect);
  writer.write_record(record);
  for (std::int64_t r = 0; r < number_rows; ++r) {
    record.clear();
    for (std::int64_t c = 0; c < number_columns; ++c) record.push_back(get_display_data(r, c, false).formatted_text);
    writer.write_record(record);
  }
  return out.str();
}

void Expanding_input_table::copy_selection() { put_on_clipboard(selection_text()); }

void Expanding_input_table::copy_all() { put_on_clipboard(table_text()); }

// Only asks for the text. FLTK delivers it to this table as an FL_PASTE event, and dispatch then
// calls paste with it.
void Expanding_input_table::paste_from_clipboard() { Fl::paste(*this, 1, Fl::clipboard_plain_text); }

void Expanding_input_table::paste(const std::string& text) {
  if (text.empty()) return;
  try {
    std::istringstream in(text);
    csv::reader reader(in, false, clipboard_dialect);
    std::vector<std::vector<std::string>> records;
    std::size_t widest = 0;
    std::vector<std::string> record;
    while (reader.read_record(record)) {
      // Records may differ in length. The widest one decides whether the block fits, and a shorter
      // one leaves the cells to its right as they were.
      widest = std::max(widest, record.size());
      records.push_back(record);
    }
    const auto count = static_cast<std::int64_t>(records.size());
    const auto width = static_cast<std::int64_t>(widest);
    const Table_selection s = internal_get_selection();
    const std::int64_t selected_rows = s.row_end - s.row_begin;
    const std::int64_t selected_columns = s.column_end - s.column_begin;
    if (count > 1 || width > 1) {
      // A block of several values is accepted in two cases: one cell is selected and the block
      // fits from there, or the selection has exactly its shape. Three records of two fields at
      // row 4, column 1 need 1 + 2 <= number_columns, and 4 + 3 <= number_rows unless the table
      // can grow.
      const bool one_cell = selected_rows == 1 && selected_columns == 1;
      const bool fits_below = (s.row_begin + count <= number_rows || appends_rows) &&
                              s.column_begin + width <= number_columns;
      const bool same_shape = count == selected_rows && width == selected_columns;
      if (!((one_cell && fits_below) || same_shape)) throw std::runtime_error("Dimensioner passer ikke sammen");
      cursor_to(s.row_begin, s.column_begin);
      for (std::int64_t k = 0; k < count; ++k) {
        const std::int64_t row = s.row_begin + k;
        // Rows are added one at a time as the block runs past the end, so the row exists before
        // its cells are set.
        if (row >= number_rows && appends_rows) add_empty_row();
        const auto& fields = records[static_cast<std::size_t>(k)];
        for (std::size_t i = 0; i < fields.size(); ++i) {
          const std::int64_t column = s.column_begin + static_cast<std::int64_t>(i);
          set_display_data(row, column, make_display_element(column, fields[i]));
        }
      }
    } else {
      // A single value fills the whole selection, whatever its size. Without a first field there
      // is nothing to fill with, and the exception becomes the message shown below.
      if (records.empty() || records.front().empty())
        throw std::out_of_range("Der er intet at sætte ind");
      const std::string& value = records.front().front();
      for (std::int64_t r = s.row_begin; r < s.row_end; ++r)
        for (std::int64_t c = s.column_begin; c < s.column_end; ++c)
          set_display_data(r, c, make_display_element(c, value));
    }
    // Only marks the change; report_change tells the owner later, once for the whole paste.
    changed = true;
  } catch (const std::exception& e) {
    logging::log_error() << "Expanding_table::paste exception " << e.what();
    show_exception_message("Sæt ind mislykkedes", e);
  }
}

void Expanding_input_table::received_file_drop() {
  logging::log_trace() << "received_file_drop";
  const char* event_text = Fl::event_text();
  const int length = Fl::event_length();
  // The string is built from pointer and length, and a null pointer or a length of 0 or less gives
  // an empty text and so an empty list of paths.
  const std::string text(event_text != nullptr ? event_text : "",
                         event_text != nullptr && length > 0 ? static_cast<std::size_t>(length) : 0);
  std::vector<std::string> paths;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // Each line has its own try, so an exception for one dropped file is logged and the others are
    // still taken.
    try {
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
      logging::log_debug() << "file drop line:\"" << line << "\"";
      if (line.size() > 6 && line.compare(0, 7, "file://") == 0) line = percent_decoded(line.substr(7));
      logging::log_debug() << "file drop line after trimming:\"" << line << "\"";
      const std::string path = line;
      if (path.empty()) continue;
      logging::log_trace() << "File drop \"" << path << "\"";
      // A folder opens for reading here but cannot be read as a file.
      std::error_code ec;
      const bool folder = std::filesystem::is_directory(std::filesystem::path(path), ec);
      const Regular_ifstream probe(path);
      if (!folder && probe.is_open()) {
        paths.push_back(path);
      } else {
        logging::log_trace() << "Could not open dropped file";
      }
    } catch (const std::exception& e) {
      logging::log_error() << "exception when handling dropped file: \"" << line << "\": " << e.what();
    }
  }
  // Called even when no line gave a readable file, so the handler must accept an empty list.
  handle_file_drop(paths);
}

}  // namespace sarnik
