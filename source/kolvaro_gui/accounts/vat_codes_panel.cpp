/*
 * Shows a book's VAT codes as text, replaces them by the installation's when the button is
 * pressed, and prints them. The shown text is derived from the book: fill_text builds it in the
 * constructor and again after a refresh, while print goes back to the book and not to the display.
 * The text lives in buffer_, which the display only points to.
 */
#include "kolvaro_gui/accounts/vat_codes_panel.hpp"

#include <cstdlib>
#include <exception>

#include "foundation/contract.hpp"
#include "foundation/logging.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/page_formatter.hpp"
#include "kolvaro_gui/toolkit/print_dialogue.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {

std::string vat_codes_text(const std::string& book_name, const Vat_codes& codes) {
  std::string text = "Momskoder for regnskabet " + book_name + "\n\n";
  // A code can have several definitions, each on its own line: two codes with two and one
  // definitions give three lines.
  for (const auto& [code, specs] : codes.specs_per_code)
    for (const Vat_code& spec : specs) text += Vat_codes::dump(spec) + "\n";
  return text;
}

Vat_codes_panel::Vat_codes_panel(Book& book, const Kolvaro_installation_files& installation_files)
    : book_(book), installation_files_(installation_files) {
  const Look_and_feel& laf = look_and_feel;
  refresh_call_ = [this] { refresh_vat_codes(); };
  const int text_h = work_area.h - laf.button_area_height_;
  display_ = add_widget<Fl_Text_Display>(work_area.x, work_area.y, work_area.w, text_h);
  display_->textfont(laf.font_);
  display_->textsize(laf.label_size_);
  display_->buffer(&buffer_);
  auto* buttons = add_widget<Button_group>(work_area.x, work_area.y + text_h, work_area.w, laf.button_area_height_);
  Place place;
  Widget_factory::create<Button>(&place, 2 * laf.width_40_, laf.widget_height_,
                                 "&Opdatér regnskabets momskoder (hentes fra Kolvaro installation)", &refresh_call_);
  buttons->end();
  end();
  resizable(display_);
  if (parent() != nullptr) size(parent()->w(), parent()->h());
  fill_text();
}

Vat_codes_panel::~Vat_codes_panel() {
  // The display may not outlive its buffer.
  try {
    // Members are destroyed after this body, so buffer_ still exists here. An exception leaving a
    // destructor would end the program, so it is swallowed.
    if (display_ != nullptr) display_->buffer(nullptr);
  } catch (...) {
  }
}

std::string Vat_codes_panel::text() const {
  char* raw = const_cast<Fl_Text_Buffer&>(buffer_).text();
  std::string result = raw != nullptr ? raw : "";
  // Fl_Text_Buffer::text returns an allocated copy that the caller must free; the string has its
  // own by now.
  std::free(raw);
  return result;
}

void Vat_codes_panel::fill_text() { buffer_.text(vat_codes_text(book_.get_name(), book_.get_vat_codes()).c_str()); }

void Vat_codes_panel::refresh_vat_codes() {
  const std::filesystem::path path = installation_files_.get_vat_codes_file();
  check_precondition(book_.is_valid(), "refresh_vat_codes", "is_valid()");
  try {
    book_.save_vat_codes(read_vat_codes_file(path));
    show_information_with_product_title("Momskoder er opdateret med momskoder fra Kolvaro installationsfiler", 0);
  } catch (const std::exception& e) {
    logging::log_error() << "refresh_vat_codes: " << e.what();
    show_exception_message("Fejl under opdatering af momskoder", e);
  }
  // Takes the text from the book, not from the file, so after a failed save it shows what the book
  // still holds.
  fill_text();
}

void Vat_codes_panel::print() {
  const Vat_codes codes = book_.get_vat_codes();
  run_printout(
      look_and_feel.print_line_width_,
      [&](std::ostream& printer) {
        Page_formatter page(printer);
        page.add_heading(book_.get_name());
        page.add_heading("Momskoder");
        for (const auto& [code, specs] : codes.specs_per_code)
          for (const Vat_code& spec : specs) page << Vat_codes::dump(spec) << '\n';
      },
      "Vat_codes_panel::print exception ");
}

}  // namespace sarnik
