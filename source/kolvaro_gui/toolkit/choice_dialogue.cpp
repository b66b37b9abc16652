#include "kolvaro_gui/toolkit/choice_dialogue.hpp"

#include <FL/fl_draw.H>

#include <algorithm>
#include <string_view>
#include <vector>

#include "foundation/contract.hpp"
#include "foundation/os_error.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_engine/lock_failure_text.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {
namespace {

// Room a label leaves between its edges and its text (FLTK's own labels
// leave the same).
constexpr int text_inset = 3;

// A message drawn as it is written: an FLTK label takes an '@' for the start
// of a symbol and drops the rest, which a message naming a mail address or a
// file name must not.
class Message_text : public Label {
 public:
  using Label::Label;
  void draw() override {
    draw_box();
    if (label() == nullptr) return;
    fl_font(labelfont(), labelsize());
    fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
    fl_draw(label(), x() + text_inset, y(), w() - 2 * text_inset, h(), align(), nullptr, 0);
  }
};

// The height of the text wrapped at `width` in font_ at label_size_, and
// whether every line fits (a label does not break a word longer than the
// width).
std::pair<int, bool> wrapped_height(const std::string& text, int width) {
  fl_font(look_and_feel.font_, look_and_feel.label_size_);
  int w = width;
  int h = 0;
  fl_measure(text.c_str(), w, h, 0);
  return {h, w <= width};
}

}  // namespace

std::pair<int, int> measure_text(const std::string& text) {
  const Look_and_feel& laf = look_and_feel;
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  fl_font(laf.font_, laf.label_size_);
  int widest = 0;
  for (const auto& line : lines) {
    int w = 0, h = 0;
    fl_measure(line.c_str(), w, h, 0);
    widest = std::max(widest, w);
  }
  return {widest + laf.text_width(2), static_cast<int>(lines.size()) * laf.line_height_};
}

Choice_dialogue::Choice_dialogue(const std::string& title, const std::string& text,
                                 const std::string& button1, const std::string& button2,
                                 const std::string& button3, int* choice, const std::string& iconchar_,
                                 const Colour_pair& icon_colours, double timeout_seconds)
    : Dialogue_window(look_and_feel.dialogue_width_, look_and_feel.dialogue_height_, title,
                      timeout_seconds),
      choice_(choice) {
  PRECONDITION(iconchar_.empty() || utf_convert::ucs_length(iconchar_) == 1);
  if (choice_ != nullptr) *choice_ = 0;
  choose1_ = [this] { choose(1); };
  choose2_ = [this] { choose(2); };
  choose3_ = [this] { choose(3); };

  const Look_and_feel& laf = look_and_feel;
  const int vsp = laf.vertical_spacing_;
  const auto reference = measure_text(std::string(57, 'm') + std::string(14, '\n'));
  const auto title_size = measure_text(title);
  const auto text_size = measure_text(text);
  const auto size1 = measure_text(button1);
  const auto size2 = measure_text(button2);
  const auto size3 = measure_text(button3);

  const bool with_icon = !iconchar_.empty();
  const int icon_room = with_icon ? laf.spacing_ + laf.icon_size_ : 0;
  const int buttons_width = size3.first + 3 * laf.spacing_ + size2.first + size1.first;
  const int button_height = std::max({size1.second, size2.second, size3.second, laf.widget_height_});

  // The text box is no larger than the reference block, nor than the room
  // a framed window has on the screen leaves beside the icon and above the
  // buttons (a dialogue sized to the bare work area is cut down to that room
  // when it is shown, and its content then scrolls both ways). A text too
  // wide for it wraps at its blanks; one that then is still too tall, or has
  // a word too long for a line (a file's path), goes into a display that
  // wraps it too and scrolls vertically.
  const Work_area room = window_room();
  const int limit_w = std::max(std::min(reference.first, room.w - 2 * laf.margin_ - icon_room), laf.text_width(2));
  const int limit_h = std::max(std::min(reference.second, room.h - 4 * vsp - button_height - 2 * laf.vertical_margin_),
                               laf.line_height_);
  bool scrolling = false;
  std::pair<int, int> text_box = text_size;
  if (text_size.first > limit_w || text_size.second > limit_h) {
    const auto [height, fits] = wrapped_height(text, limit_w - 2 * text_inset);
    scrolling = !fits || height > limit_h;
    text_box = scrolling ? std::make_pair(limit_w, limit_h) : std::make_pair(limit_w, height);
  }
  const int content_width = std::min(std::max({text_box.first + icon_room, title_size.first, buttons_width}),
                                     room.w - 2 * laf.margin_);
  int block_height = text_box.second + 3 * vsp;
  if (with_icon) block_height = std::max(block_height, laf.icon_min_height_ + 2 * vsp);
  size(std::max(content_width + 2 * laf.margin_, laf.choice_dialogue_min_width_),
       block_height + button_height + vsp + 2 * laf.vertical_margin_);
  update_work_area();

  Place p;
  int text_x = p.x0;
  int buttons_lowest_start = 0;
  if (with_icon) {
    icon_label_ = add_widget<Label>(p.x0, p.y + vsp, laf.icon_size_, laf.icon_size_, iconchar_);
    icon_label_->align(FL_ALIGN_CENTER | FL_ALIGN_INSIDE);
    icon_label_->box(FL_THIN_UP_BOX);
    icon_label_->color(to_fl_color(icon_colours.background));
    icon_label_->labelcolor(to_fl_color(icon_colours.text));
    icon_label_->labelfont(laf.icon_font_);
    icon_label_->labelsize(laf.icon_font_size_);
    fl_font(laf.font_, laf.label_size_);
    text_x = p.x0 + laf.spacing_ + laf.icon_size_;
    buttons_lowest_start = p.y + 2 * vsp + laf.icon_size_;
  }
  if (scrolling) {
    display_ = add_widget<Fl_Text_Display>(text_x, p.y + vsp, text_box.first, text_box.second);
    display_->labelfont(laf.font_);
    display_->labelsize(laf.label_size_);
    display_->textfont(laf.font_);
    display_->textsize(laf.label_size_);
    display_->wrap_mode(Fl_Text_Display::WRAP_AT_BOUNDS, 0);
    display_->end();
    buffer_.text(text.c_str());
    display_->buffer(&buffer_);
  } else {
    text_label_ = add_widget<Message_text>(text_x, p.y + vsp, text_box.first, text_box.second, text);
  }

  // Right-aligned row: button 3, 2, 1 from left to right, 1 ending dx inside
  // the work area.
  Place row = p;
  row.y = std::max(buttons_lowest_start, p.y + 3 * vsp + text_box.second);
  row.x = work_area.x + work_area.w;
  if (!button3.empty()) row.x -= row.dx + size3.first;
  if (!button2.empty()) row.x -= row.dx + size2.first;
  if (!button1.empty()) row.x -= row.dx + size1.first;
  if (!button3.empty())
    button3_ = Widget_factory::create<Button>(&row, size3.first, button_height, button3, &choose3_);
  if (!button2.empty())
    button2_ = Widget_factory::create<Button>(&row, size2.first, button_height, button2, &choose2_);
  if (!button1.empty()) {
    button1_ = Widget_factory::create<Return_button>(&row, size1.first, button_height, button1, &choose1_);
    button1_->take_focus();
  }
  end();
}

