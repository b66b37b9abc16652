// The products view and the product dialogue, driven by keys and clicks
// over a stored book: the list in Danish order, the dialogue's judgement of
// each field as it is left, the question for a sales account that is no
// income account, the book's refusals, deleting, the read-only view and the
// remembered product; and the view opened from the main window's menu.
#include "kolvaro_gui/gui_test_kit.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/fault_injection.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/stored_book_fixture.hpp"
#include "kolvaro_gui/chooser_test_support.hpp"
#include "kolvaro_gui/debtors/customers_test_support.hpp"
#include "kolvaro_gui/debtors/edit_product_dialogue.hpp"
#include "kolvaro_gui/debtors/products_panel.hpp"
#include "kolvaro_gui/main_window/main_window_support.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;

// The middle part is the name store() gives the book, so renaming the book there means changing
// these titles too. The driver finds each dialogue by its title. new_title is also handed straight
// to run_edit_product_dialogue where a test needs no panel.
const char* const new_title = "Kolvaro - Varebog - Ny vare";
const char* const edit_title = "Kolvaro - Varebog - Redigér vare";
const char* const show_title = "Kolvaro - Varebog - Vis vare";

// A sum_from of 0 becomes an empty account number, the form for accounts that sum nothing. Only
// 1099 passes a value, 1000.
Account_description account(int number, const char* name, Account_type type, const char* vat_code,
                            int sum_from = 0) {
  return Account_description(Account_number{number}, name, type, std::string{}, vat_code,
                             sum_from == 0 ? Account_number{} : Account_number{sum_from}, false,
                             ERST_account_number{});
}

// 1000 "Salg" (Indtægt, S), 1010 "Salg uden moms" (Indtægt, no code), 1099
// "Sum salg", 1100 "Overskrift" (Tekst), 4000 "Varekøb" (Omkostning, K),
// 5000 "Bankkonto" (Aktiv), 6000 "Moms" (Passiv); VAT codes S and K.
Layout products_chart() {
  // The accounts cover the answers the dialogue can give: an income account with a code and one
  // without, an expense account with another code, two balance accounts that are accepted after a
  // question, and a sum and a text account that are refused.
  Layout chart;
  chart.add_account(account(1000, "Salg", Account_type::income, "S"));
  chart.add_account(account(1010, "Salg uden moms", Account_type::income, ""));
  chart.add_account(account(1099, "Sum salg", Account_type::sum_income, "", 1000));
  chart.add_account(account(1100, "Overskrift", Account_type::text, ""));
  chart.add_account(account(4000, "Varekøb", Account_type::expense, "K"));
  chart.add_account(account(5000, "Bankkonto", Account_type::asset, ""));
  chart.add_account(account(6000, "Moms", Account_type::liability, ""));
  return chart;
}

// The defaults, account 1000 with code "S", agree with products_chart(), so such a product can be
// saved unchanged without a question or a VAT error. Tests that want a mismatch pass their own
// code, such as "xx".
Product product(const std::string& uuid, const std::string& shortcut, const std::string& text, int konto = 1000,
                const char* vat_code = "S") {
  Product p;
  p.uuid = uuid;
  p.shortcut = shortcut;
  p.text = text;
  p.unit_price = Money("12,50");
  p.unit = "stk";
  p.account = Account_number{konto};
  p.vat_code = vat_code;
  return p;
}

// Decides by colour, since the field is judged by what the user sees. The test is a share and not
// a full match because the text and frame cover part of the area: a field of 100 by 30 has 3000
// pixels and needs more than 750 in the error colour.
bool has_error_background(Fl_Window& window, generic_input_field& field) {
  const gui_test::Pixels pixels = gui_test::read_pixels(window);
  // The background fills most of the field; its text and frame the rest.
  return pixels.count({255, 192, 192}, field.x(), field.y(), field.w(), field.h()) > field.w() * field.h() / 4;
}

// Finds the input that takes the typing, whichever kind of field holds it: an any_input_field has
// it directly, a selection_input_field one level further in. The second cast is to a reference, so
// a field of a third kind throws std::bad_cast instead of giving a null pointer.
Fl_Input_& input_of(generic_input_field& field) {
  if (auto* any = dynamic_cast<any_input_field*>(&field)) return *any->input_;
  return *dynamic_cast<selection_input_field&>(field).field_->input_;
}

