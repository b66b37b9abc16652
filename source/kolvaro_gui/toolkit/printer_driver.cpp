/*
 * A null back end: it reports itself open with 80 characters by 30 lines and drops its output, so
 * derived drivers override just what they need.
 */
#include "kolvaro_gui/toolkit/printer_driver.hpp"

namespace sarnik {

Printer_driver::~Printer_driver() = default;
bool Printer_driver::is_open() { return true; }
void Printer_driver::close() {}
void Printer_driver::line_out(int, std::string_view) {}
int Printer_driver::characters_per_line() { return 80; }
int Printer_driver::lines_per_page() { return 30; }
void Printer_driver::begin_doc() {}
void Printer_driver::begin_page() {}
void Printer_driver::end_page() {}
void Printer_driver::end_doc() {}

}  // namespace sarnik
