#pragma once
// The self-test group of the lock files (Sentinel), 4 cases. It locks the
// path "testfil" in the program's temporary folder, which must exist before
// the self-test runs; nothing is left behind.
namespace sarnik {

// Precondition: temporary_directory() is set (a failure is fatal). A first
// lock that cannot be taken leaves the group with Sentinel::lock_failed.
void post_test_sentinel();

}  // namespace sarnik
