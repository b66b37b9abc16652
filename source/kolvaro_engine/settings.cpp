/*
 * Fills in the fixed defaults; each file filter's pattern repeats its extension, so the two must
 * change together.
 */
#include "kolvaro_engine/settings.hpp"

namespace sarnik {

General_settings::General_settings()
    : backup_extension(".kolbak"),
      backup_file_filter("Kolvaro sikkerhedskopi\t*.kolbak"),
      system_backup_extension(".kolsysbak"),
      system_backup_file_filter("Kolvaro systemsikkerhedskopi\t*.kolsysbak"),
      old_voucher_days(60) {}

}  // namespace sarnik
