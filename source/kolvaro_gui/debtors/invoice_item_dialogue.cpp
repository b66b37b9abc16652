/*
 * Lets the user enter or change one invoice line in a modal dialogue, and lists the lines in a
 * table. Each field's change action writes its value into the caller's item, recomputes the amount
 * where needed and shows the result again, so the item and not the fields is what saving checks.
 * amount_refusal_ carries the reason for an amount that does not fit from the change actions to
 * save. saved_ decides in hide whether the caller's item survives. The table reads the caller's
 * vector only in update, which must be called again after the vector changes.
 */
#include "kolvaro_gui/debtors/invoice_item_dialogue.hpp"

#include <FL/Enumerations.H>

#include <cmath>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <utility>

#include "kolvaro_engine/invoices.hpp"
#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {
namespace {

// A pixel width of n digit characters of the interface font.
int digits(int n) { return look_and_feel.text_width(n - 2); }

// The user may press "&Gem" by its key while a field still holds an edit it
// has not reported (the focus did not leave it): report it first.
void report_pending_edit(any_input_field* field) {
  if (field != nullptr && field->input_->changed() != 0) field->input_->do_callback();
}

// Why the field reads a typed amount as none when it does not fit (the range
// refusal's text); empty for any other text.
std::string amount_refusal_of(const std::string& text) {
  // The parsed value is dropped; only the kind of failure matters. The range_error handler must
  // stand first, since the general handler would also catch it and lose its text.
  try {
    (void)Money::parse(text);
  } catch (const std::range_error& e) {
    return e.what();
  } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch): not an amount at all
  }
  return {};
}

void activate_if(Fl_Widget* widget, bool active) {
  if (active)
    widget->activate();
  else
    widget->deactivate();
}

}  // namespace

// With a text but only one of uuid and shortcut present, the product counts as missing and the
// line is a text line.
bool is_text_line(const Invoice_item& item) {
  return !item.text.empty() && (item.product.uuid.empty() || item.product.shortcut.empty());
}

bool is_kept_invoice_line(const Invoice_item& item) {
  // A line with a complete product but no valid amount fails both tests and is dropped even when
  // it has a text, because is_text_line requires an incomplete product. The empty item left by a
  // cancelled dialogue fails both as well.
  const bool complete_product_line = !item.product.uuid.empty() && !item.product.shortcut.empty() &&
                                     item.account.number.is_valid() && item.amount.is_valid();
  return complete_product_line || is_text_line(item);
}

// ---- The line dialogue

