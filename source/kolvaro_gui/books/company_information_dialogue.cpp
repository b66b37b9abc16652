/*
 * Lays out the form for a book's fixed invoice data, fills it from a working copy and carries the
 * texts back on saving. The constructor places the labels and fields row by row, registers each
 * text field under its key, and then fills them by walking company_fields. Saving walks the same
 * table, so the keys tie together widgets, working copy and error reports. The book is changed
 * only after the term and the required values have passed; a runtime error before or during that
 * step leaves the window open. The caller learns the outcome through the completeness flag.
 */
#include "kolvaro_gui/books/company_information_dialogue.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "kolvaro_engine/payment_terms.hpp"
#include "kolvaro_gui/common/entry_trace.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {
namespace {

const char* const save_error_title = "fejl ved opdatering af fakturaskabelon";

// A key that is not in the table throws, so a misspelt key in the layout code shows up as soon as
// the dialogue is built instead of giving an empty label.
const Company_field& company_field(std::string_view key) {
  for (const Company_field& field : company_fields)
    if (field.key == key) return field;
  throw std::logic_error("company_field");
}

// Scaled widths are cut down to whole pixels: 96 * 1.2 = 115.2 gives 115.
int whole(double pixels) { return static_cast<int>(std::floor(pixels)); }

}  // namespace

Edit_company_information_dialogue::Edit_company_information_dialogue(Book& book, bool* complete)
    : Dialogue_window(look_and_feel.wide_dialogue_width_, 10 * look_and_feel.vertical_spacing_,
                      "Kolvaro - Redigér faste fakturadata - " + book.get_name(), -1.0),
      book_(&book),
      working_copy_(book.get_company_information()),
      complete_(complete) {
  entry_trace("Edit_company_information_dialogue::Edit_company_information_dialogue");
  if (complete_ != nullptr) *complete_ = false;
  // The buttons are given the addresses of these two members, so the callbacks must live as long
  // as the dialogue; locals of the constructor would be gone when a button is pressed.
  cancel_call_ = [this] { cancel_handler(); };
  save_call_ = [this] { save_handler(); };

  const Look_and_feel& laf = look_and_feel;
  const int h = laf.widget_height_;
  const int label_w = whole(laf.button_width_ * 1.2);
  const int long_label_w = whole(laf.width_25_ * 1.2);
  // The rows wrap before a label and its field would reach past the widest
  // dialogue the screen takes.
  const int width = std::min(laf.wide_dialogue_width_, window_room().w);
  const int right = width - laf.margin_;
  // Room for every row wrapped; the dialogue takes its rows' size at the end.
  size(width, 20 * laf.vertical_spacing_);
  update_work_area();
  Place p;
  p.y += p.dy;
  bool wrapped = false;
  // A label and its field; a pair that wraps starts its row as the first
  // column's pairs do.
  auto label = [&](std::string_view key, int label_width, int field_width) {
    // The label and its field are wrapped as one unit, so a label is not left at the end of a row
    // without its field. A changed y shows that a new row was begun; `wrapped` keeps the answer
    // for the latest label, which the placing of the account number reads further down.
    const int y = p.y;
    p.wrap(label_width + p.dx + field_width, right);
    wrapped = p.y != y;
    Widget_factory::create<Label>(&p, wrapped ? label_w : label_width, h, std::string(company_field(key).label));
  };
  // Filling and saving look up every key except "brug-fik" through this map without a null check,
  // so a key added to company_fields needs a text field made here as well.
  auto text_field = [&](std::string_view key, int width) {
    any_input_field* f = Widget_factory::create<any_input_field>(&p, width, h, nullptr);
    fields_.emplace(std::string(key), f);
    return f;
  };

  label("firmanavn", label_w, laf.width_40_);
  text_field("firmanavn", laf.width_40_);
  label("cvr", laf.label_width_, laf.button_width_);
  text_field("cvr", laf.button_width_);
  p.new_row();
  label("firmaadr", label_w, laf.width_40_);
  text_field("firmaadr", laf.width_40_);
  label("firmatelefon", laf.label_width_, laf.button_width_);
  text_field("firmatelefon", laf.button_width_);
  p.new_row();
  label("firmaemail", label_w, laf.width_40_);
  text_field("firmaemail", laf.width_40_);
  label("firmaweb", laf.label_width_, laf.width_40_);
  const any_input_field* web = text_field("firmaweb", laf.width_40_);
  p.new_row();
  label("firmabanknavn", label_w, laf.width_40_);
  text_field("firmabanknavn", laf.width_40_);
  label("firmabankreg", laf.label_width_, laf.label_width_);
  text_field("firmabankreg", laf.label_width_);
  label("firmabankkonto", laf.label_width_, long_label_w);
  // The account number lines up under the web address where the row leaves
  // room for it.
  const int under_web = web->x() + laf.width_40_ - laf.button_width_;
  // With the web field at x 700 and widths of 300 and 100, under_web is 900: a cursor at 850 moves
  // there if the field still ends within `right`. A cursor already past 900 stays put, since
  // moving back would cover the label just placed.
  if (!wrapped && p.x <= under_web && under_web + long_label_w <= right) p.x = under_web;
  text_field("firmabankkonto", long_label_w);
  p.new_row();
  label("fik-kreditor", label_w, laf.label_width_);
  text_field("fik-kreditor", laf.label_width_);
  p.wrap(laf.button_width_, right);
  fi_code_button_ = Widget_factory::create<FLButton<Fl_Check_Button>>(&p, laf.button_width_, h,
                                                                      std::string(company_field("brug-fik").label));
  p.new_row();
  label("respit", long_label_w, laf.label_width_);
  text_field("respit", laf.label_width_);
  p.new_row();
  label("hilsen", label_w, laf.width_40_);
  text_field("hilsen", laf.width_40_);
  p.new_row();
  const std::string hint =
      "Linjeskift i standardhilsen kan indsættes med \"\\n\", f.eks. \"Med venlig hilsen\\nA. Vorbik\"";
  // The hint gets its measured width, but no more than a full row offers, so it can't push the
  // window wider than the screen takes.
  Widget_factory::create<Label>(&p, std::min(measure_text(hint).first, right - p.x0), h, hint);
  p.new_row();
  Widget_factory::create<Cancel_button>(&p, laf.button_width_, h, "Fortryd (Esc)", &cancel_call_);
  Widget_factory::create<Return_button>(&p, laf.button_width_, h, "&Gem", &save_call_);
  end();
  // As wide as the rows came out, and as tall.
  int widest = 0;
  // The rightmost edge of the visible widgets decides the width, because wrapping makes the rows'
  // lengths unknown until they are laid out.
  for (int i = 0; i < children(); ++i)
    if (child(i)->visible()) widest = std::max(widest, child(i)->x() + child(i)->w());
  // The lower bound leaves room for two buttons with margins: 100 and 10 pixels give at least 230.
  size(std::max(widest + laf.margin_, 2 * laf.button_width_ + 3 * laf.margin_), p.y + p.dy + laf.vertical_margin_);
  update_work_area();

  // Reading a key adds it, empty, to the working copy; the payment term is
  // only shown.
  for (const Company_field& f : company_fields) {
    if (f.key == fi_code_key) {
      // Any stored text counts as ticked, not just the "x" that saving writes.
      fi_code_button_->value(working_copy_[std::string(f.key)].empty() ? 0 : 1);
    } else if (f.key == payment_term_key) {
      field(f.key)->set_text(get_payment_days(working_copy_).to_string());
    } else {
      field(f.key)->set_text(working_copy_[std::string(f.key)]);
    }
  }
}

