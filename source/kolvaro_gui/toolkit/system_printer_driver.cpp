#include "kolvaro_gui/toolkit/system_printer_driver.hpp"

#include <FL/Fl.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Device.H>
#include <FL/Fl_Paged_Device.H>
#include <FL/Fl_PostScript.H>
#include <FL/Fl_Preferences.H>
#include <FL/Fl_Printer.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "foundation/contract.hpp"
#include "foundation/logging.hpp"
#include "kolvaro_gui/toolkit/file_choosers.hpp"
#include "kolvaro_gui/toolkit/fltk_texts.hpp"
#include "kolvaro_gui/toolkit/print_file_device.hpp"

namespace sarnik {
namespace {

// FLTK's printer units: points.
constexpr double units_per_inch = 72.0;

int units(double mm) { return static_cast<int>(std::lround(units_per_inch * mm / 25.4)); }

// ---- FLTK's print dialogue in Danish. Two of its labels are not exposed
// ("Collate", "Selection"), and its copies field leaves room only for the
// label "# Copies:", so a longer one runs over its box's border. Once the
// dialogue is open (FLTK makes it on first use and keeps it) they are found
// in it and mended; mending it again changes nothing.

template <class W>
void for_each_descendant(Fl_Group& group, const W& visit) {
  for (int i = 0; i < group.children(); ++i) {
    visit(*group.child(i));
    if (Fl_Group* inner = group.child(i)->as_group()) for_each_descendant(*inner, visit);
  }
}

int label_width(const Fl_Widget& widget) {
  if (widget.label() == nullptr) return 0;
  fl_font(widget.labelfont(), widget.labelsize());
  return static_cast<int>(std::ceil(fl_width(widget.label())));
}

// Moves the copies field right until its label lies inside the copies box,
// with the collate box beside it; the box, and the dialogue with it, grow
// when the two no longer fit. Widgets right of the box's left edge (the
// buttons under it) move with its right edge.
void fit_copies_box(Fl_Window& panel, Fl_Spinner& copies, Fl_Check_Button* collate) {
  Fl_Group* box = copies.parent();
  if (box == nullptr) return;
  const int inner = Fl::box_dx(box->box()) + 6;
  // FLTK draws a left label in the room left of the field less 3 pixels.
  const int shift = std::max(0, box->x() + inner + label_width(copies) + 3 - copies.x());
  copies.position(copies.x() + shift, copies.y());
  int right = copies.x() + copies.w();
  if (collate != nullptr) {
    // A check button draws its label after its box and a little room.
    const int wanted = collate->labelsize() + 6 + label_width(*collate) + 2;
    collate->resize(collate->x() + shift, collate->y(), std::max(collate->w(), wanted), collate->h());
    right = collate->x() + collate->w();
  }
  const int grow = std::max(0, right + inner - (box->x() + box->w()));
  if (grow == 0) return;
  // A group keeps its children where they are while it grows.
  const auto widen = [grow](Fl_Group& group) {
    Fl_Widget* const resizable = group.resizable();
    group.resizable(nullptr);
    group.size(group.w() + grow, group.h());
    group.resizable(resizable);
  };
  Fl_Group* row = box->parent();
  if (row != nullptr)
    for (int i = 0; i < row->children(); ++i) {
      Fl_Widget* w = row->child(i);
      if (w != box && w->x() >= box->x()) w->position(w->x() + grow, w->y());
    }
  widen(*box);
  if (row != nullptr && row != &panel) widen(*row);
  widen(panel);
}

// ---- "Udskriv til fil". FLTK would choose the file in a chooser of its own,
// which knows nothing of the data folder and asks in English before it
// replaces a file, and would write the file in place. Its print button is
// taken over instead: with the file as the printer, the button closes the
// dialogue as its cancel button does and notes the paper size; the file is
// then chosen in the program's own chooser and written by Print_file_device.

// The paper sizes of FLTK's printer properties, in the order it lists them.
constexpr Fl_Paged_Device::Page_Format panel_page_formats[] = {
    Fl_Paged_Device::LETTER, Fl_Paged_Device::A4, Fl_Paged_Device::LEGAL,
    Fl_Paged_Device::EXECUTIVE, Fl_Paged_Device::A3, Fl_Paged_Device::A5,
    Fl_Paged_Device::B5, Fl_Paged_Device::ENVELOPE, Fl_Paged_Device::DLE};

// The widgets of FLTK's print dialogue, which FLTK makes once and keeps.
struct Print_panel {
  Fl_Choice* printers = nullptr;
  Fl_Button* cancel = nullptr;
  Fl_Callback* print = nullptr;
  void* print_data = nullptr;
  Fl_Callback* properties = nullptr;
  void* properties_data = nullptr;
  // The paper sizes of the properties window, once it was shown.
  Fl_Choice* page_sizes = nullptr;
  // The paper of a printout to a file, when the dialogue was left for one.
  std::optional<Fl_Paged_Device::Page_Format> file_paper;
};

Print_panel& print_panel() {
  static Print_panel panel;
  return panel;
}

// The paper the dialogue shows for the file: FLTK's properties window holds
// it once it was shown; until then it is what FLTK keeps in its preferences
// for the file (which has no printer name).
Fl_Paged_Device::Page_Format file_paper() {
  int index = 1;
  if (print_panel().page_sizes != nullptr) {
    index = print_panel().page_sizes->value();
  } else {
    Fl_Preferences preferences(Fl_Preferences::USER, "fltk.org", "printers");
    preferences.get("/page_size", index, 1);
  }
  return index >= 0 && index < static_cast<int>(std::size(panel_page_formats)) ? panel_page_formats[index]
                                                                                 : Fl_Paged_Device::A4;
}

void print_pressed(Fl_Widget* button, void*) {
  Print_panel& panel = print_panel();
  // FLTK prints to a file when its first entry is the chosen printer.
  if (panel.printers != nullptr && panel.printers->value() == 0) {
    panel.file_paper = file_paper();
    if (panel.cancel != nullptr)
      panel.cancel->do_callback();
    else
      button->window()->hide();
    return;
  }
  panel.print(button, panel.print_data);
}

void properties_pressed(Fl_Widget* button, void*) {
  Print_panel& panel = print_panel();
  panel.properties(button, panel.properties_data);
  // FLTK has shown its properties window in the dialogue's place.
  Fl_Window* properties = Fl::modal();
  if (properties == nullptr || properties->label() == nullptr ||
      std::string_view(properties->label()) != Fl_Printer::property_title)
    return;
  for_each_descendant(*properties, [&](Fl_Widget& w) {
    if (auto* choice = dynamic_cast<Fl_Choice*>(&w)) panel.page_sizes = choice;
  });
}

bool labelled(const Fl_Widget& w, const char* label) {
  return w.label() != nullptr && std::string_view(w.label()) == label;
}

void take_over_print_to_file(Fl_Window& dialogue) {
  Print_panel& panel = print_panel();
  for_each_descendant(dialogue, [&](Fl_Widget& w) {
    if (auto* choice = dynamic_cast<Fl_Choice*>(&w); choice != nullptr && labelled(w, Fl_Printer::dialog_printer))
      panel.printers = choice;
    auto* button = dynamic_cast<Fl_Button*>(&w);
    if (button == nullptr) return;
    if (dynamic_cast<Fl_Return_Button*>(button) != nullptr && labelled(w, Fl_Printer::dialog_print_button) &&
        button->callback() != print_pressed) {
      panel.print = button->callback();
      panel.print_data = button->user_data();
      button->callback(print_pressed);
    } else if (labelled(w, Fl_Printer::dialog_cancel_button)) {
      panel.cancel = button;
    } else if (labelled(w, Fl_Printer::dialog_properties) && button->callback() != properties_pressed) {
      panel.properties = button->callback();
      panel.properties_data = button->user_data();
      button->callback(properties_pressed);
    }
  });
}

void mend_print_dialogue(void*) {
  Fl_Window* panel = Fl::modal();
  if (panel == nullptr || panel->label() == nullptr || std::string_view(panel->label()) != Fl_Printer::dialog_title)
    return;
  take_over_print_to_file(*panel);
  Fl_Spinner* copies = nullptr;
  for_each_descendant(*panel, [&](Fl_Widget& w) {
    if (auto* spinner = dynamic_cast<Fl_Spinner*>(&w)) copies = spinner;
    if (dynamic_cast<Fl_Round_Button*>(&w) != nullptr && w.label() != nullptr &&
        std::string_view(w.label()) == "Selection")
      w.label("Markering");
  });
  if (copies == nullptr || copies->parent() == nullptr) return;
  Fl_Check_Button* collate = nullptr;
  for_each_descendant(*copies->parent(), [&](Fl_Widget& w) {
    if (auto* check = dynamic_cast<Fl_Check_Button*>(&w)) collate = check;
  });
  if (collate != nullptr && collate->label() != nullptr && std::string_view(collate->label()) == "Collate")
    collate->label("Sortér");
  fit_copies_box(*panel, *copies, collate);
  panel->redraw();
}

// The file of a printout to a file, chosen in the program's own chooser
// (which refuses the data folder and asks in Danish before a file is
// replaced); null when none was chosen.
std::shared_ptr<Fl_Paged_Device> open_print_file(bool portrait, Fl_Paged_Device::Page_Format paper) {
  const std::filesystem::path file = choose_file_to_save("Udskriv til fil", "PostScript-fil\t*.ps", "", ".ps", {});
  if (file.empty()) return nullptr;
  return std::make_shared<Print_file_device>(file, paper,
                                             portrait ? Fl_Paged_Device::PORTRAIT : Fl_Paged_Device::LANDSCAPE);
}

std::shared_ptr<Fl_Paged_Device> open_with_fltk_dialogue(bool portrait) {
  use_danish_fltk_texts();
  auto printer = std::make_shared<Fl_Printer>();
  print_panel().file_paper.reset();
  // The dialogue is shown, and the timeout runs, inside start_job.
  Fl::add_timeout(0.0, mend_print_dialogue);
  // FLTK's dialogue chooses printer and paper (the orientation is the
  // caller's, set by the driver afterwards); a refusal (the user cancelled,
  // chose the file, or FLTK could not start the printer command and said so
  // itself) leaves no job.
  const int refused = printer->start_job(0);
  Fl::remove_timeout(mend_print_dialogue);
  if (refused == 0) return printer;
  printer.reset();
  const std::optional<Fl_Paged_Device::Page_Format> paper = print_panel().file_paper;
  return paper ? open_print_file(portrait, *paper) : nullptr;
}

Print_job_opener& opener() {
  static Print_job_opener installed;
  return installed;
}

// Makes the device the drawing surface while it lives and puts the previous
// surface back afterwards, so the screen is drawn normally between lines.
class Surface_guard {
 public:
  explicit Surface_guard(Fl_Surface_Device* device) : previous_(Fl_Surface_Device::surface()) {
    // A job may leave its device current; the screen is what comes back.
    if (previous_ == device) previous_ = Fl_Display_Device::display_device();
    device->set_current();
  }
  Surface_guard(const Surface_guard&) = delete;
  Surface_guard& operator=(const Surface_guard&) = delete;
  ~Surface_guard() { previous_->set_current(); }

