#pragma once
// The read-only table of the journal view: one row per journal entry, in the
// order its owner hands it. Columns, left to right:
//
//   bilagsnr  dato  tekst  konto  kontonavn  [beløb | til (debet)  fra (kredit)]  filer  post  bogført  bruger
//
// "beløb" (signed) or the two side columns are chosen when the table is
// made and stay. "filer" counts the voucher's posted files ("--" for a
// voucher without any). "bogført" is the posting's time in Danish local time
// and "bruger" the user who posted (on screen only), read from the stored
// stamp. The cursor cell's posting is kept in the context.
// User-interface thread only.
#include <cstdint>
#include <vector>

#include "kolvaro_engine/journal.hpp"
#include "kolvaro_engine/layout.hpp"
#include "kolvaro_engine/vouchers.hpp"
#include "kolvaro_gui/accounts/journal_order.hpp"
#include "kolvaro_gui/toolkit/expanding_input_table.hpp"
#include "kolvaro_gui/toolkit/std_function_callbacks.hpp"

namespace sarnik {

struct Journal_table_actions {
  Callback show_voucher_files;  // "&Bilagsfiler"
  Callback show_account;        // "Vis &konto"
  Callback show_invoice;        // "Vis f&aktura"
};

class Journal_table : public General_display_table {
 public:
  // Columns for context.signed_amounts as it is now. The chart, the voucher
  // files and the context must outlive the table.
  Journal_table(int x, int y, int w, int h, const Layout& layout, const Vouchers& vouchers,
                Journal_panel_context& context, Journal_table_actions actions);

  // Empties the table and fills it with the journal's entries at `order`, a
  // permutation of the journal's positions as journal_order gives it (null:
  // every entry as posted). The cursor goes to the first row of the
  // context's position_voucher when that is valid (which is then cleared),
  // else to the row of position_sequence_number, else to the first row; in
  // the first column.
  void set_postings(const Journal& journal, const std::vector<std::uint32_t>* order);

  // "&Bilagsfiler"; "Vis f&aktura" when the cursor row's konto or bilagsnr
  // names an invoice; "Vis &konto" unless konto names one; a divider;
  // "Kopiér", "Kopiér alt".
  std::vector<Fl_Menu_Item> context_menu_items(const Table_position& position,
                                               const Table_selection& selection) override;
  // Keeps the posting of the cursor cell's row in the context.
  void cursor_moved(std::int64_t row, std::int64_t column) override;

  bool signed_amounts() const { return amount_column != -1; }

  std::int64_t voucher_column = 0;
  std::int64_t date_column = 1;
  std::int64_t text_column = 2;
  std::int64_t account_column = 3;
  std::int64_t account_name_column = 4;
  std::int64_t amount_column = -1;
  std::int64_t debit_column = -1;
  std::int64_t credit_column = -1;
  std::int64_t files_column = -1;
  std::int64_t sequence_number_column = -1;
  std::int64_t posted_column = -1;
  std::int64_t user_column = -1;

 private:
  const Layout& layout_;
  const Vouchers& vouchers_;
  Journal_panel_context& context_;
  Journal_table_actions actions_;
};

}  // namespace sarnik
