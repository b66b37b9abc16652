// Reading and writing the two biggest registers of a book: kunder.csv (up to
// 50,000 customers) and kontoplan.csv (up to 5,000 accounts). Each runs at
// several sizes so the fitted complexity shows how the cost grows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "kolvaro_engine/customers.hpp"
#include "kolvaro_engine/layout_file.hpp"

namespace {

using namespace sarnik;

// A third of the names carry Danish letters, so case mapping takes its slow
// path for them.
Customers make_customers(int count) {
  Customers customers;
  for (int i = 0; i < count; ++i) {
    Customer c;
    char uuid[48];
    // The odd multiplier, taken modulo 2^32, gives each i its own first group in scattered order:
    // 1 gives 9e3779b1 and 2 gives 3c6ef362, which sorts before it. The text is 36 characters, so
    // it fits the buffer.
    std::snprintf(uuid, sizeof uuid, "%08x-1b4e-4fa1-883f-%012d",
                  static_cast<unsigned>(i) * 2654435761u, i);
    c.internal_uuid = uuid;
    c.shortcut = "k" + std::to_string(i);
    c.name = (i % 3 == 0 ? "Østergård & Søn " : "Hansen Handel ") + std::to_string(i);
    c.email = "kunde" + std::to_string(i) + "@eksempel.dk";
    c.phone = "+45 12 34 56 78";
    c.address1 = "Vestergade " + std::to_string(i % 200);
    c.address2 = "8000 Aarhus C";
    c.cvr = std::to_string(10000000 + i);
    customers.add_or_update(c, false);
  }
  return customers;
}

// Accounts are numbered 1000, 1010, 1020 and so on. The first half alternates income and expense,
// the second liability and asset, and each fiftieth is a sum account instead: i = 49 gives number
// 1490, summing from 1000. With 40 accounts there is no sum at all.
Layout make_layout(int count) {
  Layout layout;
  for (int i = 0; i < count; ++i) {
    const int number = 1000 + i * 10;
    const bool sum = i % 50 == 49;
    Account_type type = i < count / 2 ? (i % 2 ? Account_type::expense : Account_type::income)
                                      : (i % 2 ? Account_type::asset : Account_type::liability);
    if (sum) type = Account_type::sum_check;
    std::vector<std::string> shortcuts;
    // The index in each shortcut keeps them unique across the chart; sum accounts get none.
    if (!sum) shortcuts = {"g" + std::to_string(i), "h" + std::to_string(i)};
    layout.add_account(Account_description(
        Account_number{number}, "Konto nr. " + std::to_string(number) + (i % 4 ? "" : " æøå"), type,
        shortcuts, "", sum ? Account_number{1000} : Account_number{}, i % 7 == 0 && !sum,
        ERST_account_number{}));
  }
  return layout;
}

// Counts the bytes written and keeps none, as a file stream's buffer does:
// the writers are measured, not the growth of a string.
class Counting_sink : public std::streambuf {
 public:
  // Runs on over all iterations, so the write benchmarks report it as it is, without multiplying
  // by the iteration count.
  std::int64_t bytes = 0;

 protected:
  // No put area is ever set, so characters written one at a time land here. The result must differ
  // from eof, or the stream would take the write as failed.
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) ++bytes;
    return traits_type::not_eof(c);
  }
  // Returning n says the whole block was taken; a smaller count would set the stream's badbit.
  std::streamsize xsputn(const char*, std::streamsize n) override {
    bytes += n;
    return n;
  }
};

// Made by the program's own writer, so the read benchmark gets the format that write_customers
// produces.
std::string customers_file(int count) {
  std::ostringstream out;
  write_customers(out, make_customers(count));
  return out.str();
}

std::string layout_file(int count) {
  std::ostringstream out;
  write_layout(out, make_layout(count));
  return out.str();
}

void BM_read_customers(benchmark::State& state) {
  const std::string file = customers_file(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A new stream each time, as the last one has been read to its end; the copy of the text it
    // makes is part of the measured time.
    std::istringstream in(file);
    Customers customers = read_customers(in);
    benchmark::DoNotOptimize(customers);
  }
  // The size that Complexity() fits the times against.
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

void BM_write_customers(benchmark::State& state) {
  const Customers customers = make_customers(static_cast<int>(state.range(0)));
  Counting_sink sink;
  std::ostream out(&sink);
  for (auto _ : state) write_customers(out, customers);
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(sink.bytes);
}

void BM_read_layout(benchmark::State& state) {
  const std::string file = layout_file(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::istringstream in(file);
    Layout layout = read_layout(in);
    benchmark::DoNotOptimize(layout);
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

void BM_write_layout(benchmark::State& state) {
  const Layout layout = make_layout(static_cast<int>(state.range(0)));
  Counting_sink sink;
  std::ostream out(&sink);
  for (auto _ : state) write_layout(out, layout);
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(sink.bytes);
}

// The sizes are the two ends and the powers of 5 between them: 400, 625, 3125, 15625 and 50000.
BENCHMARK(BM_read_customers)->RangeMultiplier(5)->Range(400, 50000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_write_customers)->RangeMultiplier(5)->Range(400, 50000)->Unit(benchmark::kMillisecond)->Complexity();
// Here the sizes are 40, 125, 625, 3125 and 5000.
BENCHMARK(BM_read_layout)->RangeMultiplier(5)->Range(40, 5000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_write_layout)->RangeMultiplier(5)->Range(40, 5000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
