// The customer field: a label while it does not have the focus, an input with
// a chooser while it has; a customer is held by name.
#include "kolvaro_gui/gui_test_kit.hpp"

#include <FL/Fl_Input.H>

#include <string>

#include "kolvaro_gui/chooser_test_support.hpp"
#include "kolvaro_gui/toolkit/customer_input_field.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {
namespace {

class Customer_field_test : public gui_test::Gui_test {
 protected:
  void SetUp() override {
    Gui_test::SetUp();
    gui_test::fill_chooser_book(book, true);
    gui_test::add_customer(book, "u-1", "bag", "Bageriet ApS");
    gui_test::add_customer(book, "u-2", "sko", "Skomageren");
  }
  Book book;
};

// An input before and after the customer field; the chooser answers from a
// list of customers, one per call.
struct Customer_window {
  Customer_window(const Book& book, std::vector<Customer> chooser_answers)
      : answers(std::move(chooser_answers)), window(400, 160, "Kunde") {
    before = new Fl_Input(10, 10, 100, 30);
    Place p(10, 50, 10, 40);
    field = Widget_factory::create<Customer_display_and_input>(&p, 250, 30, &book, &changes.handler,
                                                               [this](const Book&) {
                                                                 ++chooser_runs;
                                                                 return answers.at(chooser_runs - 1);
                                                               });
    after = new Fl_Input(10, 100, 100, 30);
    window.end();
  }
  bool editing() const {
    return field->input_field_->visible() && !field->display_->visible() && field->editing_;
  }
  bool showing() const { return !field->input_field_->visible() && field->display_->visible(); }
  std::string label() const { return field->display_->label() != nullptr ? field->display_->label() : ""; }
  void leave() { gui_test::click(*after); }

