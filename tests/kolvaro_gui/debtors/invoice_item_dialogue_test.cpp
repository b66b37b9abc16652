#include "kolvaro_gui/gui_test_kit.hpp"
// The invoice line dialogue and the line table: choosing a product, the
// amount from quantity and unit price or typed whole, the save checks in
// their order, cancelling, text lines, and the table's rows and menu.
#include <FL/Fl_Input.H>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kolvaro_gui/debtors/invoice_document.hpp"
#include "kolvaro_gui/debtors/invoice_item_dialogue.hpp"
#include "kolvaro_gui/debtors/invoice_test_support.hpp"
#include "kolvaro_gui/printing_test_support.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

using invoice_test::product;

class Invoice_item_dialogue_test : public gui_test::Gui_test {
 protected:
  void SetUp() override {
    Gui_test::SetUp();
    invoice_test::fill_invoice_book(book);
    products = {product("kaffe", 1000, "12,50", "U25"),       // unit "stk"
                product("fragt", 1100, "75,00", "", ""),       // no unit
                product("konto", 0, "20,00", "U25", ""),       // no account, no unit
                product("kontostk", 0, "20,00", "U25"),        // no account, unit
                product("fremmed", 4711, "30,00", "", ""),     // account not in the chart
                product("ukendt", 1000, "10,00", "ZZ", ""),    // VAT code the book lacks
                product("ti", 1000, "10,00", "U25")};
  }

  // Types a shortcut over the product field's text as the user does and
  // leaves the field.
  static void choose(Invoice_item_dialogue& d, const std::string& shortcut) {
    gui_test::click(*d.product_field->display_);
    gui_test::press_key(d, 'a', FL_CTRL);
    gui_test::type_text(d, shortcut);
    gui_test::press_key(d, FL_Tab);
  }
  static std::string label(const Fl_Widget* w) { return w->label() != nullptr ? w->label() : ""; }
  static std::string text(any_input_field* f) { return f->get_text(); }

  Book book;
  std::vector<Product> products;
};

// Quantity times unit price, rounded to whole hundredths; a typed price
// replaces quantity times unit price, and the description loses them.
TEST_F(Invoice_item_dialogue_test, PriceFollowsQuantityAndUnitPriceUntilTypedWhole) {
  Invoice_item item;
  Invoice_item_dialogue d("Linje", book, products, true, item);
  gui_test::show_and_draw(d);
  choose(d, "kaffe");
  EXPECT_EQ(item.product.uuid, "uuid-kaffe");
  EXPECT_EQ(text(d.text_field), "Vare kaffe");
  EXPECT_EQ(label(d.account_label), "1000, Salg, momskode U25");
  EXPECT_EQ(label(d.unit_label), "stk");
  EXPECT_EQ(text(d.quantity_field), "1");
  EXPECT_EQ(text(d.unit_price_field), "12,50");
  EXPECT_EQ(text(d.price_field), "12,50");

  gui_test::enter_text(*d.quantity_field->input_, "3");
  EXPECT_EQ(item.quantity, Quantity("3"));
  EXPECT_EQ(text(d.price_field), "37,50");
  EXPECT_EQ(item.description(), "Vare kaffe, 3 stk à kr 12,50");

  gui_test::enter_text(*d.price_field->input_, "40");
  EXPECT_EQ(text(d.price_field), "40,00");
  EXPECT_EQ(text(d.quantity_field), "");
  EXPECT_FALSE(item.quantity.is_valid());
  EXPECT_EQ(item.amount, Money("40,00"));
  EXPECT_EQ(item.description(), "Vare kaffe");

  // Choosing the same product again keeps what was typed.
  gui_test::enter_text(*d.text_field->input_, "Kaffe, særlig");
  choose(d, "KAFFE");
  EXPECT_EQ(item.text, "Kaffe, særlig");
  EXPECT_EQ(item.amount, Money("40,00"));

  const struct {
    const char* product;
    const char* quantity;
    const char* unit_price;
    const char* price;
  } rounding[] = {
      {"ti", "0,333", "10,00", "3,33"},
      {"kaffe", "2,5", "12,50", "31,25"},
  };
  for (const auto& r : rounding) {
    SCOPED_TRACE(r.quantity);
    choose(d, r.product);
    gui_test::enter_text(*d.unit_price_field->input_, r.unit_price);
    gui_test::enter_text(*d.quantity_field->input_, r.quantity);
    EXPECT_EQ(text(d.price_field), r.price);
    EXPECT_EQ(item.amount, Money(r.price));
  }
  d.hide();
}

