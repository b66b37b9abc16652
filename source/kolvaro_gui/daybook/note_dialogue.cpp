/*
 * Turns text typed in an editor into a PDF and gives its path back through the caller's reference.
 * Saving copies the text out of the buffer, cuts it into lines and sends them to a printer set to
 * the same line width. The path is assigned as the last step of a successful save, so a caller
 * that starts with an empty path can tell a finished note from a cancelled or failed one.
 */
#include "kolvaro_gui/daybook/note_dialogue.hpp"

#include <FL/Fl.H>

#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "foundation/logging.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_engine/working_folders.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/pdf_driver.hpp"
#include "kolvaro_gui/toolkit/text_printer.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {

namespace fs = std::filesystem;

namespace {

// Used both for cutting the lines and as the printer's width, so the two cannot drift apart.
constexpr std::size_t note_line_units = 80;

// The pieces of one non-empty line of UTF-16 units.
void split_line(std::u16string_view rest, std::vector<std::string>& lines) {
  while (rest.size() > note_line_units) {
    std::size_t blank = 0;
    // Index 80 is included because a blank there leaves a piece of exactly 80 units; index 0 is
    // not, as it would give an empty piece and 0 means none found. With 85 units and blanks at 10
    // and 78, the piece is the first 78 units and 6 remain.
    for (std::size_t i = note_line_units; i >= 1; --i)
      if (rest[i] == u' ') {
        blank = i;
        break;
      }
    if (blank != 0) {
      lines.push_back(utf_convert::utf16_to_utf8(rest.substr(0, blank)));
      rest.remove_prefix(blank + 1);
    } else {
      // With no blank at all, 170 units become pieces of 80, 80 and 10.
      lines.push_back(utf_convert::utf16_to_utf8(rest.substr(0, note_line_units)));
      rest.remove_prefix(note_line_units);
    }
  }
  lines.push_back(utf_convert::utf16_to_utf8(rest));
}

}  // namespace

std::vector<std::string> split_note_text(std::string_view text) {
  std::vector<std::string> lines;
  for (const std::string& line : utf_convert::split_lines(text)) {
    if (line.empty()) {
      lines.emplace_back();
      continue;
    }
    // Converted because the limit counts UTF-16 units: a letter such as å is two bytes in UTF-8
    // but one unit here.
    split_line(utf_convert::utf8_to_utf16(line), lines);
  }
  return lines;
}

Create_note_dialogue::Create_note_dialogue(fs::path& result)
    : Dialogue_window(look_and_feel.dialogue_width_, look_and_feel.dialogue_height_, "Opret notat", -1.0),
      result_(result) {
  const Look_and_feel& laf = look_and_feel;
  hide_call_ = [this] { hide(); };
  save_call_ = [this] { save_handler(); };

  const int editor_height = work_area.h - laf.button_area_height_;
  editor_ = add_widget<Fl_Text_Editor>(work_area.x, work_area.y, work_area.w, editor_height);
  editor_->buffer(&buffer_);
  editor_->textfont(static_cast<Fl_Font>(laf.font_));
  editor_->textsize(static_cast<Fl_Fontsize>(laf.label_size_));
  // Wrapping affects the display alone and puts no line ends in the buffer, so the PDF may break
  // lines elsewhere than the editor does.
  editor_->wrap_mode(Fl_Text_Display::WRAP_AT_BOUNDS, 0);

  auto* buttons = add_widget<Button_group>(work_area.x, work_area.y + editor_height, work_area.w,
                                           laf.button_area_height_);
  Place p;
  p.new_row();
  Widget_factory::create<Cancel_button>(&p, laf.button_width_, laf.widget_height_, "Fortryd (Esc)", &hide_call_);
  auto* save = Widget_factory::create<Button>(&p, laf.button_width_, laf.widget_height_, "&Gem notat", &save_call_);
  buttons->end();
  // Alt+G from the label, and F10.
  save->shortcut(FL_F + 10);

  resizable(editor_);
  end();
  editor_->take_focus();
}

Create_note_dialogue::~Create_note_dialogue() {
  // A text display unregisters itself from its buffer when destroyed, which would reach a dead
  // buffer if it were still attached.
  if (editor_ != nullptr) editor_->buffer(nullptr);
}

void Create_note_dialogue::hide() {
  if (editor_ != nullptr) editor_->buffer(nullptr);
  Dialogue_window::hide();
}

void Create_note_dialogue::save_handler() {
  // FLTK returns an allocated copy that the caller must release with free.
  const std::unique_ptr<char, decltype(&std::free)> copy(buffer_.text(), &std::free);
  const std::string text = copy ? std::string(copy.get()) : std::string();
  // Tests for no bytes at all; a text of blanks still gives a PDF.
  if (text.empty()) {
    show_information_message("Kolvaro", "Ingen tekst? - Ingen note oprettet", 0);
    hide();
    return;
  }
  try {
    const fs::path path = make_subdir() / "notat.pdf";
    const std::unique_ptr<Text_printer> printer = make_pdf_printer(path, static_cast<int>(note_line_units), true);
    for (const std::string& line : split_note_text(text)) *printer << line << '\n';
    printer->finish();
    // With the error code, a path that cannot be examined counts as no file instead of throwing a
    // different exception.
    std::error_code error;
    if (!fs::is_regular_file(path, error))
      throw std::runtime_error("Notatet blev ikke skrevet til filen \"" + path.string() + "\"");
    // Handed back only now: a note that was not written whole is never
    // attached.
    result_ = path;
  } catch (const std::exception& e) {
    logging::log_error() << "Fejl under oprettelse af notat: " << e.what();
    show_exception_message("Fejl under oprettelse af notat", e);
  }
  hide();
}

}  // namespace sarnik
