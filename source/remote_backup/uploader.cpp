/*
 * Takes the upload thread through its life: start, winning the upload authority, cleaning up,
 * repeated processing passes and the end. The thread body runs in a packaged task, whose future
 * tells stop_or_abandon that the body has ended and hands stop an exception that escaped it.
 * Requests reach the thread as atomic flags, with wake released to cut its waiting short, and the
 * stop tests built in the constructor carry the same flags into network calls and waits. Problem
 * texts and the server address cross between the threads in shared, under its mutex.
 */
#include "remote_backup/uploader.hpp"

#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

#include "foundation/config_file.hpp"
#include "foundation/contract.hpp"
#include "foundation/logging.hpp"
#include "foundation/os_error.hpp"
#include "foundation/sentinel.hpp"
#include "kolvaro_engine/lock_failure_text.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "remote_backup/https_get.hpp"
#include "remote_backup/tls_client.hpp"

namespace sarnik {
namespace {

Tls_settings tls_settings_of(const Uploader_parameters& parameters) {
  return Tls_settings{parameters.ca_file, parameters.network_wait, parameters.close_wait, parameters.answer_deadline};
}

}  // namespace

Uploader::Uploader(Kolvaro_user_files& user_files, const Uploader_parameters& parameters,
                   const General_settings& general_settings)
    : lookup_stop_test([this] {
        if (stop_flag.load() || conclude_flag.load()) throw Job_was_stopped();
      }),
      session_stop_test([this] {
        if (stop_flag.load()) throw Job_was_stopped();
      }),
      wait_stop_test([this] { return stop_flag.load() || conclude_flag.load(); }),
      user_files(user_files),
      upload_folder(this->user_files.get_upload_folder()),
      owner(upload_folder / "owner"),
      t(upload_folder / "t"),
      q(upload_folder / "q"),
      w(upload_folder / "w"),
      d(upload_folder / "d"),
      dd(upload_folder / "dd"),
      fejl(upload_folder / "fejl"),
      general_settings(general_settings),
      settings(parameters) {
  PRECONDITION(!parameters.user_agent_string.empty());
  // Both overrides or neither: a target without a port fails here, which lets find_server_address
  // take the pair as complete once either text is set.
  PRECONDITION((parameters.target_override.empty() && parameters.port_override.empty()) ||
               (!parameters.target_override.empty() && !parameters.port_override.empty()));
}

Uploader::~Uploader() {
  try {
    stop();
  } catch (...) {
  }
}

bool Uploader::switched_on() const { return settings.can_find_server(); }

std::string Uploader::settings_problem() const { return settings.settings_problem(); }

bool Uploader::start() {
  PRECONDITION(!started);
  create_work_folders();
  // The future must be fetched before the task is moved into the thread, since the moved-from task
  // no longer has it.
  std::packaged_task<void()> body([this] { thread_main(); });
  // Cleared before the thread exists; cleared afterwards, it could overwrite the true set by a
  // thread that ended at once.
  finished.exchange(false);
  worker_result = body.get_future();
  try {
    worker = std::thread(std::move(body));
  } catch (const std::system_error& e) {
    finished.exchange(true);
    worker_result = {};
    logging::log_error() << "no upload thread: " << e.what();
    return false;
  }
  started = true;
  return true;
}

void Uploader::conclude() {
  if (!started) return;
  // The flag is set before the release, so that the woken thread finds it; the other way round it
  // could look too early and go back to waiting.
  conclude_flag.exchange(true);
  logging::log_debug() << "Uploader::conclude wake job thread";
  wake.release();
}

void Uploader::stop() {
  if (!started) return;
  try {
    stop_flag.exchange(true);
    wake.release();
    if (worker.joinable()) worker.join();
    // Rethrows what escaped the thread body, for the handler below to log. It also empties the
    // future, hence the valid() test.
    if (worker_result.valid()) worker_result.get();
  } catch (const std::exception& e) {
    logging::log_error() << "Upload thread: " << e.what();
  }
  // The worker assigns authority without a lock, so it may be released only after the join.
  authority.reset();
  logging::log_trace() << "uploader stopped";
  started = false;
}

bool Uploader::stop_or_abandon() {
  if (!started) return true;
  stop_flag.exchange(true);
  wake.release();
  // On a timeout started stays true and the thread stays joinable, so a later stop() would still
  // wait for it.
  if (worker_result.valid() && worker_result.wait_for(settings.abandon_wait) != std::future_status::ready) {
    logging::log_error() << "upload thread still busy " << settings.abandon_wait.count()
                         << " ms after the stop; the program ends without it";
    left_running_.exchange(true);
    return false;
  }
  stop();
  return true;
}

bool Uploader::have_authority() const { return authority != nullptr && authority->holds_lock(); }

void Uploader::thread_main() {
  try {
    for (;;) {
      check_precondition(!have_authority(), "try_get_authority", "!have_authority()");
      std::error_code error;
      auto lock = Sentinel::try_lock(owner, error);
      if (!error && lock->holds_lock()) {
        authority = std::move(lock);
      } else {
        logging::log_debug() << "no upload authority";
        // Doubles as the pause between attempts: it lasts at most authority_wait, and any release
        // of wake brings the next attempt forward.
        wake.try_acquire_for(settings.authority_wait);
      }
      // A conclude ends only the waiting for the authority: once it is held,
      // the jobs already queued are sent first.
      if (stop_flag.load() || (!have_authority() && conclude_flag.load())) {
        logging::log_trace() << "stopping upload thread";
        finished.exchange(true);
        return;
      }
      if (have_authority()) break;
    }
    logging::log_info() << "gained upload authority";

    // Done only with the authority held, because another running instance could otherwise be using
    // these folders.
    clean_work_folders();
    // A CA file that cannot work would fail every connection alike: told
    // once, and nothing is tried again until the next start.
    if (!settings.ca_file.empty()) {
      try {
        check_ca_file(settings.ca_file);
      } catch (const Ca_file_error& e) {
        give_up_on_ca_file(e);
        finished.exchange(true);
        return;
      }
    }

    // The first pass runs also after a conclude, so that what is queued is
    // sent when the server can be reached.
    int budget = 5;
    // With conclude already set, the first pass runs and the second does not. A pass that ends in
    // an exception also counts as the first, since the step expression runs after the handlers.
    for (bool first = true; !stop_flag.load() && (first || !conclude_flag.load()); first = false) {
      try {
        // Job_was_stopped is a std::exception too, so its handler must come first; it costs no
        // budget and leaves the loop condition to decide.
        upload_processing();
      } catch (const Job_was_stopped&) {
      } catch (const Ca_file_error& e) {
        give_up_on_ca_file(e);
        finished.exchange(true);
        return;
      } catch (const std::exception& e) {
        logging::log_error() << "Upload job failed: " << e.what();
        push_problem(std::string("Problem ved fjernkopiering:\n") + failure_text_for_user(e));
        // Four failed passes are followed by another try and the fifth gives up. The budget covers
        // the whole run: a pass that succeeds does not restore it.
        if (--budget <= 0) {
          logging::log_error() << "Upload job: too many restarts - give up";
          push_problem("Fjernsikkerhedskopiering mislykkedes\n- forsøger igen næste gang, Kolvaro startes");
          finished.exchange(true);
          return;
        }
      }
    }
  } catch (const std::exception& e) {
    logging::log_error() << "Uploader thread failed: " << e.what();
    push_problem(std::string("Fatal fejl i fjernkopiering:\n") + failure_text_for_user(e));
  }
  logging::log_trace() << "uploader worker thread stopped";
  // Reached after the outer handler as well, so whoever waits for finished is released even when
  // the thread failed.
  finished.exchange(true);
}

void Uploader::clean_work_folders() {
  try {
    clean_orphaned_jobs();
    remove_work_temporaries();
    for (const auto* folder : {&q, &w, &d, &dd}) clean_incomplete_jobs(*folder);
  } catch (const std::exception& e) {
    logging::log_error() << "uploader cleanup failed: " << e.what();
  }
}

void Uploader::give_up_on_ca_file(const std::exception& error) {
  logging::log_error() << "remote backup off until the next start: ca_file '" << settings.ca_file
                       << "': " << error.what();
  push_problem("Indstillingen ca_file kan ikke bruges:\n" + std::string(error.what()) + remote_backup_off_text);
}

void Uploader::push_problem(const std::string& text) {
  const std::lock_guard lock(shared.mutex);
  shared.problems.push_back(text);
}

std::deque<std::string> Uploader::take_problems() {
  std::deque<std::string> taken;
  const std::lock_guard lock(shared.mutex);
  // Swapping keeps the lock short and leaves an empty queue, so each text is handed out once.
  taken.swap(shared.problems);
  return taken;
}

void Uploader::killable_wait(std::chrono::duration<float> seconds) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    // Tested before sleeping, so a stop already asked for costs no wait. The time is checked only
    // between sleeps: with an interval of 100 ms, a wait of 250 ms takes three sleeps, about 300
    // ms.
    if (wait_stop_test()) return;
    std::this_thread::sleep_for(settings.stop_poll_interval);
    const std::chrono::duration<float> elapsed = std::chrono::steady_clock::now() - start;
    if (seconds <= elapsed) return;
  }
}

