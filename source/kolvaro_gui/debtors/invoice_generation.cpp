/*
 * Runs the making of an invoice PDF under a guard that turns a std::exception into a log entry, a
 * message to the user and an empty path.
 */
#include "kolvaro_gui/debtors/invoice_generation.hpp"

#include <exception>

#include "foundation/logging.hpp"
#include "kolvaro_engine/temporary_directory.hpp"
#include "kolvaro_gui/toolkit/choice_dialogue.hpp"

namespace sarnik {

std::filesystem::path run_invoice_generation(const std::function<std::filesystem::path()>& make_document) {
  logging::log_debug() << "enter generate_invoice";
  try {
    return make_document();
  } catch (const std::exception& e) {
    logging::log_error() << "Failed to generate invoice: " << e.what();
    show_exception_message(invoice_generation_failure_title, e);
    return {};
  }
}

std::filesystem::path generate_invoice(const Invoice_document_data& data, bool draft) {
  // The temporary folder is asked for inside the lambda, so an exception from that call is
  // reported too.
  return run_invoice_generation([&] { return write_invoice_document(data, draft, temporary_directory()); });
}

}  // namespace sarnik
