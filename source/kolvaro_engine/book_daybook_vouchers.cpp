// Edits of the voucher files attached to daybook lines. The voucher list
// writes its own file; the book's master data record each change as a new
// saved state. A move or rename saves the state first, so a refused or failed
// state leaves the list untouched; a removal deletes first, since a deleted
// file cannot be taken back.
#include <filesystem>

#include "foundation/contract.hpp"
#include "foundation/logging.hpp"
#include "kolvaro_engine/book.hpp"

namespace sarnik {

Daybook_voucher_record Book::change_daybook_voucher_transaction_number(const Daybook_voucher_record& record,
                                                                       const Transaction_or_invoice_number& key) {
  check_precondition(is_valid(), "change_daybook_voucher_transaction_number", "is_valid()");
  check_not_read_only();
  save_metadata_and_update_lineage();
  return daybook_vouchers.change_transaction_number(record, key);
}

Daybook_voucher_record Book::change_daybook_voucher_original_filename(const Daybook_voucher_record& record,
                                                                      const std::filesystem::path& new_name) {
  check_precondition(is_valid(), "change_daybook_voucher_original_filename", "is_valid()");
  check_not_read_only();
  save_metadata_and_update_lineage();
  return daybook_vouchers.change_original_filename(record, new_name);
}

void Book::remove_daybook_voucher(const Daybook_voucher_record& listed) {
  check_precondition(is_valid(), "remove_daybook_voucher", "is_valid()");
  check_not_read_only();
  // A copy: the caller's record may be the list's own, which the removal frees.
  const Daybook_voucher_record record = listed;
  try {
    daybook_vouchers.remove(record);
  } catch (...) {
    // Unlisted but not deleted: the list changed all the same (the file goes
    // at the next load), so the change is still recorded. The user is told
    // why the file was not deleted; should the recording fail too, that is
    // logged beside it.
    if (!daybook_vouchers.voucher_list().contains(record)) {
      try {
        save_metadata_and_update_lineage();
      } catch (const std::exception& e) {
        logging::log_error() << "remove_daybook_voucher: the removal could not be recorded either: " << e.what();
      }
    }
    throw;
  }
  save_metadata_and_update_lineage();
}

}  // namespace sarnik