Invoice_item_dialogue::Invoice_item_dialogue(const std::string& title, const Book& book,
                                             const std::vector<Product>& products, bool text_lines_allowed,
                                             Invoice_item& item, Invoice_line_check check)
    : Dialogue_window(look_and_feel.dialogue_width_, 10 * look_and_feel.vertical_spacing_, title, -1.0),
      book_(book),
      products_(products),
      text_lines_allowed_(text_lines_allowed),
      item_(item),
      check_(std::move(check)) {
  // The fields and buttons below are given the addresses of these members, so the actions are set
  // first and must live as long as the widgets. Each one captures this, which ties them to this
  // very object.
  product_action_ = [this] { product_changed(); };
  text_action_ = [this] { text_changed(); };
  quantity_action_ = [this] { quantity_changed(); };
  unit_price_action_ = [this] { unit_price_changed(); };
  price_action_ = [this] { price_changed(); };
  save_action_ = [this] { save(); };
  // Cancelling needs nothing but hide, which empties the item because saved_ is still false.
  cancel_action_ = [this] { hide(); };

  const int h = look_and_feel.widget_height_;
  const int label = digits(12);
  // Quantity, unit price and price show every figure a line can hold whole,
  // with its sign, at every text size.
  const int figure = figure_field_width();
  Place p;
  Widget_factory::create<Label>(&p, label, h, "Vare");
  product_field = Widget_factory::create<Product_display_and_input>(&p, digits(12), h, &products_, &product_action_);
  Widget_factory::create<Label>(&p, digits(72), h, "Indtast genvej eller tryk F2 for vareliste");
  p.new_row();
  Widget_factory::create<Label>(&p, label, h, "Varetekst");
  text_field = Widget_factory::create<any_input_field>(&p, digits(72), h, &text_action_);
  p.new_row();
  Widget_factory::create<Label>(&p, label, h, "Konto");
  account_label = Widget_factory::create<Label>(&p, digits(52), h);
  p.new_row();
  Widget_factory::create<Label>(&p, label, h, "Antal");
  quantity_field = Widget_factory::create<quantity_input_field>(&p, figure, h, &quantity_action_);
  unit_label = Widget_factory::create<Label>(&p, digits(12), h);
  if (text_lines_allowed_)
    Widget_factory::create<Label>(&p, digits(52), 3 * h,
                                  "Du kan indsætte en tekstlinje i fakturaen\nved at lade være med at vælge vare\n"
                                  "og kun udfylde tekstfeltet");
  p.new_row();
  Widget_factory::create<Label>(&p, label, h, "Enhedspris");
  unit_price_field = Widget_factory::create<money_input_field>(&p, figure, h, &unit_price_action_);
  Widget_factory::create<Label>(&p, digits(12), h, "u/moms");
  p.new_row();
  Widget_factory::create<Label>(&p, label, h, "Pris");
  price_field = Widget_factory::create<money_input_field>(&p, figure, h, &price_action_);
  Widget_factory::create<Label>(&p, digits(12), h, "u/moms");
  p.new_row();
  p.new_row();
  Widget_factory::create<Cancel_button>(&p, look_and_feel.button_width_, h, "Fortryd (Esc)", &cancel_action_);
  Widget_factory::create<Return_button>(&p, digits(12), h, "&Gem", &save_action_);
  // Closes the FLTK group, so that widgets created later do not become children of this window.
  // The fields are filled afterwards, when those that show_item writes to exist.
  end();
  show_item();
}

void Invoice_item_dialogue::show_item() {
  product_field->set_text(item_.product.shortcut);
  text_field->set_text(item_.text);
  account_label->copy_label(item_.account_text.c_str());
  // Without a product that has a valid account there is nothing to post a price to, so the price
  // field is inactive, as on a text line. Quantity and unit price further require a product with a
  // unit.
  activate_if(price_field, item_.product.account.is_valid());
  const bool unit = item_.has_unit();
  activate_if(quantity_field, unit);
  activate_if(unit_price_field, unit);
  if (unit) {
    quantity_field->set_text(item_.quantity.to_string());
    unit_label->copy_label(item_.product.unit.c_str());
    unit_price_field->set_text(money_text(item_.unit_price));
  } else {
    // A product without unit: no quantity, the price is typed or taken whole.
    quantity_field->clear_text();
    unit_label->copy_label("");
    unit_price_field->clear_text();
  }
  show_price();
  redraw();
}

void Invoice_item_dialogue::show_price() { price_field->set_text(money_text(item_.amount)); }

void Invoice_item_dialogue::compute_price() {
  // Sets the refusal afresh, so one from an earlier edit does not linger. A unit price too large
  // to be read leaves its reason here; a range error from update_amount below replaces it.
  amount_refusal_ = item_.has_unit() ? amount_refusal_of(unit_price_field->get_text()) : std::string{};
  try {
    item_.update_amount();
  } catch (const std::range_error& e) {
    // update_amount left the amount invalid; saving says why.
    amount_refusal_ = e.what();
  } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch): the amount stays invalid
  }
  // Typed letters, or more digits than a line holds, are no quantity: that
  // must not bill the unit price as a line without quantity would.
  if (item_.has_unit() && !item_.quantity.is_valid() && !quantity_field->get_text().empty()) {
    // With a unit price of 100 and "abc" as quantity, the amount becomes invalid instead of 100.
    // The refusal is cleared because the fault is the quantity, so save asks for a quantity or a
    // total price. An empty quantity field does not come here and keeps what update_amount gave.
    item_.amount = Money();
    amount_refusal_.clear();
  }
}

