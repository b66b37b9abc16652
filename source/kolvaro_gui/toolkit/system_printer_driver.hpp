#pragma once
// The printer driver that prints on one of the system's printers through
// FLTK's printer device. Making it opens the print job (FLTK's print
// dialogue, through a replaceable opener so tests can answer it; where the
// user prints to a file there, the file is chosen with choose_file_to_save
// and written by Print_file_device); it then
// measures the page and picks a bold Courier size just small enough for the
// requested number of characters to fit the printable width. Lines are drawn
// at fixed positions, in FLTK's printer units (1/72 inch).
#include <functional>
#include <memory>
#include <string_view>

#include "kolvaro_gui/toolkit/printer_driver.hpp"

class Fl_Paged_Device;

namespace sarnik {

// Opens a print job for the wished orientation and returns its device with
// the job started (made as its own class, so that its destructor runs), or
// null when the user cancelled. Throws std::exception when a printer cannot
// be opened.
using Print_job_opener = std::function<std::shared_ptr<Fl_Paged_Device>(bool portrait)>;

// Replaces the opener; an empty function restores FLTK's printer with its
// print dialogue (whose texts are made Danish first). Choosing "Udskriv til
// fil" there leaves the dialogue; the file is then asked for in the program's
// own chooser, "Udskriv til fil", which refuses the data folder (null when
// it is cancelled), and the job prints on the dialogue's paper.
void set_print_job_opener(Print_job_opener opener);

class System_printer_driver : public Printer_driver {
 public:
  // Opens the job through the opener in force. Cancelled: the driver is not
  // open and prints nothing (debug log "Text_printer::Implementation ctor:
  // printer not open"). An opener's exception passes to the caller.
  // Precondition: columns > 0.
  System_printer_driver(int columns, bool portrait);
  // Ends a job still running, then releases the device; a printout to a
  // file that was not ended by end_doc leaves the file as it was.
  ~System_printer_driver() override;

  bool is_open() override { return device_ != nullptr; }
  // Ends the job and releases the device (a printout to a file is dropped).
  void close() override;
  // Draws the text at its line; an empty text draws nothing.
  void line_out(int line, std::string_view text) override;
  int characters_per_line() override { return columns_; }
  int lines_per_page() override { return lines_per_page_; }
  // The job is already running when the driver is made.
  void begin_doc() override {}
  // Throws std::runtime_error "Printeren kunne ikke begynde en ny side" when
  // the device refuses the page.
  void begin_page() override;
  void end_page() override;
  // Ends the job: the printout goes to the printer, or takes the chosen
  // file's place (Write_error when it cannot).
  void end_doc() override;

  int font_size() const { return font_size_; }
  int left_px() const { return left_px_; }
  int top_px() const { return top_px_; }
  int line_height_px() const { return line_height_px_; }
  double paper_width_mm() const { return paper_width_mm_; }
  double paper_height_mm() const { return paper_height_mm_; }

 private:
  void measure();
  // Ends the job and releases the device; a printout to a file keeps it
  // only when `whole` (its document was ended).
  void end_job(bool whole);

  int columns_;
  int lines_per_page_ = 20;
  std::shared_ptr<Fl_Paged_Device> device_;
  bool page_open_ = false;
  int offset_x_ = 0;
  int offset_y_ = 0;
  int physical_width_ = 0;
  int physical_height_ = 0;
  double paper_width_mm_ = 0;
  double paper_height_mm_ = 0;
  int font_size_ = 0;
  int left_px_ = 0;
  int top_px_ = 0;
  int line_height_px_ = 30;
  int baseline_px_ = 0;
};

// Finds the largest bold Courier size at which `columns` characters fit
// `width` units on the current drawing surface. Precondition: columns > 0.
int courier_size_for(int width, int columns);

}  // namespace sarnik
