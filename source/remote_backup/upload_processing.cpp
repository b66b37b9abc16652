// The upload thread's processing pass: the server address, picking jobs,
// sessions and transfers, waits after failures, and finished jobs recorded
// in their books.
#include <chrono>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "foundation/logging.hpp"
#include "foundation/metadata_lookup.hpp"
#include "foundation/os_error.hpp"
#include "foundation/quoting.hpp"
#include "foundation/sentinel.hpp"
#include "foundation/simple_date_time.hpp"
#include "kolvaro_engine/book_owner.hpp"
#include "kolvaro_engine/file_operations.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "remote_backup/tls_client.hpp"
#include "remote_backup/upload_jobs.hpp"
#include "remote_backup/upload_session.hpp"
#include "remote_backup/uploader.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const address_problem =
    "Det var ikke muligt at finde adressen på serveren til fjernsikkerhedskopiering\n"
    "Hvis du ikke er på nettet, er det nok årsagen - Kolvaro prøver igen ved en senere lejlighed\n";
const char* const connection_problem =
    "Det var ikke muligt at oprette forbindelse til serveren til fjernsikkerhedskopiering\n"
    "Kolvaro prøver igen ved en senere lejlighed\n";
const char* const server_problem =
    "Fjernsikkerhedskopiering mislykkedes - formentlig et serverproblem\nKolvaro prøver igen senere.";

// For a handler after a failure: an entry whose look fails too counts as
// still there, so that the failure told is the first one.
bool exists_after_failure(const fs::path& path) {
  try {
    return path_exists(path);
  } catch (const std::exception& e) {
    logging::log_warning() << "uploader: '" << path.string() << "' could not be looked at: " << e.what();
    return true;
  }
}

}  // namespace

void Uploader::move_job(const fs::path& from, const fs::path& to) {
  // A job of the same name there is an older record of the same book state.
  remove_job_folder(to);
  std::error_code error;
  fs::rename(from, to, error);
  if (error) throw fs::filesystem_error("rename", from, to, error);
}

fs::path Uploader::free_name_in_fejl(const std::string& name) {
  fs::path target = fejl / name;
  // Bounded, and a stop is seen between two looks: a folder that answers
  // every look with an entry can hold the thread no longer than that.
  for (int n = 1; path_exists(target); ++n) {
    if (stop_flag.load()) throw Job_was_stopped();
    if (n >= fejl_name_attempts)
      throw std::runtime_error("Der er intet ledigt navn til " + in_quotes(name) + " i mappen " +
                               in_quotes(fejl.string()) + " (" + std::to_string(fejl_name_attempts) +
                               " navne prøvet)");
    target = fejl / (name + "." + std::to_string(n));
  }
  return target;
}

void Uploader::quarantine(const fs::path& entry, const std::string& fault) {
  const std::string name = entry.filename().string();
  fs::path target;
  try {
    target = free_name_in_fejl(name);
  } catch (const Job_was_stopped&) {
    throw;
  } catch (const std::exception& e) {
    // "fejl" cannot be looked into (no access, a disk error): the entry stays
    // where it is for this run, and the user learns why, once for it.
    pass_over(entry, "no free name in '" + fejl.string() + "' (" + e.what() + "): " + fault);
    std::string text = "Problem ved fjernkopiering:\nFjernkopieringsopgaven \"" + entry.string() +
                       "\" kan ikke bruges: " + fault + "\nDen kunne ikke flyttes til mappen \"" + fejl.string() +
                       "\":\n" + user_error_text(e);
    if (const auto* system_error = dynamic_cast<const std::system_error*>(&e))
      text += "\n" + danish_remedy(system_error->code(), true);
    push_problem(text + "\nDen springes over, indtil Kolvaro startes igen.");
    return;
  }
  std::error_code error;
  fs::rename(entry, target, error);
  if (error) {
    if (!exists_after_failure(entry)) {
      logging::log_debug() << "uploader: '" << entry.string() << "' is gone";
      return;
    }
    pass_over(entry, "not moved to '" + target.string() + "' (" + error.message() + "): " + fault);
    return;
  }
  queued_jobs.erase(name);
  logging::log_error() << "uploader: '" << entry.string() << "' moved to '" << target.string() << "': " << fault;
  push_problem("Problem ved fjernkopiering:\nFjernkopieringsopgaven \"" + entry.string() + "\" kan ikke bruges og er flyttet til \"" +
               target.string() + "\": " + fault);
}

