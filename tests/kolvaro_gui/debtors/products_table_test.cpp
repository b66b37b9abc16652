// The products table, the product chooser and the product fields.
#include "kolvaro_gui/gui_test_kit.hpp"

#include <FL/Fl_Input.H>

#include <memory>
#include <string>
#include <vector>

#include "kolvaro_gui/chooser_test_support.hpp"
#include "kolvaro_gui/debtors/product_input_field.hpp"
#include "kolvaro_gui/debtors/products_table.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {
namespace {

// The text is made from the shortcut, so a row can be recognised in both columns: "Kaffe" gives
// "Vare Kaffe". An account of 0 stands for a product without one.
Product product(const std::string& uuid, const std::string& shortcut, const char* price = "10,00",
                int account = 1000, const std::string& unit = "stk", const std::string& vat_code = "U25") {
  Product p;
  p.uuid = uuid;
  p.shortcut = shortcut;
  p.text = "Vare " + shortcut;
  p.unit_price = Money(price);
  p.unit = unit;
  p.account = account == 0 ? Account_number{} : Account_number{account};
  p.vat_code = vat_code;
  return p;
}

// Shortcuts out of Danish order; "Kaffe" stored with a capital.
std::vector<Product> shop_products() {
  // The tests below count on these positions: Øl 0, Kaffe 1, Zebra 2, æble 3, Abe 4.
  return {product("p-oel", "Øl"), product("p-kaffe", "Kaffe", "1234,56", 1000, "kg"), product("p-zebra", "Zebra"),
          product("p-aeble", "æble"), product("p-abe", "Abe")};
}

// A window with only the table in it, counting how often each of the table's three actions is
// called. The callbacks hold this object's address, so it must stay where it was made. The table
// is given a pointer to the list, which must therefore outlive the window.
struct Table_window {
  explicit Table_window(const std::vector<Product>* products, bool selection_mode = false)
      : window(700, 300, "Varer") {
    table = new Products_table(10, 10, 680, 280, products, [this] { ++shown; }, [this] { ++edited; },
                               [this] { ++deleted; }, selection_mode);
    // The table is a group itself, so it is closed first and the window after it; otherwise later
    // widgets would land in a group still open.
    table->end();
    window.end();
  }
  Window window;
  // Owned by the window, which deletes its children.
  Products_table* table;
  int shown = 0;
  int edited = 0;
  int deleted = 0;
};

std::vector<std::string> shortcuts(const std::vector<Product>& products) {
  std::vector<std::string> texts;
  for (const Product& p : products) texts.push_back(p.shortcut);
  return texts;
}

class Products_table_test : public gui_test::Gui_test {};

// One row per product in list order; a missing price or account leaves its
// cell empty.
TEST_F(Products_table_test, RowsAndColumns) {
  Product fee = product("p-fee", "gebyr", "0,00", 0, "", "");
  // Money{} is no amount at all, unlike the "0,00" given above, and is what should leave the cell
  // empty.
  fee.unit_price = Money{};
  // The negative price is there to show that the sign is kept, and the large one that thousands
  // are grouped.
  const std::vector<Product> products{product("p-kaffe", "Kaffe", "1234,56", 1000, "kg"), fee,
                                      product("p-rabat", "rabat", "-12,00", 1100, "stk", "")};
  Table_window w(&products);
  gui_test::show_and_draw(w.window);
  Products_table& t = *w.table;
  ASSERT_EQ(t.columns(), 6);
  EXPECT_EQ(gui_test::column_texts(t, 0), (std::vector<std::string>{"Kaffe", "gebyr", "rabat"}));
  EXPECT_EQ(gui_test::column_texts(t, 1), (std::vector<std::string>{"Vare Kaffe", "Vare gebyr", "Vare rabat"}));
  EXPECT_EQ(gui_test::column_texts(t, 2), (std::vector<std::string>{"kg", "", "stk"}));
  EXPECT_EQ(gui_test::column_texts(t, 3), (std::vector<std::string>{"1.234,56", "", "-12,00"}));
  EXPECT_EQ(gui_test::column_texts(t, 4), (std::vector<std::string>{"1000", "", "1100"}));
  EXPECT_EQ(gui_test::column_texts(t, 5), (std::vector<std::string>{"U25", "", ""}));
  const std::vector<std::string> lower{"genvej", "tekst", "enhed", "enhedspris", "konto", "kode"};
  // Headings have two lines, and only the last column uses the first, for "moms-" above "kode".
  // The price is the one column aligned to the right.
  for (std::int64_t c = 0; c < 6; ++c) {
    EXPECT_EQ(t.column_layouts[static_cast<std::size_t>(c)].heading1, c == 5 ? "moms-" : "") << c;
    EXPECT_EQ(t.column_layouts[static_cast<std::size_t>(c)].heading2, lower[static_cast<std::size_t>(c)]) << c;
    EXPECT_EQ(t.column_layouts[static_cast<std::size_t>(c)].alignment, c == 3 ? FL_ALIGN_RIGHT : FL_ALIGN_LEFT) << c;
  }
  EXPECT_EQ(t.cursor_row(), 0);
}

// update puts the cursor on the product's row, row 0 for an unknown uuid;
// an empty list has no row.
TEST_F(Products_table_test, UpdatePutsTheCursorOnTheProduct) {
  std::vector<Product> products = shop_products();
  Table_window w(&products);
  gui_test::show_and_draw(w.window);
  // Row 2 is Zebra's place in the list as given: the table itself does not sort, which is left to
  // its callers.
  w.table->update("p-zebra");
  EXPECT_EQ(w.table->cursor_row(), 2);
  EXPECT_EQ(shortcuts(w.table->get_result()), (std::vector<std::string>{"Zebra"}));
  w.table->update("p-unknown");
  EXPECT_EQ(w.table->cursor_row(), 0);
  // The table looks at this same vector through its pointer, so emptying it and calling update is
  // enough.
  products.clear();
  w.table->update("p-zebra");
  EXPECT_EQ(w.table->rows(), 0);
  EXPECT_TRUE(w.table->get_result().empty());
  EXPECT_FALSE(w.table->has_selection());
}

// Outside selection mode several rows can be chosen; the result lists them
// top to bottom.
TEST_F(Products_table_test, ChosenRowsTopToBottom) {
  const std::vector<Product> products = shop_products();
  Table_window w(&products);
  gui_test::show_and_draw(w.window);
  w.table->take_focus();
  // Down moves from row 0 to row 1, and the two with Shift extend the choice to row 3, so the Øl
  // above and the Abe below stay out.
  gui_test::press_key(w.window, FL_Down);
  gui_test::press_key(w.window, FL_Down, FL_SHIFT);
  gui_test::press_key(w.window, FL_Down, FL_SHIFT);
  EXPECT_EQ(shortcuts(w.table->get_result()), (std::vector<std::string>{"Kaffe", "Zebra", "æble"}));
}

TEST_F(Products_table_test, ContextMenus) {
  const std::vector<Product> products = shop_products();
  struct Case {
    bool selection_mode;
    std::vector<std::string> labels;
  };
  for (const Case& c : {Case{false, {"&Vis vare", "&Redigér vare", "&Slet vare", "Kopiér", "Kopiér alt"}},
                        Case{true, {"Kopiér", "Kopiér alt"}}}) {
    SCOPED_TRACE(c.selection_mode);
    // A new window for each case, so the counts start at 0 and the mode is set at creation.
    Table_window w(&products, c.selection_mode);
    gui_test::show_and_draw(w.window);
    const std::vector<Fl_Menu_Item> items = w.table->context_menu_items({0, 0, 3}, w.table->internal_get_selection());
    std::vector<std::string> labels;
    for (const Fl_Menu_Item& item : items) labels.emplace_back(item.text);
    EXPECT_EQ(labels, c.labels);
    // In selection mode there are only the two copy items, so the indexes below would not fit.
    if (c.selection_mode) continue;
    EXPECT_NE(items[2].flags & FL_MENU_DIVIDER, 0);
    // Runs the callbacks directly, without opening a menu on the screen.
    for (std::size_t i = 0; i < 3; ++i) items[i].do_callback(w.table, items[i].user_data());
    EXPECT_EQ(w.shown, 1);
    EXPECT_EQ(w.edited, 1);
    EXPECT_EQ(w.deleted, 1);
  }
}

// The chooser lists the products by shortcut in Danish order (Æ, Ø, Å after
// Z); Enter takes the row, Esc gives the empty product.
TEST_F(Products_table_test, ChooserSortedTheDanishWay) {
  const std::vector<Product> products = shop_products();
  gui_test::Modal_driver driver;
  // The cursor starts on the first sorted row, so one Down goes from "Abe" to "Kaffe". Taken in
  // the caller's order, the same keys would also reach "Kaffe", which is why the column is checked
  // as well.
  driver.dialogue("Vælg vare")
      .then([](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
        auto* table = gui_test::find_widget<Products_table>(w);
        ASSERT_NE(table, nullptr);
        EXPECT_TRUE(table->selection_mode);
        EXPECT_EQ(gui_test::column_texts(*table, 0), (std::vector<std::string>{"Abe", "Kaffe", "Zebra", "æble", "Øl"}));
      })
      .key(FL_Down)
      .key(FL_Enter);
  const Product chosen = select_product(products, "Vælg vare");
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(chosen.uuid, "p-kaffe");
  EXPECT_EQ(chosen.unit_price, Money("1234,56"));

  gui_test::Modal_driver cancel;
  // The cursor is moved before Esc, to show that the row it stands on is not returned.
  cancel.dialogue("Vælg vare").key(FL_Down).key(FL_Escape);
  const Product none = select_product(products, "Vælg vare");
  EXPECT_TRUE(cancel.finished());
  EXPECT_TRUE(none.uuid.empty());
  EXPECT_TRUE(none.shortcut.empty());
  EXPECT_FALSE(none.unit_price.is_valid());
  EXPECT_FALSE(none.account.is_valid());
  EXPECT_EQ(shortcuts(products), shortcuts(shop_products()));  // the caller's list is not sorted
}

// The product field of the invoice line dialogue, between two inputs.
struct Field_window {
  explicit Field_window(const std::vector<Product>* products) : window(400, 160, "Varelinje") {
    before = new Fl_Input(10, 10, 100, 30);
    Place p(10, 50, 10, 40);
    // The field keeps to the same product list and reports to the counter, so both must outlive
    // it; the counter does, being declared before the window.
    field = Widget_factory::create<Product_display_and_input>(&p, 250, 30, products, &changes.handler);
    after = new Fl_Input(10, 100, 100, 30);
    window.end();
  }
  // Both this and showing() look at the two parts together, so if both or neither were visible,
  // neither function would be true.
  bool editing() const { return field->input_field_->visible() && !field->display_->visible(); }
  bool showing() const { return !field->input_field_->visible() && field->display_->visible(); }
  std::string label() const { return field->display_->label() != nullptr ? field->display_->label() : ""; }

