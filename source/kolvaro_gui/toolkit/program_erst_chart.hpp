#pragma once
// The one program-wide copy of the business authority's standard chart
// (ERST_kontoplan.csv of the installation). It is empty until the main window
// loads it, before any view is shown; the ERST chooser, the ERST-number field
// and the ERST report read it. It lives until the program ends.
// User-interface thread only.
#include <filesystem>

#include "kolvaro_engine/erst_chart.hpp"

namespace sarnik {

extern ERST_chart program_erst_chart;

// Replaces program_erst_chart by the chart read from the file; throws the
// reader's error ("Fejl ved læsning af fil med ERST kontoplan, ...") and
// then leaves the chart as it was.
void load_program_erst_chart(const std::filesystem::path& erst_chart_file);

}  // namespace sarnik
