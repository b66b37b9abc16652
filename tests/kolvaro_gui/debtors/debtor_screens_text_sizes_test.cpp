#include "kolvaro_gui/gui_test_kit.hpp"
// The debtor screens on a small screen at both text sizes, as the user
// reaches them from "Debitormodul": a long customer name stays inside its
// box, the invoice line dialogue shows every figure whole with its sign (a
// longer text from its start), the invoice's amounts stay clear of each
// other and of the buttons, and the message of a failed invoice shows
// whole, without scroll bars.
#include <FL/Fl_Input.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/fl_utf8.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "kolvaro_engine/temporary_directory.hpp"
#include "kolvaro_gui/debtors/customer_account_sheet_panel.hpp"
#include "kolvaro_gui/debtors/customers_test_support.hpp"
#include "kolvaro_gui/debtors/invoice_dialogue_base.hpp"
#include "kolvaro_gui/debtors/invoice_item_dialogue.hpp"
#include "kolvaro_gui/debtors/invoice_test_support.hpp"
#include "kolvaro_gui/main_window/main_window_support.hpp"
#include "support/temp_folder.hpp"

namespace sarnik::test {
namespace {

const std::string long_name = "Østjyske Maskin- og Værktøjsudlejning, Aarhus-Randers Afd. ApS";  // 62 characters

// How far a text box has scrolled its text to the left, which FLTK keeps to
// the box: 0 when the text shows from its first character.
struct Text_scroll : Fl_Input_ {
  static int of(const Fl_Input_& input) { return (input.*&Text_scroll::xscroll)(); }
};

// What a text box shows of its text: from where it has scrolled the text
// to, the characters that lie wholly inside its frame in its font.
std::string drawn_text(Fl_Input_& input) {
  fl_font(input.textfont(), input.textsize());
  const std::string text = input.value();
  const double left = Text_scroll::of(input);
  const double right = left + input.w() - Fl::box_dw(input.box());
  std::string drawn;
  for (std::size_t i = 0; i < text.size();) {
    const auto n = static_cast<std::size_t>(std::max(1, fl_utf8len1(text[i])));
    const double start = fl_width(text.data(), static_cast<int>(i));
    const double end = fl_width(text.data(), static_cast<int>(i + n));
    if (start >= left && end <= right) drawn += text.substr(i, n);
    i += n;
  }
  return drawn;
}

// Each field shows its figure whole, from its sign: as it stands (the user
// elsewhere, or just come into it by Tab), and with the cursor after the
// figure, as when it was just typed (FLTK then scrolls a text only when it
// does not fit).
void expect_figures_whole(Fl_Window& dialogue, const std::vector<std::pair<Fl_Input_*, std::string>>& fields) {
  gui_test::read_pixels(dialogue);
  for (const auto& [input, text] : fields) {
    EXPECT_EQ(input->value(), text);
    EXPECT_EQ(drawn_text(*input), text) << "as it stands";
    input->position(input->size());
  }
  gui_test::read_pixels(dialogue);
  for (const auto& [input, text] : fields) {
    EXPECT_EQ(drawn_text(*input), text) << "with the cursor after it";
    input->position(0);
  }
}

// Whether two widgets of one window cover a common pixel.
bool overlap(const Fl_Widget& a, const Fl_Widget& b) {
  return a.x() < b.x() + b.w() && b.x() < a.x() + a.w() && a.y() < b.y() + b.h() && b.y() < a.y() + a.h();
}

// A text longer than any figure (an amount too large, kept as typed) shows
// from its start (its sign first) while the user is elsewhere.
void expect_figure_from_its_start(Fl_Window& dialogue, Fl_Input& input, const std::string& text) {
  EXPECT_EQ(input.value(), text);
  EXPECT_NE(Fl::focus(), &input);
  gui_test::read_pixels(dialogue);
  EXPECT_EQ(Text_scroll::of(input), 0) << text << " does not show from its start";
}

// The customer named by `shortcut` chosen in the field as the user does.
void choose_customer(Fl_Window& window, Customer_display_and_input& field, const char* shortcut) {
  gui_test::click(*field.display_);
  gui_test::press_key(window, 'a', FL_CTRL);
  gui_test::type_text(window, std::string(shortcut) + "\t");
}

// The long name is drawn inside the customer box: every pixel of the window
// outside the box is as it is with a short name.
void expect_long_name_inside_its_box(Fl_Window& window, Customer_display_and_input& field) {
  choose_customer(window, field, "a");
  ASSERT_EQ(field.get_text(), "Anders");
  const gui_test::Pixels with_short_name = gui_test::read_pixels(window);
  choose_customer(window, field, "lang");
  ASSERT_EQ(field.get_text(), long_name);
  const gui_test::Pixels with_long_name = gui_test::read_pixels(window);
  int box_x = 0;
  int box_y = 0;
  gui_test::window_position(*field.display_, box_x, box_y);
  int changed = 0;
  int first_x = -1;
  int first_y = -1;
  for (int y = 0; y < with_long_name.h; ++y)
    for (int x = 0; x < with_long_name.w; ++x) {
      const bool in_box =
          x >= box_x && x < box_x + field.display_->w() && y >= box_y && y < box_y + field.display_->h();
      if (in_box || with_long_name.at(x, y) == with_short_name.at(x, y)) continue;
      if (changed++ == 0) {
        first_x = x;
        first_y = y;
      }
    }
  EXPECT_EQ(changed, 0) << "the name is drawn outside its box " << field.display_->w() << "x" << field.display_->h()
                        << "+" << box_x << "+" << box_y << ", first at (" << first_x << ", " << first_y << ")";
}

// The scroll bars shown among the group's descendants.
void scroll_bars_shown(Fl_Group& group, std::vector<Fl_Scrollbar*>& bars) {
  for (int i = 0; i < group.children(); ++i) {
    Fl_Widget* child = group.child(i);
    if (!child->visible()) continue;
    if (auto* bar = dynamic_cast<Fl_Scrollbar*>(child)) bars.push_back(bar);
    if (Fl_Group* inner = child->as_group()) scroll_bars_shown(*inner, bars);
  }
}

// A message as it opens: no scroll bars, each button wholly inside it and
// clear of any scroll bar.
void expect_message_whole(Fl_Window& message, const gui_test::Dialogue_snapshot& seen) {
  gui_test::read_pixels(message);  // lays out the scroll bars
  std::vector<Fl_Scrollbar*> bars;
  scroll_bars_shown(message, bars);
  EXPECT_TRUE(bars.empty()) << seen.text();
  int right = message.w();
  int bottom = message.h();
  for (const Fl_Scrollbar* bar : bars) {
    if (bar->type() == FL_VERTICAL)
      right = std::min(right, bar->x());
    else
      bottom = std::min(bottom, bar->y());
  }
  EXPECT_FALSE(seen.buttons.empty());
  for (const std::string& label : seen.buttons) {
    Fl_Button* button = gui_test::find_button(message, label);
    ASSERT_NE(button, nullptr) << label;
    EXPECT_TRUE(gui_test::inside_window(message, *button)) << label;
    EXPECT_LE(button->x() + button->w(), right) << label << " lies under a scroll bar";
    EXPECT_LE(button->y() + button->h(), bottom) << label << " lies under a scroll bar";
  }
}

class Debtor_screens_test : public Main_window_fixture {
 protected:
  void SetUp() override {
    Main_window_fixture::SetUp();
    gui_test::store_debtor_book(data,
                                {gui_test::customer("u1", "a", "Anders"), gui_test::customer("u2", "lang", long_name)},
                                {},
                                {invoice_test::product("kaffe", 1000, "12,50", "", "stk"),
                                 invoice_test::product("dyr", 1000, "10327154901,48", "", "stk")});
    mark_backed_up(data, "Kundebog");
  }
};

// On a screen 1024 pixels wide, at the usual and the largest text size. The
// customer's name, 62 characters long, wrapped onto a second line over the
// box's border and the buttons below; the line dialogue showed
// "19.999.999,98" for -19.999.999,98 and "99.999.999,70" for 299.999.999,70;
// the message of a failed invoice had scroll bars both ways, its button
// partly under one.
TEST_F(Debtor_screens_test, NamesFiguresAndMessagesShowWholeOnASmallScreenAtBothTextSizes) {
  const Scoped_look_and_feel_change keep;
  testing::Temp_folder scratch;
  const Temporary_directory_guard temporary = create_temporary_directory("kolvaro-temp-", scratch.path());
  Kolvaro_main_window& w = make_window();
  w.open_book("Kundebog");
  ASSERT_TRUE(w.book().is_valid());
  const int small_screen = 1024 - (screen_work_area().w - window_room().w);
  const struct {
    const char* menu;
    const char* title;  // null: a view of the main window
    bool draft;         // F8 makes a draft, which the invoice's date refuses
  } screens[] = {
      {"&Debitormodul/K&undekonto", nullptr, false},
      {"&Debitormodul/&Ny faktura/kreditnota", "Kolvaro - Kundebog - Ny faktura/kreditnota", true},
      {"&Debitormodul/&Bogfør eksisterende faktura/kreditnota",
       "Kolvaro - Kundebog - Bogfør eksisterende faktura/kreditnota", false},
  };
  // One invoice line after the other: what is typed (null: nothing) and the
  // figures the fields show then.
  const struct {
    const char* unit_price;
    const char* quantity;
    const char* price;
    const char* shown_unit_price;
    const char* shown_quantity;
    const char* shown_price;
  } lines[] = {
      {"-9999999,99", "2", nullptr, "-9.999.999,99", "2", "-19.999.999,98"},
      {"9999999,99", "30", nullptr, "9.999.999,99", "30", "299.999.999,70"},
      {nullptr, nullptr, "-999999999,99", "9.999.999,99", "", "-999.999.999,99"},
  };
  const auto enter_lines = [&](Fl_Window& dialogue, const gui_test::Dialogue_snapshot&) {
    auto& line = dynamic_cast<Invoice_item_dialogue&>(dialogue);
    gui_test::click(*line.product_field->display_);
    gui_test::type_text(dialogue, "kaffe\t");
    for (const auto& l : lines) {
      SCOPED_TRACE(l.shown_price);
      if (l.unit_price != nullptr) gui_test::enter_text(*line.unit_price_field->input_, l.unit_price);
      if (l.quantity != nullptr) gui_test::enter_text(*line.quantity_field->input_, l.quantity);
      if (l.price != nullptr) gui_test::enter_text(*line.price_field->input_, l.price);
      expect_figures_whole(dialogue, {{line.unit_price_field->input_, l.shown_unit_price},
                                      {line.quantity_field->input_, l.shown_quantity},
                                      {line.price_field->input_, l.shown_price}});
    }
    // The largest amount a line holds shows whole; a longer text still
    // reads as what it is.
    gui_test::enter_text(*line.price_field->input_, "-10000000000000");
    expect_figures_whole(dialogue, {{line.price_field->input_, "-10.000.000.000.000,00"}});
    gui_test::enter_text(*line.price_field->input_, "-1000000000000000000000");
    expect_figure_from_its_start(dialogue, *line.price_field->input_, "-1000000000000000000000");
  };

  for (const char* size : {"&almindelig", "&endnu større"}) {
    if (std::string_view(size) != "&almindelig") choose_text_size(w, size);
    w.size(std::min(w.w(), small_screen), w.h());
    for (const auto& screen : screens) {
      SCOPED_TRACE(std::string(size) + ": " + screen.menu);
      if (screen.title == nullptr) {
        if (w.now_showing_type() != Showing_type::customer_account_sheet) pick_menu_item(w, screen.menu);
        auto* sheet = dynamic_cast<Customer_account_sheet_panel*>(w.shown_panel());
        ASSERT_NE(sheet, nullptr);
        gui_test::pump(0.05);
        expect_long_name_inside_its_box(w, *sheet->customer_field());
        continue;
      }
      gui_test::Modal_driver driver;
      driver.dialogue(screen.title)
          .then([](Fl_Window& dialogue, const gui_test::Dialogue_snapshot&) {
            expect_long_name_inside_its_box(dialogue, *dynamic_cast<Invoice_dialogue_base&>(dialogue).customer_field);
          }, "the customer")
          .key(FL_F + 3)
          .dialogue("Kolvaro - Kundebog - Tilføj post til faktura")
          .then(enter_lines, "the line's figures")
          .key(FL_Escape)
          .dialogue(screen.title);
      if (screen.draft)
        driver.key(FL_F + 8)
            .dialogue("generering af faktura mislykkedes")
            .expect_text("Fakturadato er udenfor regnskabsåret")
            .then(expect_message_whole, "the message")
            .press("Luk")
            .dialogue(screen.title);
      driver.key(FL_Escape).dialogue("Kolvaro").expect_text("Fakturaen er ikke bogført!").press("&Slet fakturaen");
      pick_menu_item(w, screen.menu);
      EXPECT_TRUE(driver.finished());
    }
  }
}

// The amounts of an invoice line and of the invoice near the largest amount,
// on a screen 1024 pixels wide at the usual and the largest text size, the
// line entered with F3 in "Ny faktura". The line dialogue showed
// "10.327.154.901,4" for a unit price of 10.327.154.901,48 and
// "7.993.217.893.74" for 774 of them; under "Momspligtigt beløb", "Moms",
// "Momsfrit beløb" and "Total" the amounts ran into each other at "endnu
// større" and Total lay under the "Bogfør (F10)" button. Each figure now lies
// whole in its box, the boxes clear of each other, of the texts beside them
// and of the buttons, inside the window.
TEST_F(Debtor_screens_test, InvoiceAndLineAmountsShowWholeClearOfEachOtherAndOfTheButtonsAtBothTextSizes) {
  const Scoped_look_and_feel_change keep;
  testing::Temp_folder scratch;
  const Temporary_directory_guard temporary = create_temporary_directory("kolvaro-temp-", scratch.path());
  Kolvaro_main_window& w = make_window();
  w.open_book("Kundebog");
  ASSERT_TRUE(w.book().is_valid());
  const int small_screen = 1024 - (screen_work_area().w - window_room().w);
  const std::string title = "Kolvaro - Kundebog - Ny faktura/kreditnota";
  const auto expect_amounts_clear = [](Fl_Window& dialogue, const gui_test::Dialogue_snapshot&) {
    auto& invoice = dynamic_cast<Invoice_dialogue_base&>(dialogue);
    gui_test::read_pixels(dialogue);
    const Fl_Widget* amounts[] = {invoice.vat_liable_label, invoice.vat_label, invoice.vat_free_label,
                                  invoice.total_label};
    EXPECT_STREQ(invoice.total_label->label(), "-9.999.999.999.999,99");
    std::vector<const Fl_Widget*> others;
    for (int i = 0; i < dialogue.children(); ++i)
      if (dynamic_cast<Fl_Button*>(dialogue.child(i)) != nullptr && dialogue.child(i)->visible())
        others.push_back(dialogue.child(i));
    for (const Fl_Widget* amount : amounts) {
      const std::string text = amount->label() != nullptr ? amount->label() : "";
      int text_w = 0;
      int text_h = 0;
      fl_font(amount->labelfont(), amount->labelsize());
      fl_measure(text.c_str(), text_w, text_h, 0);
      EXPECT_LE(text_w, amount->w()) << text << " passes its box";
      EXPECT_TRUE(gui_test::inside_window(dialogue, *const_cast<Fl_Widget*>(amount))) << text;
      for (const Fl_Widget* other : others)
        EXPECT_FALSE(overlap(*amount, *other)) << text << " lies under " << other->label();
      for (const Fl_Widget* next : amounts) {
        if (next != amount) {
          EXPECT_FALSE(overlap(*amount, *next)) << text << " runs into " << next->label();
        }
      }
    }
  };
  // What is typed in which field of the line, and the figures the fields
  // show then.
  const struct {
    const char* field;
    const char* typed;
    const char* quantity;
    const char* unit_price;
    const char* price;
  } figures[] = {
      {"Antal", "774", "774", "10.327.154.901,48", "7.993.217.893.745,52"},
      {"Antal", "0,000000000000000001", "0,000000000000000001", "10.327.154.901,48", "0,00"},
      {"Pris", "-9999999999999,99", "", "10.327.154.901,48", "-9.999.999.999.999,99"},
  };
  const auto enter_line = [&](Fl_Window& dialogue, const gui_test::Dialogue_snapshot&) {
    dialogue.size(std::min(dialogue.w(), small_screen), dialogue.h());
    gui_test::click(*dynamic_cast<Invoice_item_dialogue&>(dialogue).product_field->display_);
    gui_test::type_text(dialogue, "dyr\t");
    Fl_Input_* fields[] = {&gui_test::find_input(dialogue, "Antal"), &gui_test::find_input(dialogue, "Enhedspris"),
                           &gui_test::find_input(dialogue, "Pris")};
    for (const auto& f : figures) {
      SCOPED_TRACE(f.typed);
      gui_test::enter_text(gui_test::find_input(dialogue, f.field), f.typed);
      expect_figures_whole(dialogue, {{fields[0], f.quantity}, {fields[1], f.unit_price}, {fields[2], f.price}});
    }
    for (Fl_Input_* field : fields) {
      EXPECT_TRUE(gui_test::inside_window(dialogue, *field)) << field->value();
      for (int i = 0; i < dialogue.children(); ++i) {
        Fl_Widget* other = dialogue.child(i);
        if (other->visible() && other != field->parent())
          EXPECT_FALSE(overlap(*field->parent(), *other))
              << field->value() << " runs into " << (other->label() != nullptr ? other->label() : "a field");
      }
    }
  };
  for (const char* size : {"&almindelig", "&endnu større"}) {
    SCOPED_TRACE(size);
    if (std::string_view(size) != "&almindelig") choose_text_size(w, size);
    w.size(std::min(w.w(), small_screen), w.h());
    gui_test::Modal_driver driver;
    driver.dialogue(title)
        .key(FL_F + 3)
        .dialogue("Kolvaro - Kundebog - Tilføj post til faktura")
        .then(enter_line, "the line")
        .press("&Gem")
        .dialogue(title)
        .then(expect_amounts_clear, "the amounts")
        .key(FL_Escape)
        .dialogue("Kolvaro")
        .expect_text("Fakturaen er ikke bogført!")
        .press("&Slet fakturaen");
    pick_menu_item(w, "&Debitormodul/&Ny faktura/kreditnota");
    EXPECT_TRUE(driver.finished());
  }
}

}  // namespace
}  // namespace sarnik::test