// Fixture for the view without a main window. A test calls store() first, since the panel works on
// the book, then open(), and leave() before opening again or replacing the book. The book and the
// remembered uuid outlive each panel, which is what lets a test close the view and see where the
// next one starts.
class Products_panel_test : public gui_test::Gui_test {
 protected:
  // The window and its panel go before the base class tears down, and so while the book and the
  // remembered uuid they use still exist.
  void TearDown() override {
    window.reset();
    Gui_test::TearDown();
  }
  // Makes the book on disk with the given products in the given order, so a test can store them
  // unsorted. Both VAT codes name account 6000, which the chart has. The name "Varebog" reappears
  // in the titles, in the print headings and where a test reopens the book.
  void store(const std::vector<Product>& products) {
    Vat_codes codes;
    test::add_vat_spec(codes, "S", "6000", 25.0f, 1.0f);
    test::add_vat_spec(codes, "K", "6000", 25.0f, 1.0f);
    book = Book::create_new_book(data.files, data.general, data.temporary, "Varebog", Simple_date(2024, 1, 1),
                                 Simple_date(2024, 12, 31), products_chart(), codes, {}, Customers{}, products,
                                 Invoices{}, Debtor_accounting_data{}, {});
  }
  // The panel must be added before end(): FLTK puts new widgets into the group that is open, and
  // end() closes it. The window is drawn at once so that clicks, focus and pixels have something
  // to work on.
  Products_panel& open() {
    window = std::make_unique<Window>(look_and_feel.main_window_width_, look_and_feel.main_window_height_, "Varer");
    panel = add_widget<Products_panel>(book, remembered);
    window->end();
    gui_test::show_and_draw(*window);
    return *panel;
  }
  // Closes the view as a change of view would, panel first. An FLTK widget takes itself out of its
  // parent when it is destroyed, so the window does not delete the panel a second time. The
  // pointer is cleared because open() sets a new one.
  void leave() {
    delete panel;
    panel = nullptr;
    window.reset();
  }
  // A missing button is reported by its label before the pointer is used.
  void click_button(const char* label) {
    Fl_Button* button = gui_test::find_button(*window, label);
    if (button == nullptr) gui_test::fail_test(std::string("no button ") + label);
    gui_test::click(*button);
  }
  // What the table shows, in row order. book_shortcuts() gives what the book holds, so comparing
  // the two tells a stale table from a failed save.
  std::vector<std::string> shortcuts() { return gui_test::column_texts(*panel->table(), 0); }
  std::int64_t cursor_row() { return panel->table()->cursor_row(); }
  // Reads the stored bytes from disk and not the book in memory, so a test can tell that nothing
  // was written.
  std::string products_file() const { return testing::read_bytes(book.get_folder() / "varer.csv"); }
  std::vector<std::string> book_shortcuts() const {
    std::vector<std::string> s;
    for (const Product& p : book.get_products()) s.push_back(p.shortcut);
    return s;
  }

  // Declared before the book, so it is destroyed after it: members go in reverse order.
  test::Stored_books data;
  Book book;
  // The uuid of the product the cursor was on. It lies outside the panel so that it survives
  // leave(), and a test may set it before open() to choose the first row.
  std::string remembered;
  std::unique_ptr<Window> window;
  // Owned by the window as its child, not by the fixture; null before open() and after leave().
  Products_panel* panel = nullptr;
};

// Fails with the title of the window that did turn up. FLTK allows a null label, which must not
// reach std::string.
Edit_product_dialogue& dialogue_of(Fl_Window& w) {
  auto* d = dynamic_cast<Edit_product_dialogue*>(&w);
  if (d == nullptr) gui_test::fail_test(std::string("not the product dialogue: ") + (w.label() ? w.label() : ""));
  return *d;
}