// A quantity is kept, shown, edited and printed with every decimal it was
// typed with, never cut to six digits or put in exponent form: the printed
// quantity times the printed unit price is the printed amount, and editing
// the line (the quantity field touched and left) keeps the quantity.
TEST_F(Invoice_item_dialogue_test, QuantitiesKeepEveryDecimalThroughEditingAndThePdf) {
  Product beans = product("bønner", 1000, "12,50", "U25", "kg");
  beans.text = "Kaffebønner";
  const std::vector<Product> offered = {beans};
  const struct {
    const char* typed;
    const char* amount;
  } cases[] = {
      {"1234,567", "15.432,09"},
      {"100000,5", "1.250.006,25"},
      {"1234567", "15.432.087,50"},
  };
  std::vector<Invoice_item> lines;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Invoice_item item;
    {
      Invoice_item_dialogue d("Kolvaro - Bog - Tilføj post til faktura", book, offered, true, item);
      gui_test::show_and_draw(d);
      choose(d, "bønner");
      gui_test::enter_text(*d.quantity_field->input_, c.typed);
      EXPECT_EQ(text(d.quantity_field), c.typed);
      EXPECT_EQ(text(d.price_field), c.amount);
      gui_test::click(*gui_test::find_button(d, "&Gem"));
      ASSERT_TRUE(d.saved());
    }
    EXPECT_EQ(item.description(), std::string("Kaffebønner, ") + c.typed + " kg à kr 12,50");

    // Editing the line as the invoice dialogue does, over a copy: the field
    // shows the whole quantity; a digit typed and taken back, then Tab,
    // reports the field's text as the quantity.
    Invoice_item edited = item;
    {
      Invoice_item_dialogue d("Kolvaro - Bog - Redigér fakturalinje", book, offered, true, edited);
      gui_test::show_and_draw(d);
      EXPECT_EQ(text(d.quantity_field), c.typed);
      gui_test::click(*d.quantity_field->input_);
      gui_test::press_key(d, FL_End);
      gui_test::type_text(d, "9");
      gui_test::press_key(d, FL_BackSpace);
      gui_test::press_key(d, FL_Tab);
      gui_test::click(*gui_test::find_button(d, "&Gem"));
      ASSERT_TRUE(d.saved());
    }
    EXPECT_EQ(edited.quantity, Quantity(c.typed));
    EXPECT_EQ(edited.amount, Money(c.amount));
    lines.push_back(edited);
  }

  // The invoice PDF, read back as an outside reader sees it.
  Invoice_document_data data;
  data.template_folder = std::filesystem::path(KOLVARO_SOURCE_DIR) / "installation" / "fakturaskabelon";
  data.company_information = {{"firmanavn", "Firma ApS"}};
  data.invoice_number = Invoice_number{9};
  data.invoice_date = Simple_date(2024, 3, 5);
  data.due_date = Simple_date(2024, 3, 19);
  data.customer.name = "Kunde";
  data.items = lines;
  data.invoice_calculation = Invoice_calculation(book, data.invoice_number, data.invoice_date, lines, false);
  sarnik::testing::Temp_folder scratch;
  const auto pdf = write_invoice_document(data, false, scratch.path());
  std::vector<std::string> printed;
  for (const std::string& line : printing_test::text_lines(printing_test::pdf_text(pdf)))
    printed.push_back(printing_test::collapse_spaces(line));
  for (const auto& c : cases) {
    const std::string expected = std::string("Kaffebønner, ") + c.typed + " kg à kr 12,50 " + c.amount + " kr U25";
    EXPECT_TRUE(std::any_of(printed.begin(), printed.end(),
                            [&](const std::string& l) { return l.find(expected) != std::string::npos; }))
        << expected;
  }
  EXPECT_TRUE(std::any_of(printed.begin(), printed.end(), [](const std::string& l) {
    return l.find("Momspligtigt beløb: 16.697.525,84 kr") != std::string::npos;
  }));
}

