#pragma once
// The remote backup's uploader: what its upload thread and the user-interface
// thread share. The flags stop, conclude and finished are atomics; the mutex
// of `shared` guards only the server's host and port texts and the queue of
// Danish problem texts for the user, and is never held across a wait, a file
// operation or a network call. The main window drains the queue every 2 s
// (take_problems) and shows each text.
//
// Made by the start-up code after the user files and before the main window,
// destroyed after the main window. No network code behind this header.
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>

#include "remote_backup/uploader_parameters.hpp"
#include "remote_backup/wake_semaphore.hpp"

namespace sarnik {

class Kolvaro_user_files;
struct General_settings;

class Uploader {
 public:
  using parameters = Uploader_parameters;

  // Thrown by the stop tests to abandon network work.
  class Job_was_stopped : public std::runtime_error {
   public:
    Job_was_stopped() : std::runtime_error("job stopped") {}
  };

  // Keeps references to all three. Fatal precondition failures (function
  // "Uploader") for an empty user agent ("!parameters.user_agent_string.empty()"),
  // one override without the other, and a handshake constant that is neither
  // empty nor handshake_constant_length bytes. Touches nothing on disk.
  Uploader(Kolvaro_user_files& user_files, const Uploader_parameters& parameters,
           const General_settings& general_settings);
  Uploader(const Uploader&) = delete;
  Uploader& operator=(const Uploader&) = delete;

  // Appends a copy of `text` to the problem queue; any thread.
  void push_problem(const std::string& text);
  // The whole problem queue, oldest first, swapped out for an empty one.
  std::deque<std::string> take_problems();

  // ---- Upload thread. Sets the server address (shared.target and
  // shared.port, both or neither) from the override pair or by looking it up
  // over HTTPS, up to lookup_attempts times in a row; every failure is logged
  // ("find_server_address: " and its text) and leaves the address empty.
  // Without a handshake constant, or with neither a lookup host nor an
  // override pair, it connects nowhere and logs that once per run. Throws only
  // Job_was_stopped, when a stop or a conclude is asked for during the lookup.
  void find_server_address();
  // Waits up to `seconds`, ending within one stop_poll_interval once stop or
  // conclude is asked for. Not shortened by `wake`.
  void killable_wait(std::chrono::duration<float> seconds);

  // ---- Shared with the user-interface thread.
  bool started = false;  // user-interface thread only
  std::atomic<bool> stop_flag{false};
  std::atomic<bool> conclude_flag{false};
  std::atomic<bool> finished{true};
  Wake_semaphore wake;
  struct Shared {
    std::mutex mutex;
    std::string target;  // upload server host; empty while unknown
    std::string port;
    std::deque<std::string> problems;
  };
  Shared shared;

  // The stop tests handed to the network code: the lookup gives up on stop or
  // conclude, a session only on stop (a transfer under way is finished), and
  // killable_wait ends on either.
  const std::function<void()> lookup_stop_test;
  const std::function<void()> session_stop_test;
  const std::function<bool()> wait_stop_test;

 private:
  Kolvaro_user_files& user_files;
  // The upload folder "up" of the user files and, inside it, the lock target
  // of the upload authority and the work folders: jobs being built (t),
  // queued (q), left over (w), uploaded (d) and handed back (dd). Nothing is
  // created on construction.
  std::filesystem::path upload_folder;
  std::filesystem::path owner;
  std::filesystem::path t;
  std::filesystem::path q;
  std::filesystem::path w;
  std::filesystem::path d;
  std::filesystem::path dd;
  [[maybe_unused]] const General_settings& general_settings;  // its backup extension names the upload files
  const Uploader_parameters& settings;
  bool offline_logged = false;  // upload thread only
};

}  // namespace sarnik