void Uploader::find_server_address() {
  const auto set_address = [this](const std::string& target, const std::string& port) {
    // One lock covers both texts, so a reader holding the mutex cannot see a new host with an old
    // port.
    const std::lock_guard lock(shared.mutex);
    shared.target = target;
    shared.port = port;
  };

  if (!settings.can_find_server()) {
    if (!offline_logged) {
      logging::log_warning() << "remote backup offline: no handshake constant, or neither a lookup host nor a "
                                "server and port given";
      offline_logged = true;
    }
    set_address("", "");
    return;
  }

  if (!settings.target_override.empty() || !settings.port_override.empty()) {
    set_address(settings.target_override, settings.port_override);
    logging::log_info() << "override: target '" << settings.target_override << "', port '" << settings.port_override
                        << "'";
    return;
  }

  for (int attempt = 0; attempt < settings.lookup_attempts; ++attempt) {
    try {
      std::ostringstream body;
      https_get(settings.website_ip_target, settings.website_name, settings.resource_path,
                settings.user_agent_string, body, settings.lookup_port, lookup_stop_test, tls_settings_of(settings));
      std::string target;
      std::string port;
      // A stop during the request leaves the reply unparsed; both texts stay empty and the address
      // is cleared below.
      if (!stop_flag.load()) {
        const std::string text = body.str();
        if (text.empty()) throw std::runtime_error("empty server response");
        Config_file reply("backup.cfg", '=');
        std::istringstream reply_stream(text);
        reply.parse(reply_stream);
        target = reply.lookup("", "target", "").value;
        port = reply.lookup("", "port", "").value;
        // A half answer is a failed attempt: a target without a port throws, is logged below and
        // leads to the next attempt.
        if (target.empty() || port.empty())
          throw std::runtime_error("target and port not found in server response - " + settings.website_ip_target +
                                   " responded '" + answer_excerpt(text) + "'");
        logging::log_info() << "target '" << target << "', port '" << port << "'";
      }
      logging::log_info() << "server address obtained from " << settings.website_ip_target << "; target: " << target
                          << ", port " << port;
      if (!target.empty() && !port.empty())
        set_address(target, port);
      else
        set_address("", "");
      return;
    } catch (const Job_was_stopped&) {
      // Rethrown ahead of the general handler, which would log the stop as a lookup failure and
      // try again.
      throw;
    } catch (const Ca_file_error&) {
      throw;
    } catch (const std::exception& error) {
      logging::log_error() << "find_server_address: " << error.what();
      // Clears what an earlier pass may have found, so a failed lookup does not leave an outdated
      // address in use.
      set_address("", "");
    }
  }
}

}  // namespace sarnik
