// A start of the program up to its main window shown: the whole set-up, the
// self-test, an empty data folder and the window drawn. Each run is a fresh
// child process, as a user's start is (goal: at most 1 s). The child reports
// the moment the window stood drawn and then closes it.
#include <benchmark/benchmark.h>

#include <FL/Fl.H>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "kolvaro_gui/main_window/kolvaro_main.hpp"
#include "kolvaro_gui/main_window/main_window.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;

int report_fd = -1;

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Every 5 ms: once the main window is shown, it is drawn, the time goes to
// the parent and the window closes.
void when_drawn(void*) {
  Fl::repeat_timeout(0.005, when_drawn);
  auto* window = dynamic_cast<Kolvaro_main_window*>(Fl::first_window());
  if (window == nullptr || !window->shown() || report_fd < 0) return;
  Fl::flush();
  const double t = now_seconds();
  (void)!::write(report_fd, &t, sizeof t);
  ::close(report_fd);
  report_fd = -1;
  window->do_callback();
}

void BM_start_to_main_window(benchmark::State& state) {
  char pattern[] = "/tmp/kolvaro-startup-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    state.SkipWithError("mkdtemp");
    return;
  }
  const fs::path scratch = pattern;
  for (auto _ : state) {
    fs::remove_all(scratch / "data");
    fs::create_directories(scratch / "data");
    int report[2];
    if (::pipe(report) != 0) {
      state.SkipWithError("pipe");
      break;
    }
    const double start = now_seconds();
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(report[0]);
      report_fd = report[1];
      ::setenv("APPDATA", (scratch / "data").c_str(), 1);
      ::setenv("TZ", "Europe/Copenhagen", 1);
      ::tzset();
      Fl::add_timeout(0.005, when_drawn);
      std::string program = std::string(KOLVARO_INSTALLATION_DIR) + "/kolvaro";
      char* argv[] = {program.data(), nullptr};
      ::_exit(kolvaro_main(1, argv, program));
    }
    ::close(report[1]);
    double drawn = 0;
    const bool reported = ::read(report[0], &drawn, sizeof drawn) == static_cast<ssize_t>(sizeof drawn);
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!reported || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the start failed");
      break;
    }
    state.SetIterationTime(drawn - start);
  }
  fs::remove_all(scratch);
}
BENCHMARK(BM_start_to_main_window)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace sarnik

BENCHMARK_MAIN();