TEST_F(Products_panel_test, ListedByShortcutInDanishOrder) {
  // Stored in neither byte order nor Danish order, with mixed letter case, so the expected list
  // can only come from sorting: "abe" before "Zebra" despite the small letter, then æ, ø and å
  // after z.
  store({product("u1", "Ål", "Ålegryde"), product("u2", "Zebra", "Zebrastribet"), product("u3", "ærter", "Ærter"),
         product("u4", "abe", "Abefoder"), product("u5", "Øl", "Øl, lys")});
  Products_panel& p = open();
  EXPECT_EQ(shortcuts(), (std::vector<std::string>{"abe", "Zebra", "ærter", "Øl", "Ål"}));
  EXPECT_EQ(gui_test::column_texts(*p.table(), 3)[0], "12,50");
  EXPECT_EQ(cursor_row(), 0);
  EXPECT_EQ(Fl::focus(), p.table());
  // The print headings are the name of the view and the name of the book.
  EXPECT_EQ(p.table()->print_headings, (std::vector<std::string>{"Varer", "Varebog"}));
  const std::vector<std::string> texts = gui_test::snapshot(*window).texts;
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Yderligere funktioner: højreklik i tabellen eller brug menutasten."),
            texts.end());
  for (const char* label : {"&Ny vare", "&Redigér vare", "Slet vare (DEL)"})
    EXPECT_NE(gui_test::find_button(*window, label), nullptr) << label;
  // The " ---" is how menu_labels shows the divider after an item; it is no part of the label.
  EXPECT_EQ(gui_test::menu_labels(*p.table()),
            (std::vector<std::string>{"&Vis vare", "&Redigér vare", "&Slet vare ---", "Kopiér", "Kopiér alt"}));
}

// Each row: what the account and VAT fields hold when they are left, and what
// the dialogue makes of it.
TEST_F(Products_panel_test, FieldsJudgedAsTheyAreLeft) {
  // The book needs no products here; the dialogue only looks up accounts and VAT codes.
  store({});
  struct Case {
    const char* name;
    const char* price;
    const char* account;
    const char* vat;
    bool account_error;
    bool vat_error;
    bool price_error;
    bool save_active;
    const char* vat_after;
    const char* account_name;
  };
  // The order of the rows matters, because one dialogue goes through them all and keeps its state.
  // The sum and text accounts expect "Bankkonto" only because the row before them chose 5000 and a
  // refused account leaves the name standing. An unknown number clears both the name and the code.
  // "-" is accepted as no VAT with any of the usable accounts tried, while "k" is turned into the
  // book's "K" and then refused because account 1000 has "S".
  const Case cases[] = {
      {"income account, empty code: its code", "12,50", "1000", "", false, false, false, true, "S", "Salg"},
      {"income account, no VAT", "", "1000", "-", false, false, false, true, "-", "Salg"},
      {"income account, another code", "12,50", "1000", "k", false, true, false, false, "K", "Salg"},
      {"income account, no code of the book", "12,50", "1000", "xyz", false, false, false, true, "S", "Salg"},
      {"account without code, a code", "12,50", "1010", "S", false, true, false, false, "S", "Salg uden moms"},
      {"account without code, empty", "12,50", "1010", "", false, false, false, true, "", "Salg uden moms"},
      {"expense account", "12,50", "4000", "", false, false, false, true, "K", "Varekøb"},
      {"asset account by shortcut-less number", "12,50", "5000", "-", false, false, false, true, "-", "Bankkonto"},
      {"sum account keeps the name before", "12,50", "1099", "-", true, false, false, false, "-", "Bankkonto"},
      {"text account", "12,50", "1100", "-", true, false, false, false, "-", "Bankkonto"},
      {"unknown account", "12,50", "9999", "S", true, false, false, false, "", ""},
      {"price that is no amount", "tolv", "1000", "S", false, false, true, false, "S", "Salg"},
  };
  Product result;
  // The steps are queued first and carried out while run_edit_product_dialogue blocks; finished()
  // afterwards tells whether all of them had their turn.
  gui_test::Modal_driver driver;
  driver.dialogue(new_title)
      .then([&](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
        Edit_product_dialogue& d = dialogue_of(w);
        EXPECT_FALSE(d.save_button()->active()) << "an empty product cannot be saved";
        gui_test::enter_text(*d.shortcut_field()->input_, "æb");
        gui_test::enter_text(*d.text_field()->input_, "Æbler");
        for (const Case& c : cases) {
          SCOPED_TRACE(c.name);
          gui_test::enter_text(*d.price_field()->input_, c.price);
          // The code goes in while the account of the row before still stands, so the account
          // entered next has to judge it again. In the expense row the empty code is fine under
          // 1010 and stays empty; only when 4000 is entered does it become "K".
          gui_test::enter_text(*d.vat_code_field()->input_, c.vat);
          gui_test::enter_text(input_of(*d.account_field()), c.account);
          EXPECT_EQ(has_error_background(w, *d.account_field()), c.account_error);
          EXPECT_EQ(has_error_background(w, *d.vat_code_field()), c.vat_error);
          EXPECT_EQ(has_error_background(w, *d.price_field()), c.price_error);
          // active() gives an int, so it is compared with 0 to match the bool.
          EXPECT_EQ(d.save_button()->active() != 0, c.save_active);
          EXPECT_EQ(d.vat_code_field()->get_text(), c.vat_after);
          // The label may be null, which std::string cannot be built from.
          EXPECT_EQ(std::string(d.account_name_label()->label() ? d.account_name_label()->label() : ""),
                    c.account_name);
        }
        // A text of blanks is no name.
        gui_test::enter_text(*d.price_field()->input_, "");
        gui_test::enter_text(input_of(*d.account_field()), "1000");
        // The last row left "tolv" in the price field. With that emptied and the account good, the
        // button is active again, so the blank text alone must switch it off below.
        EXPECT_TRUE(d.save_button()->active());
        gui_test::enter_text(*d.text_field()->input_, "   ");
        EXPECT_FALSE(d.save_button()->active());
      })
      .press("Fortryd (Esc)");
  run_edit_product_dialogue(book, new_title, result, false);
  EXPECT_TRUE(driver.finished());
  // The caller's product is untouched by a cancel, and an empty uuid is how the caller can tell.
  EXPECT_TRUE(result.uuid.empty()) << "cancelled";
}

