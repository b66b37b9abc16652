/*
 * Starts xdg-open as a child process, or calls a replacement opener when one is set. The
 * replacement is shared state behind a mutex, while each default start passes its child to a
 * detached thread that collects the exit status. Failures from either route end in the same
 * guarded callback, which runs on the caller's thread for a failed start and on the detached one
 * for a failed exit.
 */
#include "foundation/open_file.hpp"

#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "foundation/logging.hpp"
#include "foundation/os_error.hpp"

extern char** environ;

namespace sarnik {
namespace {

constexpr const char* failure_prefix = "os_open_file, ::ShellExecuteW failed: ";

std::mutex opener_mutex;
File_opener opener;

void tell(const Open_failure& on_failure) {
  if (!on_failure) return;
  // An exception leaving the callback on the detached thread would end the whole process, so it
  // stops here.
  try {
    on_failure();
  } catch (...) {
  }
}

// xdg-open may wait for the viewer it starts, so its end is awaited on a
// thread of its own: the caller never waits, and no zombie is left.
void reap(pid_t pid, const Open_failure& on_failure) {
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(pid, &status, 0);
  } while (done == -1 && errno == EINTR);
  // Without a status there is no telling how the child ended, so nothing is reported.
  if (done == -1) return;
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    logging::log_error() << failure_prefix << "xdg-open ended with exit status " << WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    logging::log_error() << failure_prefix << "xdg-open ended by signal " << WTERMSIG(status);
  else
    return;
  tell(on_failure);
}

}  // namespace

void default_os_open_file(const std::filesystem::path& path, const Open_failure& on_failure) {
  try {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) absolute = path;
    const std::string file = absolute.string();
    const std::string folder = absolute.parent_path().string();

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (!folder.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // The child must not hold the log file or a lock file of ours.
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns the error number itself instead of setting errno, so rc goes straight
    // into the log text.
    const int rc = ::posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      logging::log_error() << failure_prefix << Windows_error(rc);
      tell(on_failure);
      return;
    }
    // std::thread copies its arguments, so the callback outlives the caller's reference.
    std::thread(reap, pid, on_failure).detach();
  } catch (const std::exception& e) {
    logging::log_error() << failure_prefix << e.what();
    tell(on_failure);
  } catch (...) {
    tell(on_failure);
  }
}

void set_file_opener(File_opener replacement) {
  std::lock_guard lock(opener_mutex);
  opener = std::move(replacement);
}

void os_open_file(const std::filesystem::path& path, const Open_failure& on_failure) {
  File_opener current;
  {
    std::lock_guard lock(opener_mutex);
    // Copied so that the call runs without the lock; an opener may then call set_file_opener
    // without deadlock.
    current = opener;
  }
  if (!current) {
    default_os_open_file(path, on_failure);
    return;
  }
  try {
    current(path);
  } catch (...) {
    tell(on_failure);
  }
}

}  // namespace sarnik
