#include "kolvaro_gui/toolkit/windows.hpp"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Scroll.H>

#include <algorithm>

#include "foundation/logging.hpp"
#include "kolvaro_gui/toolkit/expanding_input_table.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {

Window::Window(int w, int h, const std::string& title) : Fl_Window(w, h) { copy_label(title.c_str()); }

void Window::show() {
  if (!shown()) fit_to_screen(*this);
  Fl_Window::show();
}

Work_area screen_work_area() {
  Work_area area;
  Fl::screen_work_area(area.x, area.y, area.w, area.h);
  return area;
}

namespace {

// What a window manager's frame takes beside and above (title bar) a window.
constexpr int frame_width = 8;
constexpr int frame_height = 32;

}  // namespace

Work_area window_room() {
  const Work_area screen = screen_work_area();
  return {screen.x, screen.y, screen.w - frame_width, screen.h - frame_height};
}

namespace {

// A window's content that scrolls when the window is too small for it, and
// brings the widget that takes the keyboard focus into view.
class Scrolled_content : public Fl_Scroll {
 public:
  Scrolled_content(int x, int y, int w, int h) : Fl_Scroll(x, y, w, h) { box(FL_NO_BOX); }
  int handle(int event) override {
    const int used = Fl_Scroll::handle(event);
    if (event == FL_KEYBOARD || event == FL_SHORTCUT || event == FL_FOCUS || event == FL_PUSH) show_focus();
    return used;
  }

 private:
  void show_focus() {
    Fl_Widget* focus = Fl::focus();
    if (focus == nullptr || focus == this || !focus->inside(this) || focus->inside(&scrollbar) ||
        focus->inside(&hscrollbar))
      return;
    // The visible part: the area less the scroll bars that show.
    const int bar = scrollbar_size() != 0 ? scrollbar_size() : Fl::scrollbar_size();
    const int right = x() + w() - (scrollbar.visible() ? bar : 0);
    const int bottom = y() + h() - (hscrollbar.visible() ? bar : 0);
    int dx = 0;
    int dy = 0;
    if (focus->x() + focus->w() > right) dx = focus->x() + focus->w() - right;
    if (focus->x() - dx < x()) dx = focus->x() - x();
    if (focus->y() + focus->h() > bottom) dy = focus->y() + focus->h() - bottom;
    if (focus->y() - dy < y()) dy = focus->y() - y();
    if (dx != 0 || dy != 0) scroll_to(xposition() + dx, yposition() + dy);
  }
};

// The right and bottom edges of the visible widgets in the group, subgroups
// searched too, in the window's coordinates.
void content_extent(Fl_Group& group, int& right, int& bottom) {
  for (int i = 0; i < group.children(); ++i) {
    Fl_Widget* child = group.child(i);
    if (!child->visible()) continue;
    right = std::max(right, child->x() + child->w());
    bottom = std::max(bottom, child->y() + child->h());
    if (Fl_Group* inner = child->as_group(); inner != nullptr && inner->as_window() == nullptr)
      content_extent(*inner, right, bottom);
  }
}

// Where a label's text (a check box's after its box) ends, from its
// unwrapped text: FLTK draws it 3 pixels in from the widget's edges.
int text_end(Fl_Widget& widget) {
  int w = 0;
  int h = 0;
  widget.measure_label(w, h);
  const int box = dynamic_cast<Fl_Light_Button*>(&widget) != nullptr ? widget.labelsize() + 6 : 0;
  return widget.x() + Fl::box_dx(widget.box()) + box + w + 6;
}

// Labels and check boxes made as wide as the window was, whose text ends
// before `right`, end there: they hide nothing, and need no scroll bar.
void narrow_labels_to(Fl_Group& group, int right) {
  for (int i = 0; i < group.children(); ++i) {
    Fl_Widget* child = group.child(i);
    if (!child->visible() || child->x() + child->w() <= right || child->x() >= right) continue;
    if (Fl_Group* inner = child->as_group(); inner != nullptr) {
      if (inner->as_window() == nullptr) narrow_labels_to(*inner, right);
      continue;
    }
    const bool label = dynamic_cast<Fl_Box*>(child) != nullptr || dynamic_cast<Fl_Light_Button*>(child) != nullptr;
    const bool from_left = (child->align() & FL_ALIGN_INSIDE) != 0 && (child->align() & FL_ALIGN_LEFT) != 0;
    if (label && from_left && text_end(*child) <= right)
      child->size(right - child->x(), child->h());
  }
}

void put_content_into_scroll(Fl_Window& window) {
  const Current_group_guard guard;
  auto* scroll = new Scrolled_content(0, 0, window.w(), window.h());
  scroll->end();
  while (window.children() > 0) {
    Fl_Widget* child = window.child(0);
    window.remove(child);
    scroll->add(child);
  }
  window.add(scroll);
  window.resizable(scroll);
  window.init_sizes();
}

}  // namespace

