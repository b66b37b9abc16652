/*
 * Keeps a sorted copy of the book's products for the table and turns the user's commands into
 * calls on the book. The table holds a pointer to that copy, so refresh is the one place that
 * replaces it, and it refills the table straight afterwards. Adding and editing take the same
 * path: the dialogue works on a local Product, the book is asked to store it, a failure is shown,
 * and the list is read again whether or not the call worked.
 */
#include "kolvaro_gui/debtors/products_panel.hpp"

#include <FL/Enumerations.H>

#include <algorithm>
#include <exception>
#include <sstream>

#include "foundation/contract.hpp"
#include "kolvaro_engine/collation.hpp"
#include "kolvaro_engine/lock_failure_text.hpp"
#include "kolvaro_gui/common/entry_trace.hpp"
#include "kolvaro_gui/debtors/edit_product_dialogue.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {
namespace {

std::string placement_text(const Place& place) {
  std::ostringstream out;
  out << place;
  return out.str();
}

}  // namespace

Products_panel::Products_panel(Book& book, std::string& current_product_uuid)
    : book_(book), read_only_(book.is_read_only() || book.is_closed()), current_product_uuid_(current_product_uuid) {
  // Set before the widgets are built: the table takes copies of three of these, and one still
  // unset would give no menu entry. The add and edit buttons get the address of the member
  // instead.
  add_call_ = [this] { add_product(); };
  show_call_ = [this] { show_product(); };
  edit_call_ = [this] { edit_product(); };
  delete_call_ = [this] { delete_products(); };

  const Look_and_feel& laf = look_and_feel;
  const int table_h = work_area.h - laf.button_area_height_;
  const Place table_place(work_area.x, work_area.y, work_area.w, table_h);
  entry_trace("Products_panel::Products_panel", "pbig: " + placement_text(table_place));
  table_ = add_widget<Products_table>(work_area.x, work_area.y, work_area.w, table_h, &products_, show_call_, edit_call_,
                                      delete_call_, read_only_);
  table_->double_click_action = show_call_;
  table_->print_headings = {"Varer", book_.get_name()};

  auto* buttons = add_widget<Button_group>(work_area.x, work_area.y + table_h, work_area.w, laf.button_area_height_);
  Place place;
  entry_trace("Products_panel::Products_panel", "p: " + placement_text(place));
  // A read-only book still gets the button strip, left empty, so the table has the same height in
  // both cases.
  if (!read_only_) {
    const int w = laf.width_25_;
    const int h = laf.widget_height_;
    Widget_factory::create<Button>(&place, w, h, "&Ny vare", &add_call_);
    Widget_factory::create<Button>(&place, w, h, "&Redigér vare", &edit_call_);
    Widget_factory::create<Button>(&place, w, h, "Slet vare (DEL)", delete_call_, FL_Delete);
    place.new_row();
    auto* hint = Widget_factory::create<Label>(&place, laf.width_70_, h,
                                               "Yderligere funktioner: højreklik i tabellen eller brug menutasten.");
    hint->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  }
  buttons->end();
  end();
  resizable(table_);
  if (parent() != nullptr) size(parent()->w(), parent()->h());
  refresh(current_product_uuid_);
}

Products_panel::~Products_panel() {
  // An exception leaving a destructor would end the program; a failure here leaves the uuid
  // remembered earlier.
  try {
    if (table_ != nullptr && table_->has_selection()) {
      const std::vector<Product> selected = table_->get_result();
      if (!selected.empty()) current_product_uuid_ = selected.front().uuid;
    }
  } catch (const std::exception&) {
  }
}

void Products_panel::print() { table_->print_with_dialogue(); }

void Products_panel::refresh(const std::string& uuid) {
  // From here until update the table's rows may not match products_, so nothing that asks the
  // table for its selection may come between. The sort is stable: products with equal shortcuts
  // keep the book's order.
  products_ = book_.get_products();
  std::stable_sort(products_.begin(), products_.end(),
                   [](const Product& a, const Product& b) { return collate_less(a.shortcut, b.shortcut); });
  table_->update(uuid);
  table_->take_focus();
  current_product_uuid_ = uuid;
}

void Products_panel::add_product() {
  check_precondition(!read_only_, "add_product", "!read_only");
  Product product;
  run_edit_product_dialogue(book_, "Kolvaro - " + book_.get_name() + " - Ny vare", product, false);
  // Without a uuid or a shortcut there is nothing to add, and the list stays as it was.
  if (product.uuid.empty() || product.shortcut.empty()) return;
  try {
    book_.add_product(product);
  } catch (const std::exception& e) {
    show_error_with_product_title(std::string("Fejl ved tilføjelse af vare:\n") + failure_text_for_user(e));
  }
  // Runs after a refusal too; a uuid the list lacks puts the cursor on the first row.
  refresh(product.uuid);
}

void Products_panel::show_product() {
  const std::vector<Product> selected = table_->get_result();
  if (!selected.empty()) {
    Product product = selected.front();
    run_edit_product_dialogue(book_, "Kolvaro - " + book_.get_name() + " - Vis vare", product, true);
  }
  table_->take_focus();
}

void Products_panel::edit_product() {
  check_precondition(!read_only_, "edit_product", "!read_only");
  const std::vector<Product> selected = table_->get_result();
  if (!selected.empty()) {
    Product product = selected.front();
    run_edit_product_dialogue(book_, "Kolvaro - " + book_.get_name() + " - Redigér vare", product, false);
    // get_result gives copies, so selected.front() still holds the values from before the
    // dialogue. With equal content the book is not written and the list is not read again. If
    // several rows are chosen, the top one alone is edited.
    if (!product.same_content(selected.front())) {
      try {
        book_.update_product(product);
      } catch (const std::exception& e) {
        show_error_with_product_title(std::string("Fejl ved redigering af vare:\n") + failure_text_for_user(e));
      }
      refresh(product.uuid);
    }
  }
  table_->take_focus();
}

void Products_panel::delete_products() {
  check_precondition(!read_only_, "delete_products", "!read_only");
  const std::vector<Product> selected = table_->get_result();
  if (!selected.empty()) {
    std::string question = "Bekræft sletning af:\n";
    for (const Product& p : selected) question += p.shortcut + ": " + p.text + "\n";
    if (ask_before_discarding(question, "Nej, fortryd (Esc)", "Sle&t")) {
      // One call and one try for each product, so a refusal does not stop the rest: with three
      // chosen and the second refused, one error is shown and the third is still tried.
      for (const Product& p : selected) {
        try {
          book_.delete_products({p});
        } catch (const std::exception& e) {
          show_error_with_product_title(std::string("Fejl ved sletning af vare:\n") + failure_text_for_user(e));
        }
      }
      // There is no uuid to return to, so the cursor goes to the first row and the remembered uuid
      // becomes empty.
      refresh({});
    }
  }
  table_->take_focus();
}

}  // namespace sarnik