any_input_field* Edit_company_information_dialogue::field(std::string_view key) const {
  // The map's transparent comparison lets a string_view be looked up without building a string.
  const auto found = fields_.find(key);
  return found == fields_.end() ? nullptr : found->second;
}

void Edit_company_information_dialogue::show() {
  // FLTK shows a window again to raise it when a widget of it takes the
  // focus: only the first showing chooses the focus.
  const bool first = !shown();
  Dialogue_window::show();
  if (first) field("firmanavn")->take_focus();
}

void Edit_company_information_dialogue::cancel_handler() {
  entry_trace("Edit_company_information_dialogue::cancel_handler");
  // The constructor has already cleared the flag, so incomplete data need no action here.
  if (complete_ != nullptr && has_required_company_information(working_copy_)) *complete_ = true;
  hide();
}

void Edit_company_information_dialogue::save_handler() {
  entry_trace("Edit_company_information_dialogue::save_handler");
  try {
    for (const Company_field& f : company_fields) {
      // The payment term is taken last because reading it can throw; by then the other texts are
      // in the working copy.
      if (f.key == payment_term_key) continue;
      const std::string key(f.key);
      working_copy_[key] = f.key == fi_code_key ? std::string(fi_code_button_->value() != 0 ? "x" : "")
                                                : field(f.key)->get_text();
    }
    // This comes before the required values are checked, so an unreadable term is reported ahead
    // of a missing name.
    working_copy_[std::string(payment_term_key)] = payment_term_text(field(payment_term_key)->get_text());
    require_company_information(working_copy_, fi_code_button_->value() != 0);
    book_->update_company_information(working_copy_);
    // Reached only when the book has accepted the data; an exception skips both the flag and the
    // hiding.
    if (complete_ != nullptr) *complete_ = true;
    hide();
  } catch (const std::runtime_error& e) {
    show_exception_message(save_error_title, e);
    // Only a Company_information_error names a field; after other errors the focus is not moved.
    if (const auto* refusal = dynamic_cast<const Company_information_error*>(&e))
      if (any_input_field* at_fault = field(refusal->key())) at_fault->take_focus();
  }
}

// The outcome reaches the caller only through `complete`; the value the run returns is dropped.
void run_company_information_dialogue(Book& book, bool* complete) {
  run_dialogue<Edit_company_information_dialogue>([](Edit_company_information_dialogue&) { return 0; }, book,
                                                  complete);
}

}  // namespace sarnik