void fit_to_screen(Fl_Window& window) {
  const Work_area screen = screen_work_area();
  // Room for the frame a window manager puts around a window (its title
  // bar above), so the framed window fits too.
  const int max_w = window.border() ? window_room().w : screen.w;
  const int max_h = window.border() ? window_room().h : screen.h;
  if (max_w <= 0 || max_h <= 0) return;
  if (auto* table = dynamic_cast<Expanding_input_table*>(window.resizable()); table != nullptr) {
    const int more = table->wanted_width() - table->w();
    if (more > 0 && window.w() < max_w) window.size(std::min(window.w() + more, max_w), window.h());
  }
  if (window.w() <= max_w && window.h() <= max_h) return;
  window.size(std::min(window.w(), max_w), std::min(window.h(), max_h));
  narrow_labels_to(window, window.w());
  int right = 0;
  int bottom = 0;
  content_extent(window, right, bottom);
  if (right > window.w() || bottom > window.h()) put_content_into_scroll(window);
}

Timed_modal_window::Timed_modal_window(int w, int h, const std::string& title, double timeout_seconds)
    : Window(w, h, title) {
  hide_call_ = [this] { hide_when_due(); };
  tick_call_ = [this] {
    Fl::repeat_timeout(0.1, run_std_function_timeout, &tick_call_);
    tick();
  };
  logging::log_debug() << "Modal window open \"" << title << "\"";
  set_modal();
  if (timeout_seconds > 0) {
    hide_at_ = std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(timeout_seconds));
    Fl::add_timeout(timeout_seconds, run_std_function_timeout, &hide_call_);
  }
  Fl::add_timeout(0.1, run_std_function_timeout, &tick_call_);
}

void Timed_modal_window::hide_when_due() {
  // FLTK 1.3 shortens a new timeout by how late the last one ran, so after a
  // busy spell the close timeout may come early: the clock decides.
  const std::chrono::duration<double> left = hide_at_ - std::chrono::steady_clock::now();
  if (left.count() > 0) {
    Fl::add_timeout(left.count(), run_std_function_timeout, &hide_call_);
    return;
  }
  hide();
}

Timed_modal_window::~Timed_modal_window() {
  Fl::remove_timeout(run_std_function_timeout, &tick_call_);
  Fl::remove_timeout(run_std_function_timeout, &hide_call_);
}

void Timed_modal_window::hide() {
  Fl::remove_timeout(run_std_function_timeout, &tick_call_);
  Fl::remove_timeout(run_std_function_timeout, &hide_call_);
  logging::log_debug() << "Modal window close \"" << (label() != nullptr ? label() : "") << "\"";
  Fl_Window::hide();
}

Dialogue_window::Dialogue_window(int w, int h, const std::string& title, double timeout_seconds)
    : Timed_modal_window(w, h, title, timeout_seconds) {
  update_work_area();
  add_resizable_corner_box();
}

void Dialogue_window::update_work_area() {
  // Children of a window are placed relative to it.
  work_area = {look_and_feel.margin_, look_and_feel.vertical_margin_, w() - 2 * look_and_feel.margin_,
               h() - 2 * look_and_feel.vertical_margin_};
}

void run_modal_loop(Fl_Window& window) {
  window.show();
  while (window.shown()) Fl::wait();
}

}  // namespace sarnik
