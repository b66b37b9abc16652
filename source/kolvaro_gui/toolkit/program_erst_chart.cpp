/*
 * Holds the shared chart; reading finishes before the assignment, so a failed read keeps the old
 * one.
 */
#include "kolvaro_gui/toolkit/program_erst_chart.hpp"

namespace sarnik {

ERST_chart program_erst_chart;

void load_program_erst_chart(const std::filesystem::path& erst_chart_file) {
  program_erst_chart = read_erst_chart_file(erst_chart_file);
}

}  // namespace sarnik
