#pragma once
// A user's data folder with books, an uploader over it with short waits, and
// the upload side of the backup service on 127.0.0.1, for the tests of
// queueing, transfers and the upload thread.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/simple_date_time.hpp"
#include "kolvaro_engine/backup_fixture.hpp"
#include "kolvaro_engine/book.hpp"
#include "kolvaro_engine/book_owner.hpp"
#include "kolvaro_engine/metadata.hpp"
#include "kolvaro_engine/settings.hpp"
#include "remote_backup/tls_client.hpp"
#include "remote_backup/upload_jobs.hpp"
#include "remote_backup/uploader.hpp"
#include "support/backup_service_scripts.hpp"
#include "support/captured_log.hpp"
#include "support/tls_test_server.hpp"

namespace sarnik::test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline const std::string handshake_constant = "0123456789abcdefghijkl";  // 22 bytes

inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Waits up to `limit` for `condition`, looking every 10 ms.
inline bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s) {
  const auto end = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

inline std::vector<std::string> texts_of(const std::vector<testing::Log_line>& lines) {
  std::vector<std::string> texts;
  for (const auto& line : lines) texts.push_back(line.text);
  return texts;
}

inline bool has_line(const std::vector<testing::Log_line>& lines, const std::string& text) {
  for (const auto& line : lines)
    if (line.text == text) return true;
  return false;
}

inline int count_starting(const std::vector<std::string>& texts, const std::string& start) {
  int n = 0;
  for (const auto& text : texts) n += text.starts_with(start) ? 1 : 0;
  return n;
}

// An upload server with the shared test CA's certificate (serial 0A1B).
struct Upload_server {
  explicit Upload_server(testing::Upload_side_options options = {}) : side(with_constant(std::move(options))) {}
  static testing::Upload_side_options with_constant(testing::Upload_side_options options) {
    options.handshake_constant = handshake_constant;
    return options;
  }
  testing::Upload_side side;
  testing::Tls_test_server server{testing::Test_certificate_authority::shared().issue({}), side.script()};
};

class Upload_test : public ::testing::Test {
 protected:
  Upload_test() {
    parameters.handshake_constant = handshake_constant;
    parameters.ca_file = testing::Test_certificate_authority::shared_ca_file();
    parameters.network_wait = 2s;
    parameters.close_wait = 500ms;
    parameters.lookup_attempts = 1;
    parameters.authority_wait = 100ms;
    parameters.address_retry_wait = 200ms;
    parameters.failure_wait = 200ms;
  }

  // The uploader sends to `port` on 127.0.0.1 (no lookup).
  void serve_on(const std::string& port) {
    parameters.target_override = "127.0.0.1";
    parameters.port_override = port;
  }

  std::unique_ptr<Uploader> make_uploader() {
    return std::make_unique<Uploader>(data.files, parameters, general_settings);
  }

  fs::path up() const { return data.data / "up"; }
  fs::path work(const std::string& folder) const { return up() / folder; }

  // The names in a work folder.
  std::set<std::string> names_in(const std::string& folder) const {
    std::set<std::string> names;
    if (!fs::exists(work(folder))) return names;
    for (const auto& entry : fs::directory_iterator(work(folder))) names.insert(entry.path().filename().string());
    return names;
  }

  Metadata book_metadata(const std::string& name) const { return Metadata::read(metadata_file_path(data.folder_of(name))); }

  // Whether the book already records an upload of its present state, for
  // polling while the upload thread runs. The thread writes the master data
  // under the book's lock, replacing the sidecar and the file one after the
  // other; a look without the lock can fall between the two and fail the
  // consistency check, which here counts as "not yet". Taking the lock
  // instead would make the thread put its record off as for a book in use.
  // Read the book again once the thread has ended: a damaged file then shows
  // as the error it is.
  bool upload_recorded_so_far(const std::string& name) const {
    try {
      return !needs_upload(book_metadata(name));
    } catch (const std::runtime_error&) {
      return false;
    }
  }

  // Queues the book as the main window does when it leaves it.
  std::string queue(Uploader& uploader, const std::string& name) {
    const Book_owner owner(data.files, name);
    const std::string job = owner.read_metadata().uuid2();
    uploader.add(owner, job);
    return job;
  }

  // A book as the program creates it, with the chart and nothing else, that
  // opens whole: the uploader packs only such books.
  void add_openable_book(const std::string& name, const Layout& chart = Layout{}) {
    Book::create_new_book(data.files, general_settings, temporary_settings, name, Simple_date(2024, 1, 1),
                          Simple_date(2024, 12, 31), chart, Vat_codes{}, {}, Customers{}, {}, Invoices{},
                          Debtor_accounting_data{}, {});
  }

  // Records a remote copy of the book's present state in its master data,
  // with further keys, as a finished upload does.
  void mark_copied(const std::string& name, const std::map<std::string, std::string>& more = {}) {
    const Book_owner owner(data.files, name);
    Metadata metadata = owner.read_metadata();
    metadata.set("Fjernkopieret", "2024-03-05T14:07:09");
    metadata.set("uuid3", metadata.uuid2());
    metadata.set("filnavn", "20240305T140709 - " + name + ".kolbak");
    metadata.set("fjernkopiversion", "2");
    for (const auto& [key, value] : more) metadata.set(key, value);
    save_metadata_file(metadata, owner.metadata_file_path());
  }

  // Gives the book a new saved state, as a change in the program does.
  void change_book(const std::string& name, const std::string& updated) {
    const Book_owner owner(data.files, name);
    write_metadata_file(owner.read_metadata(), owner.metadata_file_path(), Simple_date_time(updated));
  }

  // A job of `metadata` (given a file name) with the given "l" and "f",
  // made by hand in a work folder.
  fs::path make_job(const std::string& folder, Metadata metadata, const std::string& f, const std::string& l = "l") {
    metadata.set("filnavn", "20240305T140709 - " + metadata.value("Regnskabsnavn") + ".kolbak");
    const fs::path job = work(folder) / metadata.uuid2();
    fs::create_directories(job);
    write_job_metadata(metadata, job / "m");
    testing::write_bytes(job / "l", l);
    testing::write_bytes(job / "f", f);
    return job;
  }

  // The master data of a book that is not in the index.
  static Metadata loose_metadata(const std::string& name) {
    return Metadata(name, Simple_date_time(2024, 1, 2, 9, 30, 0), Simple_date(2024, 1, 1), Simple_date(2024, 12, 31),
                    "1.0.22", false, false, false, Invoice_number{});
  }

  Tls_settings tls_settings() const { return {parameters.ca_file, parameters.network_wait, parameters.close_wait}; }

  Data_folder data;
  General_settings general_settings;
  Temporary_settings temporary_settings;
  Uploader_parameters parameters;
};

}  // namespace sarnik::test
