// The remote backup against the tests' backup service on 127.0.0.1 (TLS,
// verified certificate, the whole line protocol):
// - UploadArchive: one session sending a job whose book backup is 100 MB,
//   in bytes of the archive per second, with the growth of the process's
//   peak resident memory during the transfers (the archive is read and sent
//   block by block, so it stays near the block size, not the archive size).
// - UploadQueuedBooks/N: the upload thread started over N queued small books
//   until it has sent every job and recorded every copy in its book (done
//   folder included); the time per job should not grow with N.
// - UploadScan/books:N: the start-up scan over N small books that all need a
//   remote backup, with nothing queued before it: each is checked and packed
//   into its job in q. Its cost should grow with the books, not with their
//   square: "ms_per_book" should stay flat from 300 to 1,500 books. Every
//   round starts as the one before did (its jobs removed and what it wrote
//   flushed outside the time); "best_s" is the best of them.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_files.hpp"
#include "best_rounds.hpp"
#include "small_books.hpp"
#include "foundation/checksummed_file.hpp"
#include "foundation/simple_date_time.hpp"
#include "kolvaro_engine/book_owner.hpp"
#include "kolvaro_engine/metadata.hpp"
#include "kolvaro_engine/settings.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "remote_backup/tls_client.hpp"
#include "remote_backup/upload_jobs.hpp"
#include "remote_backup/upload_session.hpp"
#include "remote_backup/uploader.hpp"
#include "support/backup_service_scripts.hpp"
#include "support/tls_test_server.hpp"

namespace {

namespace fs = std::filesystem;
using namespace sarnik;
using namespace std::chrono_literals;

const std::string constant = "0123456789abcdefghijkl";

// A fresh data folder with `books` books, each with its master data and one
// voucher file of `voucher_bytes` random bytes.
struct Data {
  fs::path folder;
  std::unique_ptr<Kolvaro_user_files> files;

  Data(const std::string& name, int books, std::int64_t voucher_bytes) {
    folder = bench::scratch_folder() / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    files = std::make_unique<Kolvaro_user_files>(folder, "Kolvaro\n", "Kolvaro");
    std::mt19937_64 random(7);
    for (int b = 0; b < books; ++b) {
      Book_owner owner = files->create_book_folder("Regnskab " + std::to_string(b + 1));
      const Metadata metadata(owner.get_name(), Simple_date_time(2024, 1, 2, 9, 30, 0), Simple_date(2024, 1, 1),
                              Simple_date(2024, 12, 31), "1.0.22", false, false, false, Invoice_number{});
      write_metadata_file(metadata, owner.metadata_file_path());
      fs::create_directory(owner.get_folder() / "bilag");
      std::vector<std::uint64_t> words(static_cast<std::size_t>(voucher_bytes / 8));
      for (auto& word : words) word = random();
      std::ofstream out(owner.get_folder() / "bilag" / "1.pdf", std::ios::binary);
      out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 8));
      owner.mark_existing();
    }
  }
};

Uploader_parameters parameters_for(const std::string& port) {
  Uploader_parameters parameters;
  parameters.handshake_constant = constant;
  parameters.ca_file = testing::Test_certificate_authority::shared_ca_file();
  parameters.target_override = "127.0.0.1";
  parameters.port_override = port;
  return parameters;
}

testing::Upload_side_options counting_side() {
  testing::Upload_side_options options;
  options.handshake_constant = constant;
  options.keep_file = false;
  return options;
}

// A /proc/self/status value in kB.
std::int64_t status_kb(const std::string& key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(key + ":")) return std::stoll(line.substr(key.size() + 1));
  return -1;
}

