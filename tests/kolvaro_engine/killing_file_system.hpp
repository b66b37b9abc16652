#pragma once
// A file layer for crash tests: passes every call to the real layer (without
// its syncs) and kills the process with SIGKILL at the chosen call. A killed
// process leaves its written data to the kernel, so durability plays no part
// here; syncs are counted as steps but not made, which keeps the many runs of
// a crash test fast. Also the test of what a killed writer must not leave.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/file_system.hpp"
#include "foundation/safe_write.hpp"
#include "kolvaro_engine/voucher_fixture.hpp"

namespace sarnik::testing {

class Killing_file_system final : public File_system {
 public:
  // 0 never kills: the layer then counts the calls an operation makes.
  explicit Killing_file_system(int kill_at) : kill_at_(kill_at) {}

  std::unique_ptr<Writable_file> open_for_writing(const std::filesystem::path& path) override {
    step();
    return std::make_unique<File>(*this, base().open_for_writing(path));
  }
  std::unique_ptr<Writable_file> open_for_appending(const std::filesystem::path& path) override {
    step();
    return std::make_unique<File>(*this, base().open_for_appending(path));
  }
  void rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    step();
    base().rename(from, to);
  }
  void link(const std::filesystem::path& existing, const std::filesystem::path& new_name) override {
    step();
    base().link(existing, new_name);
  }
  void remove(const std::filesystem::path& path) override {
    step();
    base().remove(path);
  }
  void sync_folder(const std::filesystem::path& folder) override {
    step();
    base().sync_folder(folder);
  }
  void sync_files(std::span<const std::filesystem::path> files,
                  std::span<const std::filesystem::path> folders) override {
    step();
    base().sync_files(files, folders);
  }
  void sync_tree(const std::filesystem::path& folder) override {
    step();
    base().sync_tree(folder);
  }
  int calls() const { return calls_; }

 private:
  static File_system& base() { return No_sync_file_system::instance(); }
  void step() {
    if (++calls_ == kill_at_) ::kill(::getpid(), SIGKILL);
  }

  class File final : public Writable_file {
   public:
    File(Killing_file_system& owner, std::unique_ptr<Writable_file> file) : owner_(owner), file_(std::move(file)) {}
    void append(std::string_view data) override {
      owner_.step();
      file_->append(data);
    }
    void sync() override {
      owner_.step();
      file_->sync();
    }
    void close() override {
      owner_.step();
      file_->close();
    }

   private:
    Killing_file_system& owner_;
    std::unique_ptr<Writable_file> file_;
  };

  int kill_at_;
  std::atomic<int> calls_ = 0;  // a commit writes two files side by side
};

// Runs `operation` in a child process under a Killing_file_system that
// kills it at its `step`th call. True when the child was killed, false when
// it ran to its end; empty, with a failure reported, when it could not run or
// threw or ended otherwise.
inline std::optional<bool> killed_in_child(int step, const std::function<void()>& operation) {
  const pid_t child = ::fork();
  if (child < 0) {
    ADD_FAILURE() << "fork failed";
    return std::nullopt;
  }
  if (child == 0) {
    Killing_file_system killer(step);
    Scoped_file_system scope(killer);
    try {
      operation();
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(0);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) {
    ADD_FAILURE() << "waitpid failed";
    return std::nullopt;
  }
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return true;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return false;
  ADD_FAILURE() << "the child ended with status " << status;
  return std::nullopt;
}

// The temporaries of safe writes below `folder` (links not followed), by
// their names relative to it: what a killed writer leaves for the next
// opening to remove.
inline std::vector<std::string> temporaries_below(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (is_temporary_name(entry.path().filename().native()))
      found.push_back(entry.path().lexically_relative(folder).generic_string());
  return found;
}

}  // namespace sarnik::testing