 private:
  Fl_Surface_Device* previous_;
};

// The page orientation of a PostScript job, whatever its print dialogue
// showed: the paper keeps its size, the pages are turned. Set before the
// first page; FLTK writes each page's orientation when the page starts.
void apply_orientation(Fl_Paged_Device& device, bool portrait) {
  Surface_guard guard(&device);
  Fl_Graphics_Driver* driver = Fl_Surface_Device::surface()->driver();
  if (driver == nullptr || driver->class_name() != Fl_PostScript_Graphics_Driver::class_id) return;
  auto* ps = static_cast<Fl_PostScript_Graphics_Driver*>(driver);
  const int format = ps->page_format_ & 0xFF;
  const int layout = portrait ? Fl_Paged_Device::PORTRAIT : Fl_Paged_Device::LANDSCAPE;
  ps->page_format_ =
      static_cast<Fl_Paged_Device::Page_Format>((ps->page_format_ & ~(Fl_Paged_Device::ORIENTATION | 0xFF)) | format | layout);
  const double width = Fl_Paged_Device::page_formats[format].width;
  const double height = Fl_Paged_Device::page_formats[format].height;
  ps->pw_ = portrait ? width : height;
  ps->ph_ = portrait ? height : width;
}

}  // namespace

void set_print_job_opener(Print_job_opener o) { opener() = std::move(o); }

int courier_size_for(int width, int columns) {
  PRECONDITION(columns > 0);
  auto character_width = [](int size) {
    fl_font(FL_COURIER_BOLD, size);
    return fl_width("0");
  };
  const double at_30 = character_width(30);
  int size = at_30 > 0 ? static_cast<int>(std::ceil(width * 30.0 / (at_30 * columns))) : 1;
  if (size < 1) size = 1;
  while (size > 1 && character_width(size) * columns > width) --size;
  return size;
}

System_printer_driver::System_printer_driver(int columns, bool portrait) : columns_(columns) {
  PRECONDITION(columns > 0);
  Fl_Surface_Device* const surface = Fl_Surface_Device::surface();
  device_ = opener() ? opener()(portrait) : open_with_fltk_dialogue(portrait);
  // FLTK's printer leaves itself the drawing surface when its job starts; the
  // screen must be drawn on between lines.
  surface->set_current();
  if (device_ == nullptr) {
    logging::log_debug() << "Text_printer::Implementation ctor: printer not open";
    return;
  }
  try {
    apply_orientation(*device_, portrait);
    measure();
  } catch (...) {
    end_job(false);
    throw;
  }
}

System_printer_driver::~System_printer_driver() {
  try {
    end_job(false);
  } catch (...) {
  }
}

void System_printer_driver::measure() {
  Surface_guard guard(device_.get());
  int w = 0, h = 0, left = 0, top = 0, right = 0, bottom = 0;
  device_->printable_rect(&w, &h);
  device_->margins(&left, &top, &right, &bottom);
  offset_x_ = left;
  offset_y_ = top;
  physical_width_ = left + w + right;
  physical_height_ = top + h + bottom;
  paper_width_mm_ = physical_width_ * 25.4 / units_per_inch;
  paper_height_mm_ = physical_height_ * 25.4 / units_per_inch;
  const double top_margin = paper_width_mm_ > paper_height_mm_ && paper_height_mm_ > 100 ? 20 : 9;
  // Positions count from the printable area, which starts at the offsets; a
  // device whose own margins are wider than ours starts there.
  left_px_ = std::max(units(20) - offset_x_, 0);
  top_px_ = std::max(units(top_margin) - offset_y_, 0);
  const int printable_width = physical_width_ - units(29);
  font_size_ = courier_size_for(printable_width, columns_);
  fl_font(FL_COURIER_BOLD, font_size_);
  line_height_px_ = std::max(fl_height(), 1);
  baseline_px_ = fl_height() - fl_descent();
  lines_per_page_ = (physical_height_ - units(top_margin + 9)) / line_height_px_;
}

void System_printer_driver::begin_page() {
  if (device_ == nullptr) return;
  Surface_guard guard(device_.get());
  if (device_->start_page() != 0) throw std::runtime_error("Printeren kunne ikke begynde en ny side");
  page_open_ = true;
}

void System_printer_driver::end_page() {
  if (device_ == nullptr || !page_open_) return;
  Surface_guard guard(device_.get());
  page_open_ = false;
  device_->end_page();
}

void System_printer_driver::line_out(int line, std::string_view text) {
  if (text.empty() || device_ == nullptr) return;
  Surface_guard guard(device_.get());
  fl_font(FL_COURIER_BOLD, font_size_);
  fl_color(FL_BLACK);
  const std::string s(text);
  fl_draw(s.c_str(), static_cast<int>(s.size()), left_px_, top_px_ + line * line_height_px_ + baseline_px_);
}

void System_printer_driver::end_job(bool whole) {
  if (device_ == nullptr) return;
  // Released first, so a job whose end fails is not ended again.
  const std::shared_ptr<Fl_Paged_Device> device = std::move(device_);
  // A printout to a file that did not reach its end leaves the file as it was.
  if (auto* file = dynamic_cast<Print_file_device*>(device.get()); file != nullptr && !whole) file->abandon();
  Surface_guard guard(device.get());
  if (page_open_) {
    page_open_ = false;
    device->end_page();
  }
  device->end_job();
}

void System_printer_driver::end_doc() {
  logging::log_debug() << "System_printer_driver::end_doc()";
  end_job(true);
}

void System_printer_driver::close() { end_job(false); }

}  // namespace sarnik
