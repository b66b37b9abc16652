/*
 * Holds the shared helpers to fixed results. The text tests compare returned strings with literals
 * and open no window, while the tests on the fixture build real windows and widgets. Posted calls
 * and widget destruction happen in two stages: the state is checked right after the call, and
 * again once gui_test::pump_until has run the event loop until a flag or a count changes. Those
 * flags and counts are locals held by reference or pointer, so a test has to pump before it
 * returns.
 */
#include "kolvaro_gui/gui_test_kit.hpp"
// The screens' shared helpers: amounts on their sides, number texts, posted
// main-window calls, replacing a widget, re-judging a field, own menu entries
// and the enumeration dropdown.
#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_gui/recorded_requests.hpp"
#include "kolvaro_gui/toolkit/event_dispatch.hpp"
#include "kolvaro_gui/toolkit/expanding_input_table.hpp"
#include "kolvaro_gui/toolkit/interpreted_input_field.hpp"
#include "kolvaro_gui/toolkit/windows.hpp"

namespace sarnik {
namespace {

class View_helpers_test : public gui_test::Gui_test {};

// The letter replaces the sign: -1200 hundredths reads "K 12,00", without a minus. Zero belongs to
// neither side and gets no letter, and a default Money gives an empty text, so a missing amount
// can be told from a zero.
TEST(View_helpers_text, DebitCreditText) {
  const struct {
    const char* name;
    Money amount;
    const char* text;
  } cases[] = {
      {"positive", Money::from_hundredths(123456), "D 1.234,56"},
      {"negative", Money::from_hundredths(-1200), "K 12,00"},
      {"zero", Money::from_hundredths(0), "0,00"},
      {"missing", Money{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(debit_credit_text(c.amount), c.text) << c.name;
}

TEST(View_helpers_text, DebitCreditColumnsPutZeroOnTheTypesSide) {
  using T = Account_type;
  // The account type matters for zero alone. In the pair, first is the debit column and second the
  // credit column, and the flag tells which of them shows "0,00".
  const struct {
    T type;
    bool zero_on_debit;
  } types[] = {{T::income, false},      {T::expense, true},          {T::asset, true},
               {T::liability, false},   {T::sum_income, false},      {T::sum_expenses, true},
               {T::sum_assets, true},   {T::sum_liabilities, false}, {T::sum_check, true},
               {T::text, false}};
  for (const auto& t : types) {
    SCOPED_TRACE(account_type_table(t.type, true));
    Account_description account;
    account.number = Account_number{1000};
    account.type = t.type;
    const auto zero = debit_credit_columns(account, Money::from_hundredths(0));
    using Texts = std::pair<std::string, std::string>;
    const Texts expected = t.zero_on_debit ? Texts{"0,00", ""} : Texts{"", "0,00"};
    EXPECT_EQ(zero, expected);
    // A non-zero amount goes by its sign whatever the type: 150 fills the debit column with
    // "1,50", and -123456789 fills the credit column with "1.234.567,89", its minus dropped.
    EXPECT_EQ(debit_credit_columns(account, Money::from_hundredths(150)),
              (std::pair<std::string, std::string>{"1,50", ""}));
    EXPECT_EQ(debit_credit_columns(account, Money::from_hundredths(-123456789)),
              (std::pair<std::string, std::string>{"", "1.234.567,89"}));
    EXPECT_EQ(debit_credit_columns(account, Money{}), (std::pair<std::string, std::string>{"", ""}));
  }
  EXPECT_EQ(debit_credit_columns(Account_description{}, Money::from_hundredths(0)).second, "0,00")
      << "no account: a Tekst account";
  // This overload takes the side for a zero directly, for callers without an account.
  EXPECT_EQ(debit_credit_columns(Money::from_hundredths(0), true).first, "0,00");
}

// Numbers get no thousands dots, unlike amounts, and an unset number gives an empty text rather
// than "0".
TEST(View_helpers_text, SequenceNumberText) {
  EXPECT_EQ(sequence_number_to_string(Sequence_number{17}), "17");
  EXPECT_EQ(sequence_number_to_string(Sequence_number{999999}), "999999");
  EXPECT_EQ(sequence_number_to_string(Sequence_number{}), "");
}

// The stored stamp is UTC with the user and computer; a user reads Danish
// local time to the minute, and the user apart.
TEST(View_helpers_text, PostingStampsInDanishLocalTimeWithTheUserApart) {
  // Seconds are cut, not rounded: 22:30:59 UTC in June becomes 00:30 the next day, which here is
  // also the next month. A stamp that cannot be converted comes back whole as the time, with the
  // user empty, so nothing stored is hidden.
  const struct {
    const char* name;
    const char* stamp;
    const char* time;
    const char* user;
  } cases[] = {
      {"winter: one hour on", "2026-12-15T06:16:07Z|root|kontor", "2026-12-15 07:16", "root"},
      {"summer: two hours on, past midnight", "2026-06-30T22:30:59Z|anna|pc", "2026-07-01 00:30", "anna"},
      {"no computer", "2026-12-15T06:16:07Z|bo", "2026-12-15 07:16", "bo"},
      {"no user", "2026-12-15T06:16:07Z", "2026-12-15 07:16", ""},
      {"not marked as UTC: as stored", "2026-12-15T06:16:07|root|kontor", "2026-12-15T06:16:07|root|kontor", ""},
      {"no time: as stored", "S5", "S5", ""},
      {"no such date: as stored", "2026-02-30T06:16:07Z|root|kontor", "2026-02-30T06:16:07Z|root|kontor", ""},
      {"before 1970: as stored", "1969-12-31T06:16:07Z|root|kontor", "1969-12-31T06:16:07Z|root|kontor", ""},
      {"empty", "", "", ""},
  };
  // One cache serves all the cases, so an entry mixed up with that of another stamp would show.
  Posting_stamp_cache cache;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Shown_posting_stamp shown = shown_posting_stamp(c.stamp);
    EXPECT_EQ(shown.time, c.time);
    EXPECT_EQ(shown.user, c.user);
    // The second round asks for a stamp the cache has just answered; both answers must equal the
    // uncached result above.
    for (int twice = 0; twice < 2; ++twice) {
      const Shown_posting_stamp& cached = cache.get(c.stamp);
      EXPECT_EQ(cached.time, c.time);
      EXPECT_EQ(cached.user, c.user);
    }
  }
  EXPECT_EQ(cache.get(cases[0].stamp).time, "2026-12-15 07:16") << "an earlier stamp again";
}

TEST_F(View_helpers_test, ShowJournalCallRunsLaterWithItsOwnNumber) {
  testing::Recorded_requests requests;
  Transaction_or_invoice_number number("17");
  post_deferred_call(make_show_journal_call(&Main_window_requests::show_journal, requests, number));
  post_deferred_call(make_show_journal_call(&Main_window_requests::show_vouchers, requests,
                                            Transaction_or_invoice_number("F3")));
  // Changing the variable after posting shows that the call holds its own copy: 17 is still
  // expected below. The requests object, by contrast, is the shared target and has to outlive the
  // posted calls.
  number = Transaction_or_invoice_number("99");
  EXPECT_TRUE(requests.calls.empty()) << "posted, not run";
  // Waits for both calls, since the comparison below also covers their order, first posted first
  // run.
  gui_test::pump_until([&] { return requests.calls.size() == 2; });
  EXPECT_EQ(requests.calls, (std::vector<std::string>{"show_journal(17)", "show_vouchers(F3)"}));
}

// A box that reports its destruction.
class Watched_box : public Fl_Box {
 public:
  Watched_box(int x, int y, int w, int h, bool* gone) : Fl_Box(x, y, w, h), gone_(gone) {}
  ~Watched_box() override { *gone_ = true; }

 private:
  // Not owned. The flag is written from the destructor, so it must still exist when the event loop
  // gets round to deleting the box.
  bool* gone_;
};

TEST_F(View_helpers_test, RemoveWidgetTakesItOutAndDestroysItAfterTheEvent) {
  Window window(200, 100, "x");
  bool gone = false;
  auto* kept = new Fl_Box(0, 0, 10, 10);
  auto* box = new Watched_box(10, 10, 20, 20, &gone);
  window.end();
  // The pointer is passed by its address so the helper can clear it. The box leaves the window at
  // once, which the child count shows, while its deletion waits for the event loop.
  remove_widget(&window, &box);
  EXPECT_EQ(box, nullptr);
  EXPECT_EQ(window.children(), 1);
  EXPECT_EQ(window.child(0), kept);
  gui_test::pump_until([&] { return gone; });
  EXPECT_TRUE(gone);
}

TEST_F(View_helpers_test, RemoveWidgetNeedsAWidgetAndAGroup) {
  // The statement runs in a child process, so its abort does not end the test program. The second
  // argument is a regular expression, hence the escaped star in the expected condition.
  EXPECT_DEATH(
      {
        Fl_Box* none = nullptr;
        Window window(200, 100, "x");
        remove_widget(&window, &none);
      },
      "Fejl detekteret i remove_widget.*\\*w != nullptr");
  EXPECT_DEATH(
      {
        Window window(200, 100, "x");
        auto* box = new Fl_Box(0, 0, 10, 10);
        remove_widget(static_cast<Fl_Group*>(nullptr), &box);
      },
      "Fejl detekteret i remove_widget.*o != nullptr");
}

TEST_F(View_helpers_test, ReplaceWidgetKeepsPlaceSizeAndResizableRole) {
  Window window(300, 200, "x");
  auto* first = new Fl_Box(0, 0, 10, 10);
  bool gone = false;
  // Declared as Fl_Box* because replace_widget writes the new plain box back through this pointer.
  // It stands between two others so that a replacement merely appended would land at index 2 and
  // be noticed.
  Fl_Box* old = new Watched_box(5, 20, 250, 150, &gone);
  auto* last = new Fl_Box(0, 180, 10, 10);
  window.resizable(old);
  window.end();
  Fl_Box* made = nullptr;
  replace_widget(&window, &old, [&](int x, int y, int w, int h) {
    // FLTK adds a new widget to the current group, so the window has to be current while the
    // factory runs; afterwards no group may be left current, or later widgets would end up in this
    // window.
    EXPECT_EQ(Fl_Group::current(), &window);
    made = new Fl_Box(x, y, w, h);
    return made;
  });
  EXPECT_EQ(old, made);
  ASSERT_EQ(window.children(), 3);
  EXPECT_EQ(window.child(0), first);
  EXPECT_EQ(window.child(1), made);
  EXPECT_EQ(window.child(2), last);
  EXPECT_EQ(window.resizable(), made);
  EXPECT_EQ(made->x(), 5);
  EXPECT_EQ(made->y(), 20);
  EXPECT_EQ(made->w(), 250);
  EXPECT_EQ(made->h(), 150);
  EXPECT_EQ(Fl_Group::current(), nullptr);
  gui_test::pump_until([&] { return gone; });
}

TEST_F(View_helpers_test, DisplayCellWriterMakesTheCellsAddRowMakes) {
  Window window(400, 200, "x");
  // Both tables get the same columns and rows. The one filled with add_row is the reference for
  // the one filled cell by cell.
  auto* written = new General_display_table(0, 0, 400, 100, 3, 2);
  auto* added = new General_display_table(0, 100, 400, 100, 3, 2);
  auto* date = new date_input_field(0, 0, 10, 10, nullptr);
  window.end();
  for (auto* t : {written, added}) {
    t->set_column_data(0, "tekst", "", FL_ALIGN_LEFT, 25, nullptr);
    t->set_column_data(1, "dato", "", FL_ALIGN_RIGHT, 10, date);
    t->set_column_data(2, "beløb", "", FL_ALIGN_RIGHT, 14, nullptr);
  }
  const std::vector<std::vector<std::string>> rows = {
      {"Husleje for januar måned 2024", "1.2.2024", "-1.234,56"}, {"", "", ""}, {"x", "ikke en dato", "0,00"}};
  for (const auto& r : rows) added->add_row(r);
  // The rows must exist before cells are set in them. The changed flag is cleared afterwards, so
  // finding it set below proves that the writer set it.
  written->set_number_rows(3);
  written->changed = false;
  Display_cell_writer cells(*written);
  for (std::int64_t r = 0; r < 3; ++r)
    for (std::int64_t c = 0; c < 3; ++c) cells.set(r, c, rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
  EXPECT_TRUE(written->changed);
  for (std::int64_t r = 0; r < 3; ++r)
    for (std::int64_t c = 0; c < 3; ++c)
      EXPECT_EQ(written->get_display_data(r, c, true), added->get_display_data(r, c, true)) << r << "," << c;
  // Comparing the tables would also pass if both kept the raw "1.2.2024", so one converted cell is
  // checked against a literal.
  EXPECT_EQ(written->get_display_text(0, 1, true), "2024-02-01") << "the column's field made the cell";
}

TEST_F(View_helpers_test, RefreshInputFieldShowsTheCanonicalTextOrTheErrorColours) {
  Window window(300, 100, "x");
  auto* field = new date_input_field(0, 0, 200, 30, nullptr);
  window.end();
  const Fl_Color normal = to_fl_color(look_and_feel.normal_colours_.background);
  const Fl_Color error = to_fl_color(look_and_feel.error_colours_.background);
  const struct {
    const char* typed;
    const char* shown;
    bool error;
  } cases[] = {
      {"20240131", "2024-01-31", false},
      {"3.2.2024", "2024-02-03", false},
      {"31-02-2024", "31-02-2024", true},
      {"", "", false},
  };
  // The same field runs through the cases in order. The empty text follows the impossible date, so
  // the error colour has to be taken back as well as set.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    field->set_text(c.typed);
    refresh_input_field(*field);
    EXPECT_EQ(field->get_text(), c.shown);
    EXPECT_EQ(field->input_->color(), c.error ? error : normal);
  }
}

TEST_F(View_helpers_test, ContextMenuItemRunsItsAction) {
  int runs = 0;
  // The item is given the address of this callback, so the callback stays in a local that outlives
  // the item.
  Callback action = [&] { ++runs; };
  const Fl_Menu_Item item = context_menu_item("&Vis samhørende posteringer", &action, FL_MENU_DIVIDER);
  EXPECT_STREQ(item.label(), "&Vis samhørende posteringer");
  EXPECT_EQ(item.shortcut(), 0);
  // Tested as a bit, so other flags on the item do not matter.
  EXPECT_NE(item.flags & FL_MENU_DIVIDER, 0);
  EXPECT_EQ(item.labelsize(), look_and_feel.label_size_);
  Fl_Box widget(0, 0, 1, 1);
  item.do_callback(&widget, item.user_data());
  EXPECT_EQ(runs, 1);
}

TEST_F(View_helpers_test, DropdownSelectorCarriesItsValues) {
  enum class Order { a = 0, b = 1, c = 2 };
  Window window(300, 100, "x");
  auto* choice = new Dropdown_selector<Order>(0, 0, 200, 30);
  window.end();
  EXPECT_EQ(choice->selected(Order::a), Order::a) << "no item yet";
  // Added in another order than the enumerators' values, so position and value differ: Order::b
  // has value 1 but stands at position 2. A selector that mixed up the two would fail below.
  choice->add_item("bilagsorden", Order::c);
  choice->add_item("Fakturaer/Kreditnotaer", Order::a);
  choice->add_item("efter beløb", Order::b);
  ASSERT_EQ(choice->size(), 4);  // three items and the end mark
  EXPECT_STREQ(choice->text(1), "Fakturaer/Kreditnotaer") << "a slash is shown, not a submenu";
  EXPECT_TRUE(choice->select(Order::b));
  EXPECT_EQ(choice->value(), 2);
  EXPECT_EQ(choice->selected(Order::a), Order::b);
  choice->value(0);
  EXPECT_EQ(choice->selected(Order::a), Order::c);
  EXPECT_EQ(choice->values(), (std::vector<Order>{Order::c, Order::a, Order::b}));
}

}  // namespace
}  // namespace sarnik
