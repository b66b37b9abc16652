// Reading and showing amounts and dates: opening a book reads one of each on
// every journal line, up to a million lines. Goal: at least 5 million amounts
// and 5 million ISO dates a second on one core.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "foundation/money.hpp"
#include "foundation/simple_date.hpp"
#include "foundation/simple_date_time.hpp"

namespace {

using namespace sarnik;

const char* const amounts[] = {"-1.234.567,89", "1234.56", "12,345,678.90"};
const char* const dates[] = {"2024-03-05", "5/3-24", "7. juni 2019"};

void parse_amount(benchmark::State& state) {
  const std::string text = amounts[state.range(0)];
  state.SetLabel(text);
  for (auto _ : state) {
    Money m{text};
    benchmark::DoNotOptimize(m);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(parse_amount)->DenseRange(0, 2);

void format_amount(benchmark::State& state) {
  const Money m{amounts[state.range(0)]};
  state.SetLabel(m.to_string());
  for (auto _ : state) {
    std::string s = m.to_string(true);
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(format_amount)->DenseRange(0, 2);

void parse_date(benchmark::State& state) {
  const std::string text = dates[state.range(0)];
  state.SetLabel(text);
  for (auto _ : state) {
    Simple_date d{text};
    benchmark::DoNotOptimize(d);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(parse_date)->DenseRange(0, 2);

void format_date(benchmark::State& state) {
  const Simple_date d{"2024-03-05"};
  for (auto _ : state) {
    std::string s = d.to_string();
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(format_date);

void parse_date_time(benchmark::State& state) {
  const std::string text = "2019-12-24T08:18:02";
  for (auto _ : state) {
    Simple_date_time t{text};
    benchmark::DoNotOptimize(t);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(parse_date_time);

// A journal-sized batch: a million lines of one amount and one ISO date each.
void journal_lines(benchmark::State& state) {
  std::vector<std::string> amount_texts, date_texts;
  for (int i = 0; i < 1'000'000; ++i) {
    amount_texts.push_back(Money::from_hundredths((i * 7919LL) % 100000000 - 50000000).to_string());
    Simple_date d(2024, 1, 1);
    d.add_days(i % 366);
    date_texts.push_back(d.to_string());
  }
  for (auto _ : state) {
    Money sum{0.};
    Simple_date latest;
    for (std::size_t i = 0; i < amount_texts.size(); ++i) {
      sum += Money{amount_texts[i]};
      latest = std::max(latest, Simple_date{date_texts[i]});
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(latest);
  }
  state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(journal_lines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