void Uploader::pass_over(const fs::path& job, const std::string& why) {
  logging::log_error() << "uploader: job '" << job.string() << "' left where it is for this run: " << why;
  passed_over.insert(job);
  queued_jobs.erase(job.filename().string());
}

fs::path Uploader::unfinished_job() {
  for (const std::string& name : folder_entry_names(w)) {
    if (passed_over.contains(w / name)) continue;
    logging::log_warning() << "Unfinished upload job found";
    return w / name;
  }
  return {};
}

fs::path Uploader::next_queued_job() {
  const auto names = folder_entry_names(q);
  std::erase_if(queued_jobs, [&](const auto& entry) { return !names.contains(entry.first); });
  for (const std::string& name : names) {
    const fs::path job = q / name;
    if (passed_over.contains(job)) continue;
    auto known = queued_jobs.find(name);
    if (known == queued_jobs.end()) {
      Job_inspection inspection = inspect_job(job);
      if (!inspection.fault.empty()) {
        quarantine(job, inspection.fault);
        continue;
      }
      known = queued_jobs.emplace(name, std::move(inspection.metadata)).first;
    }
    const Metadata& metadata = known->second;
    if (!uploaded_uuids.contains(metadata.uuid2())) return job;
    logging::log_debug() << "Skipping queued backup for " << metadata_book_name(metadata.metadata_map)
                         << ", already uplodaded";
    metadata.log();
    queued_jobs.erase(known);
    try {
      remove_job_folder(job);
    } catch (const std::exception& e) {
      pass_over(job, std::string("not removed: ") + e.what());
    }
  }
  return {};
}

fs::path Uploader::pick_job() {
  // Each turn moves an entry aside or passes it over, and a stop ends it.
  while (!stop_flag.load()) {
    fs::path job = unfinished_job();
    if (job.empty()) job = next_queued_job();
    if (job.empty()) return job;
    // Looked over again right before its session: the files must still be
    // whole, and a job from w has not been looked at at all.
    const Job_inspection inspection = inspect_job(job);
    if (inspection.fault.empty()) return job;
    quarantine(job, inspection.fault);
  }
  return {};
}

void Uploader::process_done_folder() {
  // The index is read once for the pass, at the first job that needs it, and
  // again only where another running copy changed it meanwhile: a pass over
  // a job for every book costs in proportion to the books.
  std::optional<Index_reading> index;
  for (const std::string& name : folder_entry_names(d)) {
    const fs::path job = d / name;
    if (passed_over.contains(job)) continue;
    const Job_inspection inspection = inspect_job(job);
    if (!inspection.fault.empty()) {
      quarantine(job, inspection.fault);
      continue;
    }
    const Metadata& uploaded = inspection.metadata;
    const std::string book_name = metadata_book_name(uploaded.metadata_map);
    logging::log_trace() << "process_done_folder: '" << book_name << "', folder " << job.string() << ", uptime "
                         << get_remote_copied(uploaded);
    bool recorded = false;
    try {
      // The master data may keep a byte-order mark in front that the index
      // never held: the book is looked up as the index names it.
      if (!index) index.emplace(user_files.read_index_for_run());
      const Book_owner book(user_files, book_name, *index);
      Metadata metadata = Metadata::read(book.metadata_file_path());
      if (metadata.uuid2() == uploaded.uuid2()) {
        logging::log_debug() << "process_done_folder: book '" << book_name << "' same current_uuid";
        try {
          const Simple_date_time copied = try_parse_date_time(get_remote_copied(uploaded));
          metadata.set(remote_copied_label, copied.is_set() ? copied.to_string() : now().to_string());
          metadata.set(uuid3_label, metadata.uuid2());
          metadata.set(remote_file_name_label, get_upload_file_name(uploaded));
          metadata.set(remote_copy_version_label, std::string(remote_copy_version));
          save_metadata_file(metadata, book.metadata_file_path());
          logging::log_trace() << "Updated upload timestamp for " << book_name;
          recorded = true;
        } catch (const std::exception& e) {
          logging::log_error() << "Failed to update upload timestamp for book '" << book_name << "': " << e.what();
        }
      } else {
        logging::log_trace() << "Did not update upload timestamp for '" << book_name << "': different current_uuid";
        logging::log_trace() << "'" << book_name << "' book uuid " << metadata.uuid2() << ", upload "
                             << uploaded.uuid2();
      }
    } catch (const Book_not_found&) {
      logging::log_debug() << "Did not update upload timestamp for " << book_name << ": book not found";
    } catch (const Sentinel::lock_failed&) {
      logging::log_debug() << "process_done_folder: book '" << book_name << "' is in use";
    } catch (const std::exception& e) {
      logging::log_error() << "process_done_folder: book '" << book_name << "': " << e.what();
    }
    // The book now holds what the job was kept for.
    if (recorded) {
      try {
        remove_job_folder(job);
        continue;
      } catch (const std::exception& e) {
        logging::log_error() << "uploader: could not remove the finished job " << job.string() << ": " << e.what();
      }
    }
    try {
      move_job(job, dd / name);
    } catch (const std::exception& e) {
      pass_over(job, e.what());
    }
  }
  logging::log_debug() << "process_done_folder finished";
}