void UploadArchive(benchmark::State& state) {
  constexpr std::int64_t voucher_bytes = 100'000'000;
  Data data("archive", 1, voucher_bytes);
  testing::Upload_side side(counting_side());
  testing::Tls_test_server server(testing::Test_certificate_authority::shared().issue({}), side.script());
  const Uploader_parameters parameters = parameters_for(server.port());
  const General_settings general_settings;
  Uploader uploader(*data.files, parameters, general_settings);
  uploader.create_work_folders();
  std::string job_name;
  {
    const Book_owner owner(*data.files, "Regnskab 1");
    job_name = owner.read_metadata().uuid2();
    uploader.add(owner, job_name);
  }
  const fs::path queued = data.folder / "up" / "q" / job_name;
  const fs::path done = data.folder / "up" / "d" / job_name;
  const auto archive_bytes = static_cast<std::int64_t>(fs::file_size(queued / "f"));
  const Tls_settings tls{parameters.ca_file, parameters.network_wait, parameters.close_wait};

  {
    // Peak memory is measured from here: the reset needs Linux 4.0 or later.
    std::ofstream("/proc/self/clear_refs") << "5";
  }
  const std::int64_t rss_before = status_kb("VmRSS");
  for (auto _ : state) {
    auto session = establish_session("127.0.0.1", server.port(), uploader.session_stop_test, tls);
    uploader.transfer(*session, queued);
    session.reset();
    state.PauseTiming();
    fs::rename(done, queued);
    uploader.uploaded_uuids.clear();
    state.ResumeTiming();
  }
  const std::int64_t peak = status_kb("VmHWM");
  const auto received = side.received();
  if (received.empty() || !received.back().completed ||
      received.back().file_size != static_cast<std::uint64_t>(archive_bytes))
    state.SkipWithError("the server did not take the whole archive");
  state.SetBytesProcessed(state.iterations() * archive_bytes);
  state.counters["archive_MB"] = static_cast<double>(archive_bytes) / 1e6;
  state.counters["peak_rss_growth_MB"] = static_cast<double>(peak - rss_before) / 1024.0;
}
BENCHMARK(UploadArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void UploadQueuedBooks(benchmark::State& state) {
  const int books = static_cast<int>(state.range(0));
  Data data("books" + std::to_string(books), books, 2000);
  testing::Upload_side side(counting_side());
  testing::Tls_test_server server(testing::Test_certificate_authority::shared().issue({}), side.script());
  const Uploader_parameters parameters = parameters_for(server.port());
  const General_settings general_settings;
  std::int64_t jobs = 0;
  double seconds = 0;
  for (auto _ : state) {
    purge_upload_data(*data.files);
    Uploader uploader(*data.files, parameters, general_settings);
    uploader.create_work_folders();
    uploader.add_books_requiring_upload();
    const auto start = std::chrono::steady_clock::now();
    uploader.start();
    uploader.conclude();
    while (!uploader.finished.load()) std::this_thread::sleep_for(1ms);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    uploader.stop();
    state.SetIterationTime(elapsed.count());
    seconds += elapsed.count();
    for (const auto& name : data.files->get_book_names())
      if (needs_upload(Book_owner(*data.files, name).read_metadata())) state.SkipWithError("a book was not recorded");
    if (!fs::is_empty(data.folder / "up" / "q") || !fs::is_empty(data.folder / "up" / "d"))
      state.SkipWithError("jobs left over");
    jobs += books;
  }
  if (jobs > 0) state.counters["per_job_ms"] = seconds * 1000.0 / static_cast<double>(jobs);
}
BENCHMARK(UploadQueuedBooks)->Arg(100)->Arg(1000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// A data folder of `count` small books, made once for every run of the
// benchmark.
Kolvaro_user_files& scan_books(int count) {
  static std::map<int, std::unique_ptr<Kolvaro_user_files>> made;
  auto& files = made[count];
  if (files) return *files;
  const fs::path folder = bench::scratch_folder() / ("scan" + std::to_string(count));
  fs::create_directories(folder);
  files = std::make_unique<Kolvaro_user_files>(folder, "Kolvaro\n", "Kolvaro");
  bench::make_small_books(*files, count, [](int b) { return "Klient " + std::to_string(b + 1) + " regnskab"; });
  return *files;
}

void UploadScan(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Kolvaro_user_files& files = scan_books(count);
  const fs::path q = files.get_upload_folder() / "q";
  const Uploader_parameters parameters;  // no server: the scan sends nothing
  const General_settings general_settings;
  bench::Rounds rounds(state);
  for (auto _ : state) {
    Uploader uploader(files, parameters, general_settings);
    uploader.create_work_folders();
    for (const auto& entry : fs::directory_iterator(q)) fs::remove_all(entry.path());
    ::sync();
    rounds.time([&] { uploader.add_books_requiring_upload(); });
    const auto queued = std::distance(fs::directory_iterator(q), fs::directory_iterator());
    if (queued != count || !uploader.take_problems().empty()) {
      state.SkipWithError("not every book was queued");
      break;
    }
  }
  rounds.report(count);
}
BENCHMARK(UploadScan)
    ->ArgName("books")
    ->Arg(300)
    ->Arg(1500)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
