#pragma once
// The values every table is made of: one cell (Display_element), one column
// (Column_layout), a place in a table (Table_position), a table's selection
// (Table_selection), and the compact store that holds a table's cells.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sarnik {

class generic_input_field;

// One cell: whether the column's field accepts the text, whether its stored
// form is empty, and its stored, canonical and shown forms. The empty element
// (nobody set the cell) is not valid and blank, with three empty texts.
struct Display_element {
  bool valid = false;
  bool blank = true;
  std::string text;            // stored form; owners read it back
  std::string formatted_text;  // canonical form: clipboard and editor start
  std::string display_text;    // drawn in the cell
  friend bool operator==(const Display_element&, const Display_element&) = default;
};

// One column. The bracketed defaults of a layout nobody has set are the
// values below.
struct Column_layout {
  std::int32_t width = 132;  // in characters; negative: elastic (auto-fit)
  std::string heading;       // heading1 "\n" heading2, or whichever is set
  std::string heading1;
  std::string heading2;
  std::string one_line_heading;  // both lines joined ("forfalds-"+"dato": "forfaldsdato")
  std::int32_t alignment = 0;    // FLTK alignment of the cell text
  std::int32_t print_width = 17;
  std::int32_t nominal_width = 17;
  bool elastic = false;
  generic_input_field* editor = nullptr;  // not owned; null: not editable
  std::int32_t pixel_width = 117;
  bool two_line_heading = false;
  bool printed = true;  // false: shown on screen, left off paper
};

// A place in a table. kind: 0 nowhere, 1 a row header, 2 a column header,
// 3 a cell.
struct Table_position {
  std::int64_t row = -1;
  std::int64_t column = -1;
  std::int32_t kind = 0;
  friend bool operator==(const Table_position&, const Table_position&) = default;
};

// A table's selection: the selected rectangle as half-open ranges, the anchor
// cell (cr, cc: where the selection started) and the cursor cell (sr, sc: the
// corner that moves with the keyboard).
struct Table_selection {
  std::int64_t row_begin = 0;
  std::int64_t row_end = 0;
  std::int64_t column_begin = 0;
  std::int64_t column_end = 0;
  std::int64_t cr = 0;
  std::int64_t cc = 0;
  std::int64_t sr = 0;
  std::int64_t sc = 0;
  friend bool operator==(const Table_selection&, const Table_selection&) = default;
};

// The cells of a table, row-major, in a compact form. Big tables (a million
// journal lines) make memory the cost that matters: a cell is 16 bytes, with
// texts of up to 12 bytes inside it (dates, amounts, numbers, codes) and
// longer ones in a block of their own. Most cells hold one text for all three
// forms (owners fill tables with canonical texts); the few whose canonical or
// shown form differs keep those two on the side.
class Cell_store {
 public:
  Cell_store() = default;
  Cell_store(const Cell_store&) = delete;
  Cell_store& operator=(const Cell_store&) = delete;
  ~Cell_store();

  std::size_t size() const { return cells_.size(); }
  // New cells are empty elements; cells beyond n are dropped.
  void resize(std::size_t n);
  Display_element get(std::size_t i) const;
  void set(std::size_t i, const Display_element& element);
  // A valid cell whose three forms are `text` (blank when it is empty): what
  // set stores for such an element, without building one.
  void set_text(std::size_t i, std::string_view text);
  // Asks the processor to fetch the cells [first, last) for writing: a table
  // filled in an order other than its rows' hides the memory's latency so.
  void prefetch(std::size_t first, std::size_t last) const {
    const char* begin = reinterpret_cast<const char*>(cells_.data() + first);
    const char* end = reinterpret_cast<const char*>(cells_.data() + last);
    for (const char* p = begin; p < end; p += 64) __builtin_prefetch(p, 1);
    if (begin < end) __builtin_prefetch(end - 1, 1);
  }
  // Only the stored text.
  std::string_view text(std::size_t i) const { return cells_[i].view(); }
  // Only the formatted text (get(i).formatted_text without the copies),
  // valid until the cell changes.
  std::string_view formatted_text(std::size_t i) const;
  // Removes the cells [first, last); the later ones move up.
  void erase(std::size_t first, std::size_t last);

 private:
  struct Other_forms {
    std::string formatted_text;
    std::string display_text;
  };
  // 12 bytes of text, or a pointer and a length; a tag byte (the inline
  // length, or `large`) and the flags.
  struct Cell {
    static constexpr std::uint8_t large = 255;
    static constexpr std::uint8_t valid_bit = 1;
    static constexpr std::uint8_t not_blank_bit = 2;
    static constexpr std::uint8_t other_bit = 4;
    unsigned char bytes[12] = {};
    std::uint8_t tag = 0;
    std::uint8_t flags = 0;
    std::string_view view() const;
    void assign(std::string_view text);
    void release();
  };
  static_assert(sizeof(Cell) == 14 || sizeof(Cell) == 16);
  void drop_others_from(std::size_t first);
  std::vector<Cell> cells_;
  std::unordered_map<std::size_t, Other_forms> others_;
};

}  // namespace sarnik
