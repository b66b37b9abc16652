/*
 * Implements the basic widgets as thin layers over FLTK classes: constructors set label, callback
 * and shortcut, and a few handle() and draw() overrides change what FLTK does with keys and long
 * texts. A callback comes in two forms, a callable kept in the widget or the address of the
 * caller's own, and both reach FLTK as a pointer given to run_std_function_callback. The
 * pointed-to callable must therefore live as long as the widget can fire. Panel takes its place
 * and size from FLTK's current group, so that group must be set before a view is constructed.
 * Texts meant literally pass through literal_label on the way in, and White_label undoes its
 * doubling when drawing.
 */
#include "kolvaro_gui/toolkit/basic_widgets.hpp"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <string>

#include "foundation/contract.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {
namespace {

// The longest start of `text` that, followed by "…", is at most `width`
// pixels wide in the current font; `text` itself when it fits whole.
std::string cut_to_width(const std::string& text, int width) {
  // Widths are measured in whatever font is current, so the caller sets fl_font first.
  if (fl_width(text.c_str()) <= width) return text;
  static const std::string ellipsis = "\u2026";
  std::string start = text;
  // Each pass drops at least one byte, so the loop ends. "Anna Berg" cut back past the B becomes
  // "Anna " and then "Anna", giving "Anna…" with no gap. A two-byte "ø" (C3 B8) goes whole: B8 is
  // a continuation byte, so end steps back to C3.
  while (!start.empty()) {
    // Back over one UTF-8 character, then over the blanks before it.
    std::size_t end = start.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(start[end]) & 0xC0) == 0x80) --end;
    start.erase(end);
    while (!start.empty() && start.back() == ' ') start.pop_back();
    if (fl_width((start + ellipsis).c_str()) <= width) break;
  }
  // When not even one character fits, start is empty and the ellipsis alone is returned, even if
  // it is wider than `width`.
  return start + ellipsis;
}

}  // namespace

Label::Label(int x, int y, int w, int h, const std::string& text) : Fl_Box(x, y, w, h) {
  align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  if (!text.empty()) copy_label(text.c_str());
}

Active_label::Active_label(int x, int y, int w, int h, const std::string& text, Callback callback,
                           int shortcut_key)
    : Label(x, y, w, h, text), callback_(std::move(callback)), shortcut_key_(shortcut_key) {
  this->callback(run_std_function_callback, &callback_);
}

Active_label::Active_label(int x, int y, int w, int h, const std::string& text,
                           const Callback* callback, int shortcut_key)
    : Label(x, y, w, h, text), callback_address_(callback), shortcut_key_(shortcut_key) {
  // FLTK's user data is not const, hence the cast. Only the address is stored, so the caller's
  // callable must outlive the label.
  if (callback != nullptr) this->callback(run_std_function_callback, const_cast<Callback*>(callback));
}

int Active_label::handle(int event) {
  // Either form of callback counts. With neither, the key is not consumed here and goes on to
  // Fl_Box.
  const bool has_callback = callback_address_ != nullptr || static_cast<bool>(callback_);
  if (event == FL_SHORTCUT && shortcut_key_ != 0 && has_callback && Fl::test_shortcut(shortcut_key_)) {
    do_callback();
    return 1;
  }
  return Fl_Box::handle(event);
}

White_label::White_label(int x, int y, int w, int h, const std::string& text) : Label(x, y, w, h, text) {
  box(FL_BORDER_BOX);
  color(to_fl_color(look_and_feel.background2_));
  labelcolor(to_fl_color(look_and_feel.foreground_));
  // Replaces the wrapping alignment set by Label.
  align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
}

void White_label::draw() {
  draw_box();
  if (label() == nullptr) return;
  // A field's value is one line: a long name must not wrap over the box's
  // border onto the widgets below.
  std::string text;
  // "a@@b" is drawn as "a@b", while a single '@' stays. Looking at c[1] reads at most the
  // terminating zero.
  for (const char* c = label(); *c != '\0'; ++c) {
    if (*c == '@' && c[1] == '@') ++c;  // literal_label's doubling
    text += *c == '\n' ? ' ' : *c;
  }
  // FLTK's own labels keep 3 pixels from the box's sides.
  const int inset = 3;
  const int left = x() + Fl::box_dx(box()) + inset;
  // With a border of 1 pixel on each side, a box 100 wide leaves 100 - 2 - 6 = 92 pixels for text.
  const int width = w() - Fl::box_dw(box()) - 2 * inset;
  // Must come before cut_to_width, which measures in the current font.
  fl_font(labelfont(), labelsize());
  fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
  fl_push_clip(x() + Fl::box_dx(box()), y() + Fl::box_dy(box()), w() - Fl::box_dw(box()), h() - Fl::box_dh(box()));
  // The final 0 turns symbol drawing off, so an '@' left in the text is drawn as itself. The clip
  // still matters when the box is narrower than the ellipsis.
  fl_draw(cut_to_width(text, width).c_str(), left, y(), width, h(), FL_ALIGN_LEFT, nullptr, 0);
  fl_pop_clip();
}

Button::Button(int x, int y, int w, int h, const std::string& label, Callback callback, int shortcut_key)
    : Fl_Button(x, y, w, h) {
  copy_label(label.c_str());
  // Only the member's address is registered, so filling callback_ afterwards is enough.
  this->callback(run_std_function_callback, &callback_);
  if (shortcut_key != 0) shortcut(shortcut_key);
  callback_ = std::move(callback);
}

Button::Button(int x, int y, int w, int h, const std::string& label, const Callback* callback)
    : Fl_Button(x, y, w, h) {
  copy_label(label.c_str());
  if (callback != nullptr) this->callback(run_std_function_callback, const_cast<Callback*>(callback));
}

