// sanitize plus UTF-8 validation over 100 MB of mixed Danish text: every text
// typed by a user or read from a file passes through both.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/utf_convert.hpp"

namespace {

using namespace sarnik::utf_convert;

constexpr std::size_t text_size = 100u * 1024 * 1024;

// Lines like those of a book's files and a user's typing: Danish words with
// æ, ø and å, amounts, dates, blanks around fields, a tab now and then, CR LF.
const std::string& danish_text() {
  static const std::string text = [] {
    const std::vector<std::string> words{
        "Kassekladde", "bilag", "Æblegården", "ørebøf", "kontorartikler", "Købmand", "Hansen & Søn",
        "moms", "indgående", "udgående", "25%", "1.234,56", "-789,00", "2024-03-05", "Årsregnskab",
        "Bank", "Salg af varer", "Løn", "Husleje", "Tøj", "Ærø", "Åbningsbalance", "ændret", "grøn",
        "faktura", "kreditnota", "kunde", "Ølstykke", "Blåvand", "€ 12,50", "\"citat\""};
    std::mt19937 random(20240305);
    std::string out;
    out.reserve(text_size + 256);
    while (out.size() < text_size) {
      const int fields = 3 + static_cast<int>(random() % 8);
      if (random() % 4 == 0) out += "  ";
      for (int i = 0; i < fields; ++i) {
        if (i > 0) out += random() % 16 == 0 ? "\t" : " ";
        out += words[random() % words.size()];
      }
      out += random() % 3 == 0 ? " \r\n" : "\n";
    }
    return out;
  }();
  return text;
}

std::vector<std::string_view> lines_of(const std::string& text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.emplace_back(text.data() + start, end - start);
    start = end + 1;
  }
  return lines;
}

// As the readers use it: one line or field at a time.
void BM_validate_and_sanitize_lines(benchmark::State& state) {
  const std::string& text = danish_text();
  const std::vector<std::string_view> lines = lines_of(text);
  for (auto _ : state) {
    std::size_t kept = 0;
    for (const std::string_view line : lines) {
      if (!is_valid_utf8(line)) state.SkipWithError("invalid line");
      kept += sanitize(line, 4096).size();
    }
    benchmark::DoNotOptimize(kept);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_validate_and_sanitize_lines)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole text as one value, without a limit.
void BM_validate_and_sanitize_whole(benchmark::State& state) {
  const std::string& text = danish_text();
  benchmark::DoNotOptimize(sanitize(text, no_limit).size());  // the heap grows once, before timing
  for (auto _ : state) {
    if (!is_valid_utf8(text)) state.SkipWithError("invalid text");
    std::string clean = sanitize(text, no_limit);
    benchmark::DoNotOptimize(clean.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_validate_and_sanitize_whole)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole text cut to a limit: the counting path of sanitize.
void BM_validate_and_sanitize_whole_with_limit(benchmark::State& state) {
  const std::string& text = danish_text();
  benchmark::DoNotOptimize(sanitize(text, no_limit).size());
  for (auto _ : state) {
    if (!is_valid_utf8(text)) state.SkipWithError("invalid text");
    std::string clean = sanitize(text, static_cast<int>(text.size() - 1000));
    benchmark::DoNotOptimize(clean.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_validate_and_sanitize_whole_with_limit)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Keep freed 100 MB blocks in the heap: otherwise every iteration maps fresh
  // pages, and the figure shows the kernel's page faults, not the text work.
  ::mallopt(M_MMAP_THRESHOLD, 1 << 30);
  ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
