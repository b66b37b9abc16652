/*
 * Asks the user for a printer and runs a printout on it. run_printout calls run_print_dialogue,
 * which shows a Print_dialogue working on a Print_request that lives on the caller's stack. The
 * buttons fill in the request's printer and hide the window; a printer that is still null
 * afterwards means that nothing is to be printed. The PDF folder lives in a global string, so it
 * carries over from one dialogue to the next.
 */
#include "kolvaro_gui/toolkit/print_dialogue.hpp"

#include <FL/Fl_Check_Button.H>

#include <exception>
#include <filesystem>

#include "foundation/logging.hpp"
#include "kolvaro_gui/toolkit/basic_widgets.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/file_choosers.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/pdf_driver.hpp"
#include "kolvaro_gui/toolkit/system_printer_driver.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {

std::string pdf_output_folder;

namespace {

class Print_dialogue : public Dialogue_window {
 public:
  explicit Print_dialogue(Print_request* request);

 private:
  void print_selected();
  void pdf_selected();
  void report(const char* context, const std::exception& e);

  Print_request* request_;
  FLButton<Fl_Check_Button>* portrait_box_ = nullptr;
  // The buttons are given the addresses of these three, so they are members and not locals of the
  // constructor.
  Callback hide_call_;
  Callback print_call_;
  Callback pdf_call_;
};

Print_dialogue::Print_dialogue(Print_request* request)
    : Dialogue_window(look_and_feel.dialogue_width_, 5 * look_and_feel.vertical_spacing_, "Kolvaro - udskrift", 0),
      request_(request) {
  const Look_and_feel& laf = look_and_feel;
  hide_call_ = [this] { hide(); };
  print_call_ = [this] { print_selected(); };
  pdf_call_ = [this] { pdf_selected(); };
  // Cancelling only hides the window, so the printer must be null from the start for the caller to
  // see that nothing was chosen.
  request_->printer.reset();

  Place p;
  p.y += p.dy;
  portrait_box_ = Widget_factory::create<FLButton<Fl_Check_Button>>(&p, laf.button_width_, laf.widget_height_,
                                                                     "Stående papirorientering");
  portrait_box_->value(request_->portrait == 1 ? 1 : 0);
  p.new_row();
  Widget_factory::create<Cancel_button>(&p, laf.button_width_, laf.widget_height_, "Fortryd (Esc)", &hide_call_);
  Widget_factory::create<Button>(&p, laf.button_width_, laf.widget_height_, "&Udskriv", &print_call_);
  Widget_factory::create<Return_button>(&p, laf.width_25_, laf.widget_height_, "Gem som PDF (Enter)", &pdf_call_);
  end();
}

// Shared end of both failure paths. It drops the printer so that the caller gets null, and hides
// the dialogue before the message is shown.
void Print_dialogue::report(const char* context, const std::exception& e) {
  logging::log_error() << context << e.what();
  request_->printer.reset();
  hide();
  show_exception_message("Fejl ved udskrift", e);
}

void Print_dialogue::print_selected() {
  try {
    request_->portrait = portrait_box_->value() != 0 ? 1 : 0;
    request_->printer.reset();
    request_->printer = make_text_printer(
        std::make_unique<System_printer_driver>(request_->characters_per_line, request_->portrait == 1));
  } catch (const std::exception& e) {
    report("print_selected exception ", e);
    return;
  }
  hide();
}

// An empty path from the chooser means no file was chosen: the dialogue then closes with a null
// printer. The folder is stored before the driver opens the file, so the choice is remembered even
// when opening fails. Choosing /home/a/list.pdf stores /home/a.
void Print_dialogue::pdf_selected() {
  try {
    request_->portrait = portrait_box_->value() != 0 ? 1 : 0;
    const std::filesystem::path start = request_->pdf_folder != nullptr ? *request_->pdf_folder : std::string();
    const std::filesystem::path file =
        choose_file_to_save("Vælg destinationsfil", "pdf-fil\t*.pdf", "", ".pdf", start);
    if (!file.empty()) {
      if (request_->pdf_folder != nullptr) *request_->pdf_folder = file.parent_path().string();
      request_->printer.reset();
      request_->printer = make_pdf_printer(file, request_->characters_per_line, request_->portrait == 1);
    }
  } catch (const std::exception& e) {
    report("pdf_selected exception ", e);
    return;
  }
  hide();
}

}  // namespace

std::unique_ptr<Text_printer> run_print_dialogue(int characters_per_line) {
  Print_request request;
  request.characters_per_line = characters_per_line;
  request.portrait = 0;
  request.pdf_folder = &pdf_output_folder;
  run_dialogue<Print_dialogue>([](Print_dialogue&) { return 0; }, &request);
  // The printer is a member of a local object, which a return does not move by itself, and a
  // unique_ptr cannot be copied; hence the explicit move.
  return std::move(request.printer);
}

void run_printout(int characters_per_line, const std::function<void(std::ostream& printer)>& print,
                  const std::string& log_context) {
  try {
    // Declared inside the try block, so when print or finish throws, the printer is destroyed
    // before the handler logs and shows the error.
    auto printer = run_print_dialogue(characters_per_line);
    if (printer != nullptr && printer->good()) {
      print(*printer);
      printer->finish();
    }
  } catch (const std::exception& e) {
    logging::log_error() << log_context << e.what();
    show_exception_message("Fejl ved udskrift", e);
  }
}

}  // namespace sarnik
