/*
 * Orders two journal entries by date, the sequence number deciding within one date.
 */
#include "kolvaro_engine/journal_entry.hpp"

namespace sarnik {

bool entry_date_order(const Journal_entry& a, const Journal_entry& b) {
  if (a.date != b.date) return a.date < b.date;
  return a.sequence_number < b.sequence_number;
}

}  // namespace sarnik
