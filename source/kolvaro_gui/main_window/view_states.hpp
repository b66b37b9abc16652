#pragma once
// What each view keeps between visits while one book is open, so that a view
// shown again starts where the user left it. The main window holds one
// View_states, hands each view its record when the view is built, and sets
// the whole of it back to these initial values when the book is dropped.
// A screen step adds its view's record here, with its initial value.
#include <cstdint>
#include <string>

#include "kolvaro_engine/bounded_int.hpp"
#include "kolvaro_gui/accounts/account_sheet.hpp"
#include "kolvaro_gui/accounts/balance.hpp"
#include "kolvaro_gui/accounts/journal_order.hpp"
#include "kolvaro_gui/daybook/daybook_panel_context.hpp"
#include "kolvaro_gui/daybook/vouchers_panel.hpp"
#include "kolvaro_gui/debtors/invoice_list_order.hpp"

namespace sarnik {

struct View_states {
  Daybook_panel_context daybook;                 // cursor cell and bank/cash proposal of the daybook
  Account_number layout_position;                // the chart's cursor account; invalid at start
  std::string customers_position;                // uuid of the customer under the cursor
  std::string customer_account_sheet_customer;   // uuid of the customer whose sheet is shown
  std::string products_position;                 // identifying text of the product under the cursor
  std::int64_t journaled_daybook_entries_row = 0;  // cursor row of the posted daybook lines
  Invoices_panel_context invoices;                // priority order, no invoice, settled hidden
  Account_sheet_panel_context account_sheet;
  Journal_panel_context journal;
  Balance_panel_context balance;
  Vouchers_panel_context vouchers;                 // the posted voucher files' view
};

}  // namespace sarnik
