#pragma once
// The VAT codes view ("Momskoder"): the open book's VAT codes as read-only
// text, one line per dated definition, printed with Ctrl+P, and the button
// that replaces them by the standard VAT codes of the installation.
// User-interface thread only.
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>

#include <string>

#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/installation_files.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"

namespace sarnik {

// "Momskoder for regnskabet <name>", an empty line, then Vat_codes::dump of
// every definition in code and date order, each ended by "\n".
std::string vat_codes_text(const std::string& book_name, const Vat_codes& codes);

class Vat_codes_panel : public Panel {
 public:
  // Built under the current group; shows the book's codes at once. The book
  // and the installation files must outlive the panel.
  Vat_codes_panel(Book& book, const Kolvaro_installation_files& installation_files);
  ~Vat_codes_panel() override;

  // The text from the book's codes as they stand now.
  void fill_text();
  // Reads the installation's momskoder.csv and saves it as the book's VAT
  // codes (Book::save_vat_codes: a read-only book refuses) and confirms with
  // "Momskoder er opdateret med momskoder fra Kolvaro installationsfiler".
  // Any failure is shown as "Fejl under opdatering af momskoder" and leaves
  // the book and its files as they were. The text is rebuilt in every case.
  void refresh_vat_codes();
  // The book's name and "Momskoder" as headings, then a line per definition.
  void print() override;

  Fl_Text_Display* display() const { return display_; }
  std::string text() const;

 private:
  Book& book_;
  const Kolvaro_installation_files& installation_files_;
  Fl_Text_Buffer buffer_;
  Fl_Text_Display* display_ = nullptr;
  Callback refresh_call_;
};

}  // namespace sarnik