// "Ny vare": the account puts its code "S" into the VAT field as the user
// enters that field. Tabbed into, the code stands selected and typing "S"
// replaces it. Clicked into, typing "S" joins it ("SS", no code of the book);
// "&Gem" (by Alt+G, Enter or a click) then shows the "S" a save would store
// instead of saving unseen, and a second press saves it.
TEST_F(Products_panel_test, TheVatFieldShowsWhatIsSaved) {
  // Saving is judged by the product handed back, so the book can stay empty and serve all the
  // cases.
  store({});
  using Step = std::function<void(Fl_Window&, Edit_product_dialogue&)>;
  // The ways into the VAT field and the ways to save are kept as functions, so that each row can
  // pair one with another.
  const Step tab = [](Fl_Window& w, Edit_product_dialogue&) { gui_test::press_key(w, FL_Tab); };
  const Step click = [](Fl_Window&, Edit_product_dialogue& d) { gui_test::click(*d.vat_code_field()->input_); };
  const Step alt_g = [](Fl_Window& w, Edit_product_dialogue&) { gui_test::press_key(w, 'g', FL_ALT); };
  const Step enter = [](Fl_Window& w, Edit_product_dialogue&) { gui_test::press_key(w, FL_Enter); };
  const Step click_gem = [](Fl_Window&, Edit_product_dialogue& d) { gui_test::click(*d.save_button()); };
  // typed_shows is the text after typing "S" over or beside the code already there: "S" where Tab
  // had selected it, "SS" where the click had not.
  const struct Case {
    const char* name;
    Step into_vat;
    Step press_gem;
    const char* typed_shows;
    bool saved_at_once;
  } cases[] = {
      {"Tab in, Alt+G", tab, alt_g, "S", true},
      {"clicked in, Alt+G", click, alt_g, "SS", false},
      {"clicked in, Enter", click, enter, "SS", false},
      {"clicked in, a click on Gem", click, click_gem, "SS", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Product result;
    gui_test::Modal_driver driver;
    driver.dialogue(new_title)
        .then([&](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
          Edit_product_dialogue& d = dialogue_of(w);
          gui_test::enter_text(*d.shortcut_field()->input_, "æb");
          gui_test::enter_text(*d.text_field()->input_, "Æbler");
          // Clicked and typed instead of using enter_text, which would also leave the field. Here
          // leaving it must be the work of the step under test, the Tab or the click into the VAT
          // field.
          gui_test::click(input_of(*d.account_field()));
          gui_test::type_text(w, "1000");
          c.into_vat(w, d);
          // The focus is checked first, since the typing below goes to whichever widget has it.
          ASSERT_EQ(Fl::focus(), d.vat_code_field()->input_);
          EXPECT_EQ(d.vat_code_field()->get_text(), "S");
          gui_test::type_text(w, "S");
          EXPECT_EQ(d.vat_code_field()->get_text(), c.typed_shows);
          c.press_gem(w, d);
          // The first press has closed the dialogue, so there is nothing more to look at or press.
          if (c.saved_at_once) return;
          EXPECT_TRUE(w.shown()) << "saved what the field did not show";
          EXPECT_EQ(d.vat_code_field()->get_text(), "S");
          // The field now shows "S", the code that will be stored, so the same press goes through.
          c.press_gem(w, d);
        }, "the product with its VAT code typed");
    run_edit_product_dialogue(book, new_title, result, false);
    EXPECT_TRUE(driver.finished());
    // A new product gets its uuid on saving, so a filled one shows that the dialogue ended with a
    // save.
    EXPECT_FALSE(result.uuid.empty());
    EXPECT_EQ(result.vat_code, "S");
  }
}

TEST_F(Products_panel_test, SalesAccountThatIsNoIncomeAccountIsQuestioned) {
  store({});
  Products_panel& p = open();
  // Compared as a whole with the message, line breaks included. The number and the name in it come
  // from the chosen account.
  const std::string expense_question =
      "Du har angivet, at indtægter ved salg af varen\nskal posteres på konto 4000, \"Varekøb\".\n"
      "Denne konto anvendes normalt til udgifter";
  gui_test::Modal_driver driver;
  // The whole conversation is queued before add_product() is called, since that call returns only
  // when the last dialogue is closed. Each "Nej" leads back to the product dialogue, so its title
  // comes three times, with a question after each.
  driver.dialogue(new_title)
      .set_input("Genvej", "A1")
      .set_input("Tekst", "Æbler")
      .set_input("Enhedspris/kr", "1234,5")
      .set_input("Enhed", "kg")
      .then([](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
        gui_test::enter_text(input_of(*dialogue_of(w).account_field()), "4000");
      })
      .press("&Gem");
  driver.dialogue("Kolvaro")
      .then([&](Fl_Window&, const gui_test::Dialogue_snapshot& seen) { EXPECT_EQ(seen.texts.at(1), expense_question); },
            "the question")
      .press("Nej hov, det er en fejl (Esc)");
  driver.dialogue(new_title)
      .then([](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
        Edit_product_dialogue& d = dialogue_of(w);
        // After a "Nej" the entries are still there, in the form the fields gave them: "1234,5"
        // has become "1.234,50", and the "K" was never typed but came from account 4000.
        EXPECT_EQ(d.shortcut_field()->get_text(), "A1");
        EXPECT_EQ(d.price_field()->get_text(), "1.234,50");
        EXPECT_EQ(d.account_field()->get_text(), "4000");
        EXPECT_EQ(d.vat_code_field()->get_text(), "K");
        // "-" goes in before the account because 5000 has no code of its own; the "K" left from
        // 4000 would be an error there and keep the save button off.
        gui_test::enter_text(*d.vat_code_field()->input_, "-");
        gui_test::enter_text(input_of(*d.account_field()), "5000");
      }, "the entries kept")
      .press("&Gem");
  driver.dialogue("Kolvaro").expect_text("Denne konto er en statuskonto").press("Nej hov, det er en fejl (Esc)");
  driver.dialogue(new_title)
      .then([](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
        Edit_product_dialogue& d = dialogue_of(w);
        // Emptied so that account 4000 can put its "K" back; the "-" would otherwise stand as a
        // choice of no VAT.
        gui_test::enter_text(*d.vat_code_field()->input_, "");
        gui_test::enter_text(input_of(*d.account_field()), "4000");
      })
      .press("&Gem");
  driver.dialogue("Kolvaro").press("&Ja, det er meningen");
  p.add_product();
  EXPECT_TRUE(driver.finished());
  ASSERT_EQ(book.get_products().size(), 1u);
  const Product& added = book.get_products().front();
  EXPECT_FALSE(added.uuid.empty());
  EXPECT_EQ(added.shortcut, "A1");
  EXPECT_EQ(added.unit_price, Money("1234,50"));
  EXPECT_EQ(added.unit, "kg");
  EXPECT_EQ(added.account, Account_number{4000});
  EXPECT_EQ(added.vat_code, "K");
  // The new product is remembered as soon as it is added, not only when the view closes.
  EXPECT_EQ(remembered, added.uuid);

  // An income account asks nothing; the price may be left empty.
  gui_test::Modal_driver income;
  // Only one dialogue is queued: a question here would be unexpected and fail the test.
  income.dialogue(new_title)
      .set_input("Genvej", "B2")
      .set_input("Tekst", "Bananer")
      .then([](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
        gui_test::enter_text(input_of(*dialogue_of(w).account_field()), "1000");
      })
      .press("&Gem");
  // Goes by way of the letter in the button's label, where the first product was added by calling
  // the panel directly.
  gui_test::press_key(*window, 'n', FL_ALT);
  EXPECT_TRUE(income.finished());
  ASSERT_EQ(book.get_products().size(), 2u);
  // An empty price is stored as no amount, which is_valid() tells from a price of zero.
  EXPECT_FALSE(book.get_products().back().unit_price.is_valid());
  EXPECT_EQ(book.get_products().back().vat_code, "S");
  EXPECT_EQ(shortcuts(), (std::vector<std::string>{"A1", "B2"}));
  EXPECT_EQ(cursor_row(), 1) << "on the new product";
}

TEST_F(Products_panel_test, ShortcutTakenInOtherLetterCaseIsRefused) {
  store({product("u1", "a1", "Æbler"), product("u2", "b2", "Bananer")});
  // Must be set before open(), since it decides the row the new panel starts on: "u2" is row 1.
  remembered = "u2";
  Products_panel& p = open();
  EXPECT_EQ(cursor_row(), 1);
  // Taken before the attempt, so the refusal can be shown to leave the file byte for byte the
  // same.
  const std::string before = products_file();
  gui_test::Modal_driver driver;
  driver.dialogue(new_title)
      .set_input("Genvej", "A1")
      .set_input("Tekst", "Andre æbler")
      .then([](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
        gui_test::enter_text(input_of(*dialogue_of(w).account_field()), "1000");
      })
      .press("&Gem");
  driver.dialogue("Kolvaro")
      .then([](Fl_Window&, const gui_test::Dialogue_snapshot& seen) {
        // The message quotes the shortcut as typed, "A1", not the stored "a1" it collides with.
        EXPECT_EQ(seen.texts.at(1), "Fejl ved tilføjelse af vare:\nEn vare med genvej \"A1\" findes allerede.");
      }, "the refusal")
      .press("Luk");
  p.add_product();
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(products_file(), before);
  EXPECT_EQ(shortcuts(), (std::vector<std::string>{"a1", "b2"}));
  EXPECT_EQ(cursor_row(), 0);
}

TEST_F(Products_panel_test, EditingStoresOnlyAChange) {
  store({product("u1", "a1", "Æbler"), product("u2", "b2", "Bananer", 1000, "xx")});
  Products_panel& p = open();
  const fs::path file = book.get_folder() / "varer.csv";
  // The bytes alone would not show a file written again with the same content; the time of writing
  // is there to catch that.
  const auto stamp = fs::last_write_time(file);
  const std::string before = products_file();

  // Saved unchanged: nothing is written.
  gui_test::Modal_driver unchanged;
  // Pressed with no entry touched, so whatever the dialogue hands back must equal the stored
  // product.
  unchanged.dialogue(edit_title).press("&Gem");
  click_button("&Redigér vare");
  EXPECT_TRUE(unchanged.finished());
  EXPECT_EQ(products_file(), before);
  EXPECT_EQ(fs::last_write_time(file), stamp);

  // A product whose code the book lacks is shown with its account's code,
  // which a save stores.
  gui_test::press_key(*window, FL_Down);
  gui_test::Modal_driver changed;
  // The stored code "xx" is neither S nor K, so the field shows the "S" of account 1000 instead.
  // The text is changed as well, and both changes reach the book in one save.
  changed.dialogue(edit_title)
      .then([](Fl_Window&, const gui_test::Dialogue_snapshot& seen) { EXPECT_EQ(seen.input("Momskode"), "S"); },
            "the account's code")
      .set_input("Tekst", "Bananer, økologiske")
      .press("&Gem");
  gui_test::press_key(*window, 'r', FL_ALT);
  EXPECT_TRUE(changed.finished());
  const Product& stored = book.get_products().back();
  // An edit keeps the uuid; other places, such as the remembered product, know the product by it.
  EXPECT_EQ(stored.uuid, "u2");
  EXPECT_EQ(stored.text, "Bananer, økologiske");
  EXPECT_EQ(stored.vat_code, "S");
  EXPECT_EQ(cursor_row(), 1);
  EXPECT_EQ(Fl::focus(), p.table());
}

TEST_F(Products_panel_test, DeletingAsksAndGoesOnPastAFailure) {
  store({product("u1", "A1", "Æbler"), product("u2", "B2", "Bananer"), product("u3", "C3", "Citroner")});
  Products_panel& p = open();
  // Extends the selection from row 0 to row 1, so the question must name two products, each on a
  // line of its own as shortcut and text.
  gui_test::press_key(*window, FL_Down, FL_SHIFT);
  gui_test::Modal_driver regret;
  regret.dialogue("Kolvaro")
      .then([](Fl_Window&, const gui_test::Dialogue_snapshot& seen) {
        EXPECT_EQ(seen.texts.at(1), "Bekræft sletning af:\nA1: Æbler\nB2: Bananer\n");
      }, "the question")
      .press("Nej, fortryd (Esc)");
  gui_test::press_key(*window, FL_Delete);
  EXPECT_TRUE(regret.finished());
  EXPECT_EQ(book.get_products().size(), 3u);

  // How many renames one save of the products makes.
  Fault_injecting_file_system probe;
  {
    Scoped_file_system scope(probe);
    // The product is not changed, yet the book must save it for the count to mean anything; the
    // assertion below makes sure it did.
    book.update_product(book.get_products().front());
  }
  const int renames_per_save = probe.calls(File_operation::rename);
  ASSERT_GT(renames_per_save, 0);

  p.table()->select_all();
  Fault_injecting_file_system faults;
  // Aims at the first rename of the second save. If a save makes 2 renames, calls 1 and 2 belong
  // to deleting A1, call 3 fails and B2 stays, and C3 is then deleted as usual.
  faults.fail_call(File_operation::rename, renames_per_save + 1);
  {
    // The faults apply only within this block, so the checks and the reopening further down use
    // the ordinary file system.
    Scoped_file_system scope(faults);
    gui_test::Modal_driver driver;
    driver.dialogue("Kolvaro").expect_text("C3: Citroner\n").press("Sle&t");
    // One failure gives one message, after which the deletion goes on with the next product
    // without asking again.
    driver.dialogue("Kolvaro").expect_text("Fejl ved sletning af vare:\n").press("Luk");
    click_button("Slet vare (DEL)");
    EXPECT_TRUE(driver.finished());
  }
  // Without this the test could pass the fault by if saving came to make fewer renames.
  EXPECT_TRUE(faults.failed());
  EXPECT_EQ(book_shortcuts(), (std::vector<std::string>{"B2"}));
  EXPECT_EQ(shortcuts(), (std::vector<std::string>{"B2"}));
  // The panel works on the book, so it must be gone before the book is replaced.
  leave();
  book = Book();
  // Reads the book from disk again, to show that the stored products agree with what the memory
  // held after the failure.
  Book reopened = data.open("Varebog");
  ASSERT_EQ(reopened.get_products().size(), 1u);
  EXPECT_EQ(reopened.get_products().front().shortcut, "B2");
}

TEST_F(Products_panel_test, ReadOnlyBookOnlyShows) {
  store({product("u1", "a1", "Æbler"), product("u2", "b2", "Bananer")});
  // Set before open(), because the buttons and the menu checked below are those the panel was
  // opened with.
  Book_test_access::set_states(book, false, true);
  Products_panel& p = open();
  EXPECT_TRUE(p.read_only());
  for (const char* label : {"&Ny vare", "&Redigér vare", "Slet vare (DEL)"})
    EXPECT_EQ(gui_test::find_button(*window, label), nullptr) << label;
  EXPECT_EQ(gui_test::menu_labels(*p.table()), (std::vector<std::string>{"Kopiér", "Kopiér alt"}));
  gui_test::Modal_driver driver;
  driver.dialogue(show_title)
      .then([](Fl_Window& w, const gui_test::Dialogue_snapshot& seen) {
        // The "..." still stands beside a field, but there is nothing to save with.
        EXPECT_EQ(seen.buttons, (std::vector<std::string>{"Luk (Esc)", "..."}));
        EXPECT_EQ(seen.input("Tekst"), "Bananer");
        Edit_product_dialogue& d = dialogue_of(w);
        // In this mode there is no save button at all, so code that uses save_button() must allow
        // for null.
        EXPECT_EQ(d.save_button(), nullptr);
        // The field is clicked first so that the typed letter is aimed at it; the unchanged text
        // then shows that it takes no input.
        gui_test::click(*d.text_field()->input_);
        gui_test::type_text(w, "x");
        EXPECT_EQ(d.text_field()->get_text(), "Bananer");
      }, "a read-only product")
      .press("Luk (Esc)");
  gui_test::double_click_row(*p.table(), 1);
  EXPECT_TRUE(driver.finished());
  // Delete and the button letters ask nothing (an unexpected dialogue would
  // fail the test).
  gui_test::press_key(*window, FL_Delete);
  gui_test::press_key(*window, 'n', FL_ALT);
  EXPECT_EQ(book.get_products().size(), 2u);
}

TEST_F(Products_panel_test, CursorBackOnTheRememberedProduct) {
  store({product("u1", "a1", "Æbler"), product("u2", "b2", "Bananer"), product("u3", "c3", "Citroner")});
  open();
  // Twice down from row 0 gives row 2, the product "u3".
  gui_test::press_key(*window, FL_Down);
  gui_test::press_key(*window, FL_Down);
  leave();
  EXPECT_EQ(remembered, "u3");
  open();
  EXPECT_EQ(cursor_row(), 2);
  // Deleted through the book and not through the panel, so no question is asked.
  book.delete_products({book.get_products().back()});
  leave();
  open();
  EXPECT_EQ(cursor_row(), 0) << "a deleted product: the first row";

  // An empty list: the actions only give the table the focus.
  book.delete_products(book.get_products());
  leave();
  Products_panel& p = open();
  EXPECT_EQ(p.table()->rows(), 0);
  // No driver is waiting, so a dialogue opened by one of these three calls would be unexpected and
  // fail the test.
  p.show_product();
  p.edit_product();
  p.delete_products();
  EXPECT_EQ(Fl::focus(), p.table());
}

// Adds nothing to the main window's fixture; it only gives these tests a suite name of their own.
class Products_view_test : public test::Main_window_fixture {};

TEST_F(Products_view_test, OpenedFromTheDebtorMenu) {
  gui_test::store_debtor_book(data, {}, {});
  test::mark_backed_up(data, "Kundebog");
  Kolvaro_main_window& w = make_window();
  w.open_book("Kundebog");
  ASSERT_TRUE(w.book().is_valid());
  test::pick_menu_item(w, "&Debitormodul/&Varer");
  // The cast gives null if the menu item opened another view, and the assertion stops the test
  // before it is used.
  auto* view = dynamic_cast<Products_panel*>(w.shown_panel());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::string(w.label()), "Kolvaro - Kundebog - Varer");
  EXPECT_EQ(Fl::focus(), view->table());
  gui_test::Modal_driver driver;
  // Written out because this book is called "Kundebog", so new_title does not fit.
  driver.dialogue("Kolvaro - Kundebog - Ny vare")
      .set_input("Genvej", "te")
      .set_input("Tekst", "Te")
      .then([](Fl_Window& d, const gui_test::Dialogue_snapshot&) {
        gui_test::enter_text(input_of(*dialogue_of(d).account_field()), "1000");
      })
      .press("&Gem");
  gui_test::click(*gui_test::find_button(*view, "&Ny vare"));
  EXPECT_TRUE(driver.finished());
  ASSERT_EQ(w.book().get_products().size(), 1u);
  // In the main window the remembered uuid lies in its view states, which do the work that the
  // fixture's own string does above.
  EXPECT_EQ(w.view_states().products_position, w.book().get_products().front().uuid);
}

}  // namespace
}  // namespace sarnik