int Button::handle(int event) {
  // Taken only when the set key does not match but the label's letter does; otherwise FLTK's own
  // test suffices.
  if (event == FL_SHORTCUT && shortcut() != 0 && Fl::test_shortcut(shortcut()) == 0 && test_shortcut() != 0) {
    // FLTK tests either the shortcut or the label's letter: the letter is
    // tested with the shortcut set aside for this one event.
    const int key = shortcut();
    // Handling the event may run the callback, which may delete this button; the tracker tells
    // whether there is still a shortcut to restore.
    Fl_Widget_Tracker alive(this);
    shortcut(0);
    const int used = Fl_Button::handle(event);
    if (alive.exists()) shortcut(key);
    return used;
  }
  return Fl_Button::handle(event);
}

Return_button::Return_button(int x, int y, int w, int h, const std::string& label, Callback callback)
    : Button(x, y, w, h, label, std::move(callback), '\r') {}

Return_button::Return_button(int x, int y, int w, int h, const std::string& label,
                             const Callback* callback)
    : Button(x, y, w, h, label, callback) {
  // Button's by-address constructor takes no key, so it is set here.
  shortcut('\r');
}

OK_button::OK_button(int x, int y, int w, int h, const Callback* callback)
    : Return_button(x, y, w, h, "OK (Enter)", callback) {}

Cancel_button::Cancel_button(int x, int y, int w, int h, const std::string& label, Callback callback)
    : Button(x, y, w, h, label, std::move(callback), FL_Escape) {}

Cancel_button::Cancel_button(int x, int y, int w, int h, const std::string& label,
                             const Callback* callback)
    : Button(x, y, w, h, label, callback) {
  shortcut(FL_Escape);
}

Print_button::Print_button(int x, int y, int w, int h, Callback callback)
    : Button(x, y, w, h, "Udskriv (ctrl+P)", std::move(callback), FL_CTRL + 'p') {}

Print_button::Print_button(int x, int y, int w, int h, const Callback* callback)
    : Button(x, y, w, h, "Udskriv (ctrl+P)", callback) {
  shortcut(FL_CTRL + 'p');
}

Button_group::Button_group(int x, int y, int w, int h) : Fl_Group(x, y, w, h) {
  add_resizable_corner_box();
}

Tab_corrected_group::Tab_corrected_group(int x, int y, int w, int h) : Fl_Group(x, y, w, h) {}

int Tab_corrected_group::handle(int event) {
  if (event != FL_KEYDOWN || Fl::event_key() != FL_Tab) return Fl_Group::handle(event);
  // The focused child and FLTK's navigation go first; wrapping happens only when they leave the
  // key unused.
  if (const int handled = Fl_Group::handle(event)) return handled;
  // FLTK's own navigation stops at the group's end; wrap to the other end.
  const int n = children();
  if (n == 0) return 0;
  // With focus on the last of three children, Tab tries child 0, 1, 2 in turn, and Shift+Tab from
  // the first tries 2, 1, 0. Children that refuse the focus are passed over.
  if (Fl::event_state(FL_SHIFT)) {
    for (int i = n - 1; i >= 0; --i)
      if (child(i)->take_focus()) return 1;
  } else {
    for (int i = 0; i < n; ++i)
      if (child(i)->take_focus()) return 1;
  }
  return 0;
}

namespace {

Fl_Group& current_group_for_panel() {
  PRECONDITION(Fl_Group::current() != nullptr);
  return *Fl_Group::current();
}

// A view is laid out at the size it is shown at: its rows wrap at the
// client area's edge, not at the edge of a window the user made narrower.
bool in_client_area(const Fl_Group& group) {
  return const_cast<Fl_Group&>(group).as_window() == nullptr && group.w() > 0 && group.h() > 0;
}

int panel_width() {
  const Fl_Group& group = current_group_for_panel();
  // The configured width is capped by the room on the screen: 1000 with room for 900 gives 900.
  return in_client_area(group) ? group.w() : std::min(look_and_feel.main_window_width_, window_room().w);
}

int panel_height() {
  const Fl_Group& group = current_group_for_panel();
  return in_client_area(group) ? group.h() : look_and_feel.main_window_height_;
}

}  // namespace

// The base's arguments are evaluated before Fl_Group's constructor makes the panel itself current,
// so these helpers still see the surrounding group.
Panel::Panel()
    : Tab_corrected_group(group_origin_x(current_group_for_panel()),
                          group_origin_y(current_group_for_panel()), panel_width(), panel_height()) {
  // A panel 800 wide with a margin of 10 gets a work area 780 wide, starting 10 in.
  work_area = {x() + look_and_feel.margin_, y() + look_and_feel.vertical_margin_,
               w() - 2 * look_and_feel.margin_, h() - 2 * look_and_feel.vertical_margin_};
}

void set_window_title_from_stream(Fl_Widget* widget, std::ostream& os) {
  PRECONDITION(widget != nullptr);
  Fl_Window* window = widget->window();
  // window() is null for a top-level window, which is then itself the one to title.
  if (window == nullptr) window = widget->as_window();
  PRECONDITION(window != nullptr);
  window->copy_label(string_of(os).c_str());
}

// "a@b" becomes "a@@b". Apply it once only, since a second pass would double the signs again.
std::string literal_label(std::string_view text) {
  std::string label;
  label.reserve(text.size());
  for (char c : text) {
    label += c;
    if (c == '@') label += '@';
  }
  return label;
}

std::string money_text_unsigned(const Money& amount) { return amount.to_string(false); }

}  // namespace sarnik