  gui_test::Change_counter changes;
  Window window;
  Fl_Input* before;
  Fl_Input* after;
  Product_display_and_input* field;
};

// A shortcut typed in any case is valid and shown as stored; a text naming
// no product stays as typed and is not valid. The owner is told once.
TEST_F(Products_table_test, FieldTakesATypedShortcutInAnyCase) {
  const std::vector<Product> products = shop_products();
  struct Case {
    const char* typed;
    const char* text;
    bool valid;
    const char* uuid;
  };
  for (const Case& c : {Case{"KAFFE", "Kaffe", true, "p-kaffe"}, Case{"Æble", "æble", true, "p-aeble"},
                        Case{"te", "te", false, ""}}) {
    SCOPED_TRACE(c.typed);
    Field_window w(&products);
    gui_test::show_and_draw(w.window);
    EXPECT_TRUE(w.showing());
    // A click on the display is what turns the field to editing.
    gui_test::click(*w.field->display_);
    EXPECT_TRUE(w.editing());
    gui_test::type_text(w.window, c.typed);
    // The text is judged as the focus goes to the next input, so nothing can be expected of it
    // before this click.
    gui_test::click(*w.after);
    EXPECT_TRUE(w.showing());
    EXPECT_EQ(w.label(), c.text);
    EXPECT_EQ(w.field->get_text(), c.text);
    EXPECT_EQ(w.field->is_valid(), c.valid);
    // The argument plays no part: the field answers for the product it holds, whatever text is
    // passed.
    EXPECT_EQ(w.field->is_valid_text("anything"), c.valid);
    // A text that names no product gives an empty product, so its uuid is empty too.
    EXPECT_EQ(w.field->product().uuid, c.uuid);
    EXPECT_EQ(w.changes.count, 1);
  }
}

TEST_F(Products_table_test, FieldSetTextShowsTheStoredShortcut) {
  const std::vector<Product> products = shop_products();
  Field_window w(&products);
  gui_test::show_and_draw(w.window);
  struct Case {
    const char* text;
    const char* label;
    bool valid;
  };
  // Unlike typing, set_text keeps the text as given: after "kaffe" the display says "Kaffe" but
  // get_text still gives "kaffe". For an unknown text the display is empty while get_text returns
  // it.
  for (const Case& c : {Case{"kaffe", "Kaffe", true}, Case{"ØL", "Øl", true}, Case{"ukendt", "", false}}) {
    SCOPED_TRACE(c.text);
    w.field->set_text(c.text);
    EXPECT_TRUE(w.showing());
    EXPECT_EQ(w.label(), c.label);
    EXPECT_EQ(w.field->get_text(), c.text);
    EXPECT_EQ(w.field->is_valid(), c.valid);
  }
  w.field->clear_text();
  EXPECT_EQ(w.label(), "");
  EXPECT_FALSE(w.field->is_valid());
  // Texts set by the program are not reported; only changes made by the user are.
  EXPECT_EQ(w.changes.count, 0);
}

// F2 and "..." open the chooser "Vælg vare": a chosen product puts its
// shortcut in the field and tells the owner; Esc, and a product without a
// shortcut, change nothing.
TEST_F(Products_table_test, FieldChooser) {
  std::vector<Product> products = shop_products();
  // The chooser's rows are then the blank one, Abe, Kaffe, Zebra, æble and Øl, so Enter alone
  // takes the product without a shortcut.
  products.push_back(product("p-blank", ""));  // sorts first
  Field_window w(&products);
  gui_test::show_and_draw(w.window);
  // Gives the field a value to lose, so that a cancelled or blank choice can be seen to leave it
  // alone.
  w.field->set_text("abe");
  gui_test::click(*w.field->display_);
  ASSERT_TRUE(w.editing());

  gui_test::Modal_driver cancel;
  cancel.dialogue("Vælg vare").key(FL_Escape);
  gui_test::press_key(w.window, FL_F + 2);
  EXPECT_TRUE(cancel.finished());
  gui_test::Modal_driver blank;
  blank.dialogue("Vælg vare").key(FL_Enter);
  gui_test::click(*w.field->input_field_->button_);
  EXPECT_TRUE(blank.finished());
  EXPECT_EQ(w.field->get_text(), "abe");
  EXPECT_EQ(w.changes.count, 0);

  gui_test::Modal_driver choose;
  // Two steps down from the blank row pass Abe and stop at Kaffe.
  choose.dialogue("Vælg vare").key(FL_Down).key(FL_Down).key(FL_Enter);
  gui_test::press_key(w.window, FL_F + 2);
  EXPECT_TRUE(choose.finished());
  EXPECT_EQ(w.field->get_text(), "Kaffe");
  EXPECT_TRUE(w.field->is_valid());
  EXPECT_EQ(w.changes.count, 1);
  // The focus stays inside the field after a choice, so the user can go on from there with the
  // keyboard.
  EXPECT_TRUE(w.field->contains(Fl::focus()));
  gui_test::click(*w.after);
  EXPECT_TRUE(w.showing());
  EXPECT_EQ(w.label(), "Kaffe");
  // Leaving the field after a choice does not report the same change a second time.
  EXPECT_EQ(w.changes.count, 1);
}

}  // namespace
}  // namespace sarnik
