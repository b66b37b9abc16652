#pragma once
// The two modal dialogues of checking and posting the daybook: the warnings
// the check wrote, which the user confirms or takes as a mistake, and the
// postings a posting would make, with running balances, which the user may
// print or post at once. User-interface thread only.
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>

#include <string>
#include <vector>

#include "kolvaro_engine/journal_entry.hpp"
#include "kolvaro_gui/toolkit/expanding_input_table.hpp"
#include "kolvaro_gui/toolkit/std_function_callbacks.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {

class Book;

// "Kolvaro fandt mulige fejltagelser i kassekladden": the warnings in a
// scrolling display that grows with the window, "&Ja, det er meningen!"
// (sets `accepted`) and "Hov - det er en fejl! (Esc)". `accepted` is false
// from construction until the user confirms.
class Warnings_dialogue : public Dialogue_window {
 public:
  Warnings_dialogue(const std::string& warnings, bool& accepted);
  ~Warnings_dialogue() override;

 private:
  bool& accepted_;
  Fl_Text_Buffer buffer_{0, 1024};
  Fl_Text_Display* display_ = nullptr;
  Callback accept_call_;
  Callback cancel_call_;
};

// Runs the warnings dialogue modally and destroys it; `accepted` tells the
// answer.
void run_warnings_dialogue(const std::string& warnings, bool& accepted);

// The postings a daybook would make, one row each: bilagsnr, dato, tekst,
// konto, kontonavn, til (debet), fra (kredit) and the key's saldo after the
// row (accounting_entry_rows). Display-only, whole rows; the cursor starts on
// the first row.
class Accounting_entries_table : public General_display_table {
 public:
  Accounting_entries_table(int x, int y, int w, int h, const Book& book, const std::vector<Posting>& postings);
};

// The postings in an Accounting_entries_table under `title` (which heads its
// print too), with "Luk (Esc)", "Udskriv (ctrl+P)" and "Bogfør kladden
// (F10)"; the last sets `*commit_requested` (when given) and closes.
class Accounting_entries_dialogue : public Dialogue_window {
 public:
  Accounting_entries_dialogue(const std::string& title, const Book& book, const std::vector<Posting>& postings,
                              bool* commit_requested);
  void request_commit();
  Accounting_entries_table& table() { return *table_; }

 private:
  Accounting_entries_table* table_ = nullptr;
  bool* commit_requested_;
  Callback close_call_;
  Callback commit_call_;
  Callback print_call_;
};

// Runs the dialogue modally and destroys it.
void run_accounting_entries_dialogue(const std::string& title, const Book& book,
                                     const std::vector<Posting>& postings, bool* commit_requested);

}  // namespace sarnik
