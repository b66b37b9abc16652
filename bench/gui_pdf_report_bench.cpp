// A 10,000-line report written to a PDF file: the lines laid out into pages
// under headings by the page formatter, cut into lines by the printer stream
// and written by the PDF driver, ending with the file put in place the safe
// way. Lines of 132 characters in landscape (the table printouts) and of 80
// in portrait (notes).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_files.hpp"
#include "foundation/money.hpp"
#include "kolvaro_gui/toolkit/page_formatter.hpp"
#include "kolvaro_gui/toolkit/pdf_driver.hpp"

namespace {

constexpr int report_lines = 10000;

// Journal-like lines: voucher, date, account, text with Danish letters,
// amount and balance.
const std::vector<std::string>& lines(int width) {
  static std::vector<std::string> made[2];
  auto& result = made[width == 132 ? 0 : 1];
  if (!result.empty()) return result;
  for (int i = 0; i < report_lines; ++i) {
    std::string line = std::to_string(100000 + i) + "  2024-" + std::to_string(10 + i % 3) + "-" +
                       std::to_string(10 + i % 19) + "  " + std::to_string(1000 + i % 900) +
                       "  Køb af blåbær, æbler og ørred hos Søren Å. (€)  " +
                       sarnik::Money::from_hundredths(i * 12345 % 99999999).to_string(true) + "  " +
                       sarnik::Money::from_hundredths(i * 98765).to_string(true);
    line.resize(static_cast<std::size_t>(width), ' ');
    result.push_back(std::move(line));
  }
  return result;
}

void BM_report_to_pdf(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const bool portrait = width == 80;
  const auto& text = lines(width);
  const auto path = sarnik::bench::scratch_folder() / "rapport.pdf";
  for (auto _ : state) {
    auto printer = sarnik::make_pdf_printer(path, width, portrait);
    {
      sarnik::Page_formatter report(*printer);
      report.add_heading("Posteringsjournal for Æblegården ApS");
      report.add_heading("Regnskabsår 2024");
      report.add_heading("Bilag   Dato        Konto  Tekst");
      for (const auto& line : text) report << line << '\n';
    }
    printer->finish();
  }
  state.SetItemsProcessed(state.iterations() * report_lines);
}
BENCHMARK(BM_report_to_pdf)->Arg(132)->Arg(80)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
