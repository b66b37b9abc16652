#pragma once
// The ERST overview: a modal dialogue with the report records as a table (the
// book's accounts under each ERST account, then the ERST account's total and
// its figure in whole kroner) and the button that copies the table and writes
// the report file (F12). The file may be written several times; "Tilbage
// (Esc)" closes the dialogue. User-interface thread only.
#include <string>

#include "kolvaro_engine/book.hpp"
#include "kolvaro_gui/accounts/erst_reporting.hpp"
#include "kolvaro_gui/toolkit/expanding_input_table.hpp"
#include "kolvaro_gui/toolkit/std_function_callbacks.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {

// The overview's read-only table (erst_overview_rows), filled when it is made.
class ERST_reporting_table : public General_display_table {
 public:
  ERST_reporting_table(int x, int y, int w, int h, const ERST_records& records);
};

// The name of the authority's reporting portal, in the warning about a file
// name without ".csv".
inline constexpr const char* erst_reporting_portal = "Erhvervsstyrelsens indberetningsportal";

class ERST_report_dialogue : public Dialogue_window {
 public:
  // Made as a top-level window (no current group); titled `title`, which is
  // also the table's print heading.
  ERST_report_dialogue(const Book& book, const std::string& title, ERST_records records);

  // F12: for a book not closed, asks first whether the user means it; copies
  // the table to the clipboard, asks for the file (".csv" added to a name
  // without extension; another extension is warned about and written all the
  // same) and writes it. A file that cannot be written is shown as "Fejl ved
  // oprettelse af indberetningsfil" and leaves no half file. The dialogue
  // stays open.
  void write_report();

  ERST_reporting_table* table() const { return table_; }

 private:
  const Book& book_;
  ERST_records records_;
  ERST_reporting_table* table_ = nullptr;
  Callback write_report_call_;
  Callback hide_call_;
};

}  // namespace sarnik