void Invoice_item_dialogue::product_changed() {
  const auto found = find_product_by_shortcut(products_, product_field->get_text());
  // An unknown or emptied shortcut gives the empty product, which takes the previous product off
  // the line rather than leaving it in place.
  const Product product = found != products_.end() ? *found : Product{};
  // A refusal that belonged to the previous product's amount must not be shown for the new one.
  amount_refusal_.clear();
  try {
    item_.set_product(product, book_.get_layout());
  } catch (const std::range_error& e) {
    // As compute_price: the product was taken, its amount left invalid.
    amount_refusal_ = e.what();
  } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch): the amount stays invalid
  }
  // Runs after a failure too, so the fields and their activation follow the item as set_product
  // left it.
  show_item();
  refresh_input_field(*product_field);
  refresh_input_field(*price_field);
}

void Invoice_item_dialogue::text_changed() { item_.text = text_field->get_text(); }

void Invoice_item_dialogue::quantity_changed() {
  // The item must have the new quantity before compute_price runs, since the amount is worked out
  // from the item and not from the field.
  item_.quantity = quantity_field->value();
  compute_price();
  show_price();
  refresh_input_field(*quantity_field);
  refresh_input_field(*price_field);
}

void Invoice_item_dialogue::unit_price_changed() {
  // A product without a unit keeps its amount; only the display is refreshed.
  if (item_.has_unit()) {
    item_.unit_price = unit_price_field->value();
    compute_price();
  }
  show_price();
  refresh_input_field(*unit_price_field);
  refresh_input_field(*price_field);
}

void Invoice_item_dialogue::price_changed() {
  Money price = price_field->value();
  // Recorded first from the typed text, because a text that does not fit reads as no amount and
  // the limit test below could not tell why.
  amount_refusal_ = amount_refusal_of(price_field->get_text());
  // Only amounts the invoice's sums and files can carry are taken.
  if (std::fabs(static_cast<double>(price.hundredths())) > largest_invoice_hundredths) {
    amount_refusal_ = price.hundredths() < 0 ? Money::too_small_text() : Money::too_large_text();
    price = Money();
  }
  item_.amount = price;
  // A total typed by hand replaces the computed one, so the quantity is dropped. Otherwise a line
  // could show 3 units at 100 beside a price of 250.
  item_.quantity = Quantity();
  quantity_field->clear_text();
  refresh_input_field(*price_field);
  refresh_input_field(*quantity_field);
}

void Invoice_item_dialogue::save() {
  // The checks below read item_ and not the fields, so a quantity typed just before saving would
  // otherwise be judged by its old value.
  report_pending_edit(text_field);
  report_pending_edit(quantity_field);
  report_pending_edit(unit_price_field);
  report_pending_edit(price_field);
  try {
    // An allowed text line skips the checks below, including the caller's check_. Where text lines
    // are not allowed, the same line is refused with "Vælg produkt".
    if (!(text_lines_allowed_ && is_text_line(item_))) {
      if (item_.product.uuid.empty() || item_.product.shortcut.empty()) throw std::runtime_error("Vælg produkt");
      if (item_.text.empty()) throw std::runtime_error("Produkttekst mangler");
      if (!item_.amount.is_valid()) {
        // A recorded refusal goes before the general request, so an amount that is too large is
        // not reported as missing. The exception only carries the text to the handler below.
        if (!amount_refusal_.empty()) throw std::range_error(amount_refusal_);
        throw std::runtime_error(item_.has_unit() ? "Angiv antal enheder eller totalpris" : "Angiv pris");
      }
      const std::string& code = item_.product.vat_code;
      // An empty VAT code is accepted; only a code that is given must exist in the book.
      if (!code.empty() && !book_.get_vat_codes().code_exists(code))
        throw std::runtime_error("Varens momskode '" + code + "' findes ikke - ret varen!");
      // Runs last, so the caller's check gets a line with product, text, valid amount and known
      // VAT code. The test is needed because calling an empty std::function throws.
      if (check_) check_(item_);
    }
  } catch (const std::exception& e) {
    show_exception_message("Fejl i fakturapost", e);
    // Returns with saved_ still false and the item keeping its edits, so the user can correct the
    // line and a later cancel still empties it.
    return;
  }
  // Must be set before hide, which would otherwise empty the line just accepted.
  saved_ = true;
  hide();
}

