/*
 * Shows the book's customers and carries out the commands on them: add, edit, show, delete, import
 * from a file, and opening a customer's invoices or account. Editing and deletion work on copies
 * of the marked rows, change the book and then call update, which reads the register again, sorts
 * it and refills the table, also after the book has refused the change. The remembered customer is
 * a reference to a string owned outside the panel, read when the panel is built and written by
 * update and the destructor.
 */
#include "kolvaro_gui/debtors/customers_panel.hpp"

#include <FL/Enumerations.H>

#include <exception>
#include <filesystem>

#include "foundation/contract.hpp"
#include "foundation/logging.hpp"
#include "kolvaro_engine/lock_failure_text.hpp"
#include "kolvaro_gui/common/view_helpers.hpp"
#include "kolvaro_gui/debtors/customer_import.hpp"
#include "kolvaro_gui/debtors/customer_list.hpp"
#include "kolvaro_gui/debtors/edit_customer_dialogue.hpp"
#include "kolvaro_gui/toolkit/background_job.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"
#include "kolvaro_gui/toolkit/event_dispatch.hpp"
#include "kolvaro_gui/toolkit/file_choosers.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"
#include "kolvaro_gui/toolkit/widget_creation.hpp"

namespace sarnik {

// A closed book counts as read-only here too. The callbacks are filled first, because make_table
// copies them into the table's parameters and most buttons are given their addresses.
Customers_panel::Customers_panel(Main_window_requests& main_window, Book& book, std::string& remembered_customer)
    : main_window_(main_window),
      book_(book),
      read_only_(book.is_read_only() || book.is_closed()),
      remembered_customer_(remembered_customer) {
  add_call_ = [this] { add_customer(); };
  add_from_file_call_ = [this] { add_from_file(); };
  show_call_ = [this] { show_customer(); };
  edit_call_ = [this] { edit_customer(); };
  delete_call_ = [this] { delete_customers(); };
  show_invoices_call_ = [this] { show_invoices(); };
  show_account_call_ = [this] { show_customer_account(); };
  switch_fields_call_ = [this] { switch_fields(); };

  const Look_and_feel& laf = look_and_feel;
  const int table_h = work_area.h - laf.button_area_height_;
  make_table(work_area.x, work_area.y, work_area.w, table_h);

  auto* buttons = add_widget<Button_group>(work_area.x, work_area.y + table_h, work_area.w, laf.button_area_height_);
  Place place;
  const int w = laf.width_25_;
  const int h = laf.widget_height_;
  Widget_factory::create<Button>(&place, w, h, "Vis kundek&onto", &show_account_call_);
  Widget_factory::create<Button>(&place, w, h, "Vis fak&turaer", &show_invoices_call_);
  Widget_factory::create<Button>(&place, w, h, "Vis &kunde", &show_call_);
  if (!read_only_) Widget_factory::create<Button>(&place, w, h, "Slet kunde (DEL)", delete_call_, FL_Delete);
  place.new_row();
  if (!read_only_) {
    Widget_factory::create<Button>(&place, w, h, "&Ny kunde", &add_call_);
    Widget_factory::create<Button>(&place, w, h, "&Redigér kunde", &edit_call_);
    Widget_factory::create<Button>(&place, w, h, "Tilføj poster fra &csv-fil", &add_from_file_call_);
  }
  all_fields_box_ = Widget_factory::create<FLButton<Fl_Check_Button>>(&place, w, h, "Vis &alle felter");
  all_fields_box_->value(compact_ ? 0 : 1);
  all_fields_box_->callback_ = switch_fields_call_;
  place.new_row();
  Widget_factory::create<Label>(&place, laf.width_70_, h,
                                "Yderligere funktioner: højreklik i tabellen eller brug menutasten.");
  buttons->end();
  wrap_rows_under(*buttons, *table_, work_area.x + work_area.w);
  end();
  resizable(table_);
  // Comes after the table is made resizable, so that the table takes up the difference in size.
  if (parent() != nullptr) size(parent()->w(), parent()->h());
  update(remembered_customer_);
}

// The body runs before the base class deletes the child widgets, so the table can still be asked
// for its selection. With several rows marked the first one is remembered.
Customers_panel::~Customers_panel() {
  const std::vector<Customer> selected = table_ != nullptr ? table_->get_result() : std::vector<Customer>{};
  remembered_customer_ = selected.empty() ? std::string{} : selected.front().internal_uuid;
}

void Customers_panel::print() { table_->print_with_dialogue(); }

// Used both for the first table and to replace it, since the number of columns is fixed when a
// table is built. The table points at customers_ rather than copying it.
void Customers_panel::make_table(int x, int y, int w, int h) {
  if (table_ != nullptr) remove_widget(this, &table_);
  Customer_table_parameters parameters;
  parameters.customers = &customers_;
  parameters.book = &book_;
  parameters.read_only = read_only_;
  parameters.all_fields = !compact_;
  parameters.show_customer = show_call_;
  parameters.edit_customer = edit_call_;
  parameters.delete_customers = delete_call_;
  parameters.show_invoices = show_invoices_call_;
  parameters.show_customer_account = show_account_call_;
  parameters.table_style = 2;
  Fl_Group* const saved_group = Fl_Group::current();
  // New widgets join the current group. When the fields are switched the constructor is long
  // finished and another group may be current, so this panel is made current for the moment and
  // the former one put back.
  Fl_Group::current(this);
  table_ = add_widget<Customer_table>(x, y, w, h, parameters);
  Fl_Group::current(saved_group);
  // Keeps the table as the first child, ahead of the buttons, when it is replaced as well; FLTK
  // draws and moves the focus in child order.
  insert(*table_, 0);
  resizable(table_);
  table_->double_click_action = show_call_;
  table_->print_headings = {"Kundeliste", book_.get_name()};
}

// An empty or unknown uuid puts the cursor on the first row and clears the remembered customer.
// The list is refilled before the table is, because the table reads its rows from it.
void Customers_panel::update(const std::string& uuid) {
  customers_ = book_.get_customers().all();
  sort_customers(customers_);
  std::int64_t row = 0;
  bool found = false;
  for (std::size_t i = 0; i < customers_.size(); ++i)
    if (customers_[i].internal_uuid == uuid) {
      row = static_cast<std::int64_t>(i);
      found = true;
      break;
    }
  table_->update(row);
  // The table takes the focus itself only when it has the row; this covers an empty list.
  table_->take_focus();
  // Written last, because uuid may be remembered_customer_ itself, as in the constructor, and must
  // stay intact through the search.
  remembered_customer_ = found ? uuid : std::string{};
}

void Customers_panel::add_customer() {
  // A read-only panel has no button or menu item that leads here; the same holds for editing,
  // deletion and import.
  check_precondition(!read_only_, "add_customer", "!read_only");
  Customer record;
  run_edit_customer_dialogue(book_, "Kolvaro - " + book_.get_name() + " - Ny kunde", record, false);
  if (record.internal_uuid.empty()) return;
  try {
    book_.add_customer(record);
  } catch (const std::exception& e) {
    show_error_with_product_title(std::string("Fejl ved tilføjelse af kunde:\n") + failure_text_for_user(e));
  }
  // Should the book not hold the customer after a failure, its uuid is not found and the cursor
  // goes to the first row.
  update(record.internal_uuid);
}

void Customers_panel::edit_customer() {
  check_precondition(!read_only_, "edit_customer", "!read_only");
  const std::vector<Customer> selected = table_->get_result();
  if (selected.empty()) return;
  Customer record = selected.front();
  run_edit_customer_dialogue(book_, "Kolvaro - " + book_.get_name() + " - Redigér kunde", record, false);
  // Without a uuid or a changed text the book is not written to, and the table keeps its cursor.
  // The texts are compared because the register's own equality looks at the uuid alone.
  if (record.internal_uuid.empty() || same_texts(record, selected.front())) return;
  check_invariant(record.internal_uuid == selected.front().internal_uuid, "edit_customer",
                  "customer.internal_uuid == selected.at(0).internal_uuid");
  try {
    book_.update_customer(record);
  } catch (const std::exception& e) {
    show_error_with_product_title(std::string("Fejl ved redigering af kunde:\n") + failure_text_for_user(e));
  }
  update(record.internal_uuid);
}

void Customers_panel::show_customer() {
  const std::vector<Customer> selected = table_->get_result();
  if (!selected.empty()) {
    Customer record = selected.front();
    run_edit_customer_dialogue(book_, "Kolvaro - " + book_.get_name() + " - Vis Kunde", record, true);
  }
  // Runs with nothing marked too, and moves the cursor to the first row.
  update({});
}

void Customers_panel::delete_customers() {
  check_precondition(!read_only_, "delete_customers", "!read_only");
  logging::log_debug() << "delete_customers() get_result()";
  const std::vector<Customer> selected = table_->get_result();
  if (selected.empty()) {
    logging::log_debug() << "delete_customers() empty selection";
    return;
  }
  logging::log_debug() << "delete_customers() nonempty selection, size " << selected.size();
  // A refusal leaves the book, the table and the marked rows as they were.
  if (!ask_before_discarding(deletion_question(selected), "Nej, fortryd (Esc)", "Sle&t")) return;
  try {
    book_.delete_customers(selected);
  } catch (const std::exception& e) {
    show_error_with_product_title(std::string("Fejl ved sletning af kunder:\n") + failure_text_for_user(e));
  }
  update({});
}

void Customers_panel::add_from_file() {
  check_precondition(!read_only_, "add_from_file", "!read_only");
  show_information_message("Tilføj kunder fra csv-fil", customer_import_format_text, 0);
  try {
    const std::filesystem::path path =
        choose_file_to_open("Vælg csv-fil med kundeinformation", "csv-fil\t*.csv", {});
    if (!path.empty()) {
      logging::log_debug() << "additional customers from " << path.string();
      // A reference to the book's own register, read while the wait indicator is up. The book is
      // changed only after the reading has returned its result.
      const Customers& existing = book_.get_customers();
      const Customer_import imported = run_behind_wait_indicator(
          "Kunder indlæses", [&path, &existing] { return read_customer_import(path, existing); });
      if (!imported.problems.empty())
        show_information_message("Visse poster i filen overspringes", imported.problems, 0);
      // An error in any line throws out of the reading, so this is reached only with a whole file
      // read. Of ten customers with two names already taken, eight are added and the message says
      // 8.
      book_.add_customers(imported.accepted);
      show_information_with_product_title(std::to_string(imported.accepted.size()) + " kunde(r) tilføjet", 0);
    }
  } catch (const std::exception& e) {
    show_exception_message("Fejl ved indlæsning af csv-fil", e);
  }
  update({});
}

void Customers_panel::show_invoices() {
  const std::vector<Customer> selected = table_->get_result();
  if (selected.empty()) return;
  // Captures the main window and a copy of the uuid, but neither this panel nor its table, so the
  // call can still run if the panel is gone by then.
  post_deferred_call([&main_window = main_window_, uuid = selected.front().internal_uuid] {
    main_window.show_invoices_customer(uuid);
  });
}

void Customers_panel::show_customer_account() {
  const std::vector<Customer> selected = table_->get_result();
  if (selected.empty()) return;
  post_deferred_call([&main_window = main_window_, uuid = selected.front().internal_uuid] {
    main_window.show_specific_customer_account_sheet(uuid);
  });
}

void Customers_panel::switch_fields() {
  const bool compact = all_fields_box_->value() == 0;
  if (compact != compact_) {
    compact_ = compact;
    // The position and size are passed by value, read from the old table before make_table removes
    // it.
    make_table(table_->x(), table_->y(), table_->w(), table_->h());
  }
  update({});
}

}  // namespace sarnik