void Uploader::upload_processing() {
  bool reported = false;
  const auto report = [&](const char* problem) {
    if (reported) return;
    push_problem(problem);
    reported = true;
  };

  // Address phase.
  for (;;) {
    find_server_address();
    if (stop_flag.load()) return;
    bool unknown = false;
    {
      const std::lock_guard lock(shared.mutex);
      unknown = shared.target.empty();
    }
    if (unknown) {
      if (conclude_flag.load()) return;
      report(address_problem);
      killable_wait(settings.address_retry_wait);
      if (stop_flag.load() || conclude_flag.load()) return;
    }
    const std::lock_guard lock(shared.mutex);
    if (!shared.target.empty()) break;
  }

  reported = false;
  auto last = Clock::now();
  bool first = true;
  for (;;) {
    if (stop_flag.load()) return;
    fs::path job;
    for (;;) {
      if (first || Clock::now() - last > settings.done_handback_interval) {
        for (const std::string& name : folder_entry_names(dd)) move_job(dd / name, d / name);
        last = Clock::now();
        first = false;
      }
      process_done_folder();
      job = pick_job();
      if (stop_flag.load()) return;
      if (!job.empty()) break;
      if (conclude_flag.load()) return;
      wake.try_acquire_for(settings.idle_wait);
      logging::log_trace() << "worker thread awake";
    }

    if (stop_flag.load()) return;
    std::string target;
    std::string port;
    {
      const std::lock_guard lock(shared.mutex);
      target = shared.target;
      port = shared.port;
    }
    logging::log_trace() << "Uploader start processing " << job.string();

    std::unique_ptr<TLS_client> session;
    while (session == nullptr) {
      try {
        session = establish_session(target, port, session_stop_test,
                                    Tls_settings{settings.ca_file, settings.network_wait, settings.close_wait,
                                                 settings.answer_deadline});
      } catch (const Job_was_stopped&) {
        return;
      } catch (const Ca_file_error&) {
        throw;
      } catch (const std::exception& e) {
        logging::log_warning() << "Failed to establish session with " << target << ", port " << port << ": "
                               << e.what();
        report(connection_problem);
        if (stop_flag.load()) return;
      }
      if (session == nullptr) {
        killable_wait(settings.failure_wait);
        if (conclude_flag.load()) {
          logging::log_debug() << "job thread: no session established - conclude flag";
          return;
        }
        if (stop_flag.load()) {
          logging::log_debug() << "job thread: no session established - stop flag";
          return;
        }
      }
    }

    try {
      transfer(*session, job);
      reported = false;
    } catch (const Job_was_stopped&) {
      return;
    } catch (const std::exception& e) {
      if (!exists_after_failure(job)) {
        // A newer job of the same book replaced it in q meanwhile.
        logging::log_info() << "Uploader: job " << job.string() << " was replaced during its transfer: " << e.what();
      } else {
        logging::log_error() << "Uploader: job failed: " << e.what();
        report(server_problem);
        if (stop_flag.load() || conclude_flag.load()) return;
        session.reset();
        killable_wait(settings.failure_wait);
      }
    }
  }
}

}  // namespace sarnik
