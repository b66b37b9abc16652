#pragma once
// The ERST account chooser and the field that opens it: the program-wide
// ERST chart (program_erst_chart.hpp) in a Selection_window, OK taking the
// ERST account under the cursor when it is an account line (headings and
// sums cannot be chosen), and the input field for an ERST account number
// with a "..." button and F2 that open the chooser.
// User-interface thread only.
#include <string>

#include "kolvaro_engine/bounded_int.hpp"
#include "kolvaro_engine/erst_chart.hpp"
#include "kolvaro_gui/toolkit/erst_account_selection_table.hpp"
#include "kolvaro_gui/toolkit/selection_input_field.hpp"

namespace sarnik {

class ERST_account_selection_table : public ERST_account_selection_table_base {
 public:
  using Result = ERST_account_number;
  using ERST_account_selection_table_base::ERST_account_selection_table_base;

  // The ERST account under the cursor can be chosen.
  bool has_selection() override;
  // That ERST account; invalid when it cannot be chosen.
  ERST_account_number get_result();
};

// An ERST account number (1..9999) of an account line of the program-wide
// chart: "0123" is formatted to "123" when 123 is such a line, and shown as
// that line's display text; other texts stay as typed and are not valid (an
// empty text neither). The chooser is titled "Vælg ERST-konto".
class erst_account_number_input_field : public selection_input_field {
 public:
  // Preconditions and `handler` as every field (null: nobody is told).
  erst_account_number_input_field(int x, int y, int w, int h, Callback* handler = nullptr);

  bool is_valid_text(const std::string& text) override;
  std::string format(const std::string& text) override;
  using selection_input_field::format;
  std::string display(const std::string& text) override;
  using selection_input_field::display;
  // The chooser with the cursor on the number typed (the first line at
  // least it); a chosen account's number becomes the text and the owner is
  // told once; the field has the focus afterwards.
  void open_selection_window() override;

  const ERST_chart& erst_chart_;
  const std::string title_ = "Vælg ERST-konto";
};

}  // namespace sarnik