void Invoice_item_dialogue::hide() {
  // item_ is a reference, so this clears the caller's own object.
  if (!saved_) item_ = Invoice_item{};
  Dialogue_window::hide();
}

void run_invoice_item_dialogue(const std::string& title, const Book& book, const std::vector<Product>& products,
                               bool text_lines_allowed, Invoice_item& item, Invoice_line_check check) {
  // The function's constant 0 carries no outcome; that reaches the caller through `item`.
  run_dialogue<Invoice_item_dialogue>([](Invoice_item_dialogue&) { return 0; }, title, book, products,
                                      text_lines_allowed, item, std::move(check));
}

// ---- The line table

Invoice_item_table::Invoice_item_table(int x, int y, int w, int h, const std::vector<Invoice_item>* items, Callback edit_action,
                                       Callback move_up_action, Callback delete_action)
    : General_display_table(x, y, w, h, 4, 2),
      items_(items),
      edit_action_(std::move(edit_action)),
      move_up_action_(std::move(move_up_action)),
      delete_action_(std::move(delete_action)),
      edit_item_(context_menu_item("&Redigér", &edit_action_)),
      move_up_item_(context_menu_item("Ryk &op", &move_up_action_)),
      delete_item_(context_menu_item("Sle&t", &delete_action_)) {
  // Widths in characters; a negative width stretches to fill.
  set_column_data(0, "", "tekst", FL_ALIGN_LEFT, -25, nullptr);
  set_column_data(1, "", "konto", FL_ALIGN_LEFT, -16, nullptr);
  // The two texts are the upper and lower header lines, here "moms-" over "kode".
  set_column_data(2, "moms-", "kode", FL_ALIGN_CENTER, 5, nullptr);
  set_column_data(3, "beløb", "u/moms", FL_ALIGN_RIGHT, 13, nullptr);
  set_auto_fit_column(0);
  set_auto_fit_column(1);
  row_header(0);
  row_resize(0);
  update();
}

// Rebuilds from nothing, so removed or reordered lines leave no old rows behind. A null vector
// gives an empty table. An item without a valid account number, such as a text line, shows an
// empty konto cell.
void Invoice_item_table::update() {
  set_number_rows(0);
  if (items_ != nullptr) {
    for (const Invoice_item& item : *items_)
      add_row({item.description(), item.account.number.is_valid() ? item.account.display_text() : std::string(),
               item.product.vat_code, money_text(item.amount)});
  }
  // An empty table has no cell 0,0 to move to.
  if (rows() > 0) cursor_to(0, 0);
  redraw();
  // Comes last because the widths of the auto-fit columns depend on the rows just added.
  fit_columns();
}

std::vector<Fl_Menu_Item> Invoice_item_table::context_menu_items(const Table_position&,
                                                                 const Table_selection& selection) {
  std::vector<Fl_Menu_Item> items;
  if (edit_action_) items.push_back(edit_item_);
  // Row 0 has no line above it to change places with.
  if (move_up_action_ && selection.sr > 0) items.push_back(move_up_item_);
  if (delete_action_) items.push_back(delete_item_);
  // Separates the line actions from the copy entries. The flag is set on the copy in this vector
  // and not on the member, so an item that is last in one menu does not keep its divider in the
  // next. The test guards back(), which is undefined on an empty vector.
  if (!items.empty()) items.back().flags |= FL_MENU_DIVIDER;
  items.push_back(menu_items[copy_item]);
  items.push_back(menu_items[copy_all_item]);
  return items;
}

}  // namespace sarnik