  std::vector<Customer> answers;
  int chooser_runs = 0;
  gui_test::Change_counter changes;
  Window window;
  Fl_Input* before;
  Fl_Input* after;
  Customer_display_and_input* field;
};

TEST_F(Customer_field_test, TabInAndOutSwitchesBetweenLabelAndInput) {
  Customer_window w(book, {});
  gui_test::show_and_draw(w.window);
  EXPECT_TRUE(w.showing());
  w.before->take_focus();
  gui_test::press_key(w.window, FL_Tab);
  EXPECT_TRUE(w.editing());
  EXPECT_EQ(Fl::focus(), w.field->input_field_->field_->input_);
  // From the text part on to the next widget: Tab passes "..." by.
  gui_test::press_key(w.window, FL_Tab);
  EXPECT_EQ(Fl::focus(), w.after);
  EXPECT_TRUE(w.showing());
  // And back in with Shift+Tab.
  gui_test::press_key(w.window, FL_Tab, FL_SHIFT);
  EXPECT_TRUE(w.editing());
  EXPECT_EQ(Fl::focus(), w.field->input_field_->field_->input_);
  EXPECT_EQ(w.changes.count, 0);
}

TEST_F(Customer_field_test, ClickOnTheLabelEdits) {
  Customer_window w(book, {});
  gui_test::show_and_draw(w.window);
  w.after->take_focus();
  gui_test::click(*w.field->display_);
  EXPECT_TRUE(w.editing());
  EXPECT_TRUE(w.field->contains(Fl::focus()));
  gui_test::type_text(w.window, "x");
  EXPECT_EQ(w.field->get_text(), "x");
}

// Typed texts: a shortcut in any case is held and shown by name, valid, the
// owner told once; a text naming nobody stays as typed and is not valid.
TEST_F(Customer_field_test, TypedTextAndLeaving) {
  struct Case {
    const char* typed;
    const char* text;
    bool valid;
    const char* uuid;
  };
  const Case cases[] = {{"BAG", "Bageriet ApS", true, "u-1"},
                        {"skomageren", "Skomageren", true, "u-2"},
                        {"ingen", "ingen", false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Customer_window w(book, {});
    gui_test::show_and_draw(w.window);
    gui_test::click(*w.field->display_);
    gui_test::type_text(w.window, c.typed);
    w.leave();
    EXPECT_TRUE(w.showing());
    EXPECT_EQ(w.label(), c.text);
    EXPECT_EQ(w.field->get_text(), c.text);
    EXPECT_EQ(w.field->is_valid(), c.valid);
    EXPECT_EQ(w.field->is_valid_text("anything"), c.valid);
    EXPECT_EQ(w.field->customer().internal_uuid, c.uuid);
    EXPECT_EQ(w.changes.count, 1);
    // The field edits again when the focus comes back.
    gui_test::click(*w.field->display_);
    EXPECT_TRUE(w.editing());
  }
}

TEST_F(Customer_field_test, SetTextNeverNotifies) {
  Customer_window w(book, {});
  gui_test::show_and_draw(w.window);
  struct Case {
    const char* text;
    const char* label;
    bool valid;
  };
  for (const Case c : {Case{"Bageriet ApS", "Bageriet ApS", true}, Case{"bag", "Bageriet ApS", true},
                       Case{"nogen", "nogen", false}}) {
    SCOPED_TRACE(c.text);
    w.field->set_text(c.text);
    EXPECT_TRUE(w.showing());
    EXPECT_EQ(w.label(), c.label);
    EXPECT_EQ(w.field->get_text(), c.text);
    EXPECT_EQ(w.field->is_valid(), c.valid);
  }
  w.field->clear_text();
  EXPECT_EQ(w.label(), "");
  EXPECT_EQ(w.field->get_text(), "");
  EXPECT_EQ(w.changes.count, 0);
}

// F2 and "..." run the chooser: nothing chosen changes nothing; a chosen
// customer is held by name and the owner told once; the field keeps the focus.
TEST_F(Customer_field_test, ChooserAnswer) {
  Customer_window w(book, {Customer{}, book.get_customers().get("u-2")});
  gui_test::show_and_draw(w.window);
  gui_test::click(*w.field->display_);
  gui_test::press_key(w.window, FL_F + 2);
  EXPECT_EQ(w.chooser_runs, 1);
  EXPECT_EQ(w.field->get_text(), "");
  EXPECT_TRUE(w.editing());
  EXPECT_TRUE(w.field->contains(Fl::focus()));
  EXPECT_EQ(w.changes.count, 0);

  gui_test::click(*w.field->input_field_->button_);
  EXPECT_EQ(w.chooser_runs, 2);
  EXPECT_EQ(w.field->get_text(), "Skomageren");
  EXPECT_EQ(w.label(), "Skomageren");
  EXPECT_TRUE(w.field->is_valid());
  EXPECT_EQ(w.changes.count, 1);
  EXPECT_TRUE(w.editing());
  EXPECT_TRUE(w.field->contains(Fl::focus()));
  w.leave();
  EXPECT_TRUE(w.showing());
  EXPECT_EQ(w.changes.count, 1);
}

// Typing and then clicking "..." inside the field reports the typed customer
// (held by name) and, with nothing chosen, the field goes on editing.
TEST_F(Customer_field_test, TypedCustomerReportedWhenGoingToTheButton) {
  Customer_window w(book, {Customer{}});
  gui_test::show_and_draw(w.window);
  gui_test::click(*w.field->display_);
  gui_test::type_text(w.window, "bag");
  gui_test::click(*w.field->input_field_->button_);
  EXPECT_EQ(w.chooser_runs, 1);
  EXPECT_TRUE(w.editing());
  EXPECT_TRUE(w.field->contains(Fl::focus()));
  EXPECT_EQ(w.field->get_text(), "Bageriet ApS");
  EXPECT_EQ(w.changes.count, 1);
}

TEST_F(Customer_field_test, ReadOnlyFieldTakesNoTyping) {
  Customer_window w(book, {});
  gui_test::show_and_draw(w.window);
  w.field->set_text("bag");
  w.field->set_read_only(true);
  gui_test::click(*w.field->display_);
  gui_test::type_text(w.window, "x");
  gui_test::press_key(w.window, FL_F + 2);
  EXPECT_EQ(w.field->get_text(), "bag");
  EXPECT_EQ(w.chooser_runs, 0);
  EXPECT_FALSE(w.field->input_field_->button_->active());
}

TEST_F(Customer_field_test, ANameWithAnAtSignIsShownWhole) {
  gui_test::add_customer(book, "u-3", "hc", "Hansen @ Co");
  Customer_window w(book, {});
  w.field->set_text("hc");
  gui_test::show_and_draw(w.window);
  // FLTK shows a doubled '@' of a label as one; a single one would start a
  // symbol and hide " Co".
  EXPECT_EQ(w.label(), "Hansen @@ Co");
  EXPECT_EQ(literal_label("a@b@@c"), "a@@b@@@@c");
}

}  // namespace
}  // namespace sarnik