Choice_dialogue::~Choice_dialogue() {
  if (display_ != nullptr) display_->buffer(nullptr);
}

void Choice_dialogue::choose(int n) {
  if (choice_ != nullptr) *choice_ = n;
  hide();
}

void Choice_dialogue::show() {
  Dialogue_window::show();
  if (button1_ != nullptr) button1_->take_focus();
}

void Choice_dialogue::hide() {
  if (display_ != nullptr) display_->buffer(nullptr);
  Timed_modal_window::hide();
}

void run_choice_dialogue(const std::string& title, const std::string& text, const std::string& button1,
                         const std::string& button2, const std::string& button3, int* choice,
                         const std::string& iconchar, const Colour_pair& icon_colours,
                         const double& timeout_seconds) {
  run_dialogue<Choice_dialogue>([](Choice_dialogue&) {}, title, text, button1, button2, button3, choice,
                                iconchar, icon_colours, timeout_seconds);
}

void show_information_message(const std::string& title, const std::string& text, double timeout_seconds) {
  run_choice_dialogue(title, text, "OK", "", "", nullptr, "i", look_and_feel.information_icon_colours_,
                      timeout_seconds);
}

void show_information_with_product_title(const std::string& text, double timeout_seconds) {
  show_information_message("Kolvaro", text, timeout_seconds);
}

void show_error_message(const std::string& title, const std::string& text, double timeout_seconds) {
  run_choice_dialogue(title, text, "Luk", "", "", nullptr, "!", look_and_feel.error_icon_colours_,
                      timeout_seconds);
}

void show_error_with_product_title(const std::string& text) { show_error_message("Kolvaro", text, 0); }

int ask_question(const std::string& text, const std::string& button1, const std::string& button2,
                 const std::string& button3, double timeout_seconds) {
  int choice = 0;
  run_choice_dialogue("Kolvaro", text, button1, button2, button3, &choice, "?",
                      look_and_feel.information_icon_colours_, timeout_seconds);
  return choice;
}

bool ask_before_discarding(const std::string& text, const std::string& keep_button, const std::string& discard_button,
                           const std::string& title) {
  int choice = 0;
  run_choice_dialogue(title, text, keep_button, discard_button, "", &choice, "?",
                      look_and_feel.information_icon_colours_, 0);
  return choice == 2;
}

void show_exception_message(const std::string& title, const std::exception& e) {
  // A lock that could not be had says whose it is and why, not which file
  // stood behind it.
  show_error_message(title, failure_text_for_user(e), -1.0);
}

}  // namespace sarnik
