#pragma once
// The print dialogue every printout starts with: the user chooses the paper
// orientation (landscape unless "Stående papirorientering" is ticked) and
// either a printer ("&Udskriv") or a PDF file ("Gem som PDF (Enter)").
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "kolvaro_gui/toolkit/text_printer.hpp"

namespace sarnik {

// The folder of the last PDF file chosen in the print dialogue; the main
// window keeps it in the setting "pdf_udskrift". User-interface thread only.
extern std::string pdf_output_folder;

// What the dialogue is asked and what it leaves.
struct Print_request {
  int characters_per_line = 0;
  int portrait = 0;  // 1: portrait paper
  std::string* pdf_folder = nullptr;
  std::unique_ptr<Text_printer> printer;
};

// Runs the dialogue modally and returns the printer the user chose: null when
// the dialogue was cancelled or closed, no PDF file was chosen or the back end
// failed to open (that failure is shown as "Fejl ved udskrift"). A returned
// printer may be bad (the system's print dialogue was cancelled): test the
// stream before printing, call finish() to learn whether the printout reached
// its end, and destroy it.
std::unique_ptr<Text_printer> run_print_dialogue(int characters_per_line);

// A whole printout: asks for a printer with run_print_dialogue and, when one
// came back good, runs `print` on it and finishes the printout. A
// std::exception on the way (a layout that does not fit, a printout that
// failed to reach its end) is logged at error severity as `log_context` and
// its text, and shown as "Fejl ved udskrift"; the chosen PDF file then keeps
// its old content.
void run_printout(int characters_per_line, const std::function<void(std::ostream& printer)>& print,
                  const std::string& log_context);

}  // namespace sarnik
