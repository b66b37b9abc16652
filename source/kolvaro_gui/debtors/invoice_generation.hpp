#pragma once
// Making an invoice PDF from the user interface: every failure is reported to
// the user instead of thrown.
#include <filesystem>
#include <functional>

#include "kolvaro_gui/debtors/invoice_document.hpp"

namespace sarnik {

// The title of the message that reports a failed document.
inline constexpr const char* invoice_generation_failure_title = "generering af faktura mislykkedes";

// Runs `make_document` and returns the path it gives. Any std::exception it
// throws (a check of the invoice, a missing template, the paging error, a
// file that cannot be written) is logged at error level as "Failed to
// generate invoice: <text>" and shown in an error message titled
// "generering af faktura mislykkedes" that waits for the user; the result is
// then an empty path. Contract failures stay fatal. The new-invoice dialogue
// runs its own checks and write_invoice_document inside this guard.
std::filesystem::path run_invoice_generation(const std::function<std::filesystem::path()>& make_document);

// The invoice or credit note (a draft when `draft`) written into a new folder
// inside the program's temporary folder, under run_invoice_generation: the
// PDF's path, or an empty path after the failure was shown. Precondition
// (fatal): the program's temporary folder exists.
std::filesystem::path generate_invoice(const Invoice_document_data& data, bool draft);

}  // namespace sarnik
