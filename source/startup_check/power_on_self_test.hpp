#pragma once
// The power-on self-test: the groups of fixed cases that check the core units
// of the foundation, the book registers and the book at every start, after
// the program's temporary folder is made and before any user data is opened.
//
//   power_on_self_test(program_path);  // throws when anything failed
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sarnik {

// The maker's support address, named in the self-test's failure text. (The
// internal-error dialogue names its own error-report contact.)
inline constexpr std::string_view support_email_address = "support@kolvaro.dk";

// One group of the self-test, ready to run.
struct Post_group {
  std::string_view name;  // the group operation's name, for the log
  std::function<void()> run;
};

// The groups in the order they run at start. `program_path` is the first
// command-line argument as UTF-8, for the groups that open the installation
// folder.
std::vector<Post_group> standard_post_groups(const std::string& program_path);

// Runs every group to its end, in order. With no failed case the log gets
// "POST: all tests passed!" at info severity; otherwise throws
// std::runtime_error "POST: <n> tests failed" (n the length of failed_tests).
// An exception that leaves a group ends the run at once and passes on
// unchanged.
void run_post_groups(const std::vector<Post_group>& groups);

// The room the temporary folder must still have after a failed self-test for
// the failure to count as the self-test's own; its scratch books take about
// a quarter of it.
inline constexpr std::uintmax_t post_room = std::uintmax_t{1} << 20;

// run_post_groups inside the start's guarded block: every std::exception
// that leaves it becomes std::runtime_error
// "Fejl ved intern test - kontakt venligst <support address>, tak.: <what>",
// unless the program's temporary folder (when made) then cannot take
// post_room more: then check_room_in_temporary_directory's
// Temporary_folder_unusable. Other exceptions pass unchanged.
void run_guarded_post(const std::vector<Post_group>& groups);

// The self-test as main runs it: run_guarded_post over the standard groups.
// Precondition: the program's temporary folder exists (temporary_directory()
// is set; a failure is fatal). Returns normally only when every case passed.
void power_on_self_test(const std::string& program_path);

}  // namespace sarnik