// Amounts that do not fit leave the price invalid instead of raising out of
// a field's action; saving then says the amount is too large or too small, or asks for a
// quantity or price where none could be read.
TEST_F(Invoice_item_dialogue_test, AmountsThatDoNotFitLeaveThePriceInvalid) {
  const char* const too_large = "Beløbet er for stort (højst 10.000.000.000.000,00)";
  const char* const too_small = "Beløbet er for lille (mindst -10.000.000.000.000,00)";
  const struct {
    const char* name;
    const char* product;
    const char* field;  // "Antal", "Enhedspris" or "Pris"
    const char* typed;
    const char* error;
  } cases[] = {
      {"huge quantity", "kaffe", "Antal", "1000000000000000000", "Angiv antal enheder eller totalpris"},
      {"letters in the quantity", "kaffe", "Antal", "3x", "Angiv antal enheder eller totalpris"},
      {"quantity times price too large", "kaffe", "Antal", "100000000000000", too_large},
      {"unit price beyond an amount", "kaffe", "Enhedspris", "99999999999999999", too_large},
      {"typed price below the range", "fragt", "Pris", "-20000000000000", too_small},
      {"unit price of twenty digits", "kaffe", "Enhedspris", "-99999999999999999999", too_small},
      {"unreadable price", "fragt", "Pris", "abc", "Angiv pris"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Invoice_item item;
    Invoice_item_dialogue d("Linje", book, products, true, item);
    gui_test::show_and_draw(d);
    choose(d, c.product);
    ASSERT_TRUE(item.amount.is_valid());
    any_input_field* field = std::string(c.field) == "Antal"        ? static_cast<any_input_field*>(d.quantity_field)
                             : std::string(c.field) == "Enhedspris" ? d.unit_price_field
                                                                    : d.price_field;
    gui_test::enter_text(*field->input_, c.typed);
    EXPECT_FALSE(item.amount.is_valid());
    if (field != d.price_field) {
      EXPECT_EQ(text(d.price_field), "");
    }
    gui_test::Modal_driver driver;
    driver.dialogue("Fejl i fakturapost").expect_text(c.error).press("Luk");
    d.save();
    EXPECT_TRUE(driver.finished());
    EXPECT_FALSE(d.saved());
    EXPECT_TRUE(d.shown());
    d.hide();
  }
}

// The save checks in their order, each titled "Fejl i fakturapost", the
// dialogue staying open with the input.
TEST_F(Invoice_item_dialogue_test, SaveChecksInTheirOrder) {
  const struct {
    const char* name;
    const char* product;
    const char* text;  // typed after choosing; null: keep the product's
    const char* error;
  } cases[] = {
      {"nothing given", nullptr, nullptr, "Vælg produkt"},
      {"text emptied", "kaffe", "", "Produkttekst mangler"},
      {"unit product without account", "kontostk", nullptr, "Angiv antal enheder eller totalpris"},
      {"product without account", "konto", nullptr, "Angiv pris"},
      {"unknown VAT code", "ukendt", nullptr, "Varens momskode 'ZZ' findes ikke - ret varen!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Invoice_item item;
    Invoice_item_dialogue d("Linje", book, products, true, item);
    gui_test::show_and_draw(d);
    if (c.product != nullptr) choose(d, c.product);
    if (c.text != nullptr) gui_test::enter_text(*d.text_field->input_, c.text);
    if (std::string(c.name) == "product without account") {
      EXPECT_FALSE(d.price_field->active());
      EXPECT_FALSE(d.quantity_field->active());
    }
    gui_test::Modal_driver driver;
    driver.dialogue("Fejl i fakturapost").expect_text(c.error).press("Luk");
    gui_test::click(*gui_test::find_button(d, "&Gem"));
    EXPECT_TRUE(driver.finished());
    EXPECT_TRUE(d.shown());
    EXPECT_EQ(item.product.shortcut, c.product != nullptr ? c.product : "");
    d.hide();
  }
}

// "Tilføj post til faktura" is left without a line by "Fortryd (Esc)" or Esc,
// wherever the focus is, and Enter saves like "&Gem", taking the quantity
// still being typed.
TEST_F(Invoice_item_dialogue_test, EnterSavesFortrydAndEscCancel) {
  struct Case {
    const char* name;
    std::function<void(Invoice_item_dialogue&)> finish;
    bool saved;
  };
  const Case cases[] = {
      {"Fortryd (Esc)",
       [](Invoice_item_dialogue& d) {
         Fl_Button* cancel = gui_test::find_button(d, "Fortryd (Esc)");
         ASSERT_NE(cancel, nullptr);
         gui_test::click(*cancel);
       },
       false},
      {"Esc in the product field",
       [](Invoice_item_dialogue& d) {
         gui_test::click(*d.product_field->display_);
         gui_test::press_key(d, FL_Escape);
       },
       false},
      {"Enter in the quantity field", [](Invoice_item_dialogue& d) { gui_test::press_key(d, FL_Enter); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Invoice_item item;
    Invoice_item_dialogue d("Linje", book, products, true, item);
    gui_test::show_and_draw(d);
    choose(d, "kaffe");
    gui_test::click(*d.quantity_field->input_);
    gui_test::press_key(d, 'a', FL_CTRL);
    gui_test::type_text(d, "3");
    c.finish(d);
    EXPECT_FALSE(d.shown());
    d.hide();
    EXPECT_EQ(d.saved(), c.saved);
    EXPECT_EQ(is_kept_invoice_line(item), c.saved);
    if (c.saved) EXPECT_EQ(item.amount, Money("37,50"));
  }
}

// The hint beside the product field names what opens the product list, F2,
// and no button the dialogue does not have.
TEST_F(Invoice_item_dialogue_test, ProductHintNamesTheKeyThatOpensTheList) {
  Invoice_item item;
  Invoice_item_dialogue d("Linje", book, products, true, item);
  gui_test::show_and_draw(d);
  const gui_test::Dialogue_snapshot seen = gui_test::snapshot(d);
  EXPECT_NE(std::find(seen.texts.begin(), seen.texts.end(), "Indtast genvej eller tryk F2 for vareliste"),
            seen.texts.end())
      << seen.text();
  EXPECT_EQ(seen.text().find("[...]"), std::string::npos) << seen.text();
  gui_test::click(*d.product_field->display_);
  gui_test::Modal_driver driver;
  driver.dialogue("Vælg vare").key(FL_Escape);
  gui_test::press_key(d, FL_F + 2);
  EXPECT_TRUE(driver.finished());
  d.hide();
}

TEST_F(Invoice_item_dialogue_test, SavedCancelledAndTextLines) {
  {
    SCOPED_TRACE("a product without unit: its price, no quantity");
    Invoice_item item;
    Invoice_item_dialogue d("Linje", book, products, true, item);
    gui_test::show_and_draw(d);
    choose(d, "fragt");
    EXPECT_FALSE(d.quantity_field->active());
    EXPECT_FALSE(d.unit_price_field->active());
    EXPECT_TRUE(d.price_field->active());
    EXPECT_EQ(text(d.price_field), "75,00");
    // Alt+G saves while the price field still holds its edit.
    gui_test::click(*d.price_field->input_);
    gui_test::press_key(d, 'a', FL_CTRL);
    gui_test::type_text(d, "80");
    gui_test::press_key(d, 'g', FL_ALT);
    EXPECT_FALSE(d.shown());
    EXPECT_TRUE(d.saved());
    EXPECT_EQ(item.amount, Money("80,00"));
    EXPECT_TRUE(is_kept_invoice_line(item));
  }
  {
    SCOPED_TRACE("Esc empties the item");
    Invoice_item item;
    Invoice_item_dialogue d("Linje", book, products, true, item);
    gui_test::show_and_draw(d);
    choose(d, "kaffe");
    gui_test::press_key(d, FL_Escape);
    EXPECT_FALSE(d.shown());
    EXPECT_TRUE(item.product.uuid.empty());
    EXPECT_TRUE(item.text.empty());
    EXPECT_FALSE(is_kept_invoice_line(item));
  }
  {
    SCOPED_TRACE("a text alone is a text line");
    Invoice_item item;
    Invoice_item_dialogue d("Linje", book, products, true, item);
    gui_test::show_and_draw(d);
    gui_test::enter_text(*d.text_field->input_, "Levering uge 12");
    gui_test::click(*gui_test::find_button(d, "&Gem"));
    EXPECT_TRUE(d.saved());
    EXPECT_TRUE(is_text_line(item));
    EXPECT_TRUE(is_kept_invoice_line(item));
  }
  {
    SCOPED_TRACE("without text lines a text needs a product");
    Invoice_item item;
    Invoice_item_dialogue d("Linje", book, products, false, item);
    gui_test::show_and_draw(d);
    gui_test::enter_text(*d.text_field->input_, "Levering uge 12");
    gui_test::Modal_driver driver;
    driver.dialogue("Fejl i fakturapost").expect_text("Vælg produkt").press("Luk");
    gui_test::click(*gui_test::find_button(d, "&Gem"));
    EXPECT_TRUE(driver.finished());
    d.hide();
  }
  {
    SCOPED_TRACE("an account the chart lacks: saved with its price, not kept");
    Invoice_item item;
    Invoice_item_dialogue d("Linje", book, products, true, item);
    gui_test::show_and_draw(d);
    choose(d, "fremmed");
    EXPECT_EQ(label(d.account_label), "");
    gui_test::enter_text(*d.price_field->input_, "30");
    gui_test::click(*gui_test::find_button(d, "&Gem"));
    EXPECT_TRUE(d.saved());
    EXPECT_FALSE(is_kept_invoice_line(item));
  }
}

// A window with a line table over a vector of lines, the actions counted.
struct Table_window {
  explicit Table_window(const std::vector<Invoice_item>* items) : window(700, 300, "Linjer") {
    table = add_widget<Invoice_item_table>(10, 10, 680, 280, items, [this] { ++edits; }, [this] { ++moves; },
                                           [this] { ++deletes; });
    table->end();
    window.end();
  }
  std::vector<std::string> menu(std::int64_t row) {
    table->cursor_to(row, 0);
    std::vector<std::string> labels;
    for (const Fl_Menu_Item& item : table->context_menu_items({row, 0, 3}, table->internal_get_selection()))
      if (item.text != nullptr) labels.push_back(item.text);
    return labels;
  }
  Window window;
  Invoice_item_table* table = nullptr;
  int edits = 0;
  int moves = 0;
  int deletes = 0;
};

TEST_F(Invoice_item_dialogue_test, TableShowsTheLinesAndOffersMovingUpBelowTheFirstRow) {
  Invoice_item kaffe = invoice_test::item(book, products[0], 3);
  Invoice_item fragt = invoice_test::item(book, products[1]);
  Invoice_item text_line;
  text_line.text = "Levering uge 12";
  Invoice_item typed = invoice_test::item(book, products[0], 3);
  typed.amount = Money("-40,00");
  typed.quantity = Quantity();
  const std::vector<Invoice_item> items = {kaffe, fragt, text_line, typed};
  Table_window w(&items);
  gui_test::show_and_draw(w.window);
  ASSERT_EQ(w.table->rows(), 4);
  const std::vector<std::vector<std::string>> rows = {
      {"Vare kaffe, 3 stk à kr 12,50", "1000, Salg", "U25", "37,50"},
      {"Vare fragt", "1100, Salg udland", "", "75,00"},
      {"Levering uge 12", "", "", ""},
      {"Vare kaffe", "1000, Salg", "U25", "-40,00"},
  };
  for (std::int64_t r = 0; r < 4; ++r)
    for (std::int64_t c = 0; c < 4; ++c) {
      SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
      EXPECT_EQ(w.table->get_display_text(r, c, false), rows[r][c]);
    }
  const Table_selection s = w.table->internal_get_selection();
  EXPECT_EQ(s.sr, 0);
  EXPECT_EQ(s.sc, 0);

  EXPECT_EQ(w.menu(0), (std::vector<std::string>{"&Redigér", "Sle&t", "Kopiér", "Kopiér alt"}));
  EXPECT_EQ(w.menu(2), (std::vector<std::string>{"&Redigér", "Ryk &op", "Sle&t", "Kopiér", "Kopiér alt"}));

  const std::vector<Invoice_item> none;
  Table_window empty(&none);
  EXPECT_EQ(empty.table->rows(), 0);
}

}  // namespace
}  // namespace sarnik
