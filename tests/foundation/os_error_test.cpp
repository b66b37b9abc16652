// The system's reasons as the user reads them: in Danish, the file named
// before the reason, the C library's English text only in the log.
#include "foundation/os_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>

#include <boost/system/error_code.hpp>
#include <boost/system/system_error.hpp>

#include "foundation/fault_injection.hpp"
#include "foundation/file_system.hpp"
#include "foundation/thread_start.hpp"
#include "scratch_folder.hpp"
#include "support/captured_log.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;

TEST(OsErrorTest, DanishReasons) {
  struct Case {
    const char* name;
    std::error_code code;
    std::string reason;
  };
  const Case cases[] = {
      {"disk full", {ENOSPC, std::generic_category()}, "Der er ikke mere plads på disken"},
      {"disk full, system category", {ENOSPC, std::system_category()}, "Der er ikke mere plads på disken"},
      {"permission denied", {EACCES, std::generic_category()}, "Adgang nægtet: du har ikke rettighed til det"},
      {"operation not permitted", {EPERM, std::generic_category()}, "Adgang nægtet: du har ikke rettighed til det"},
      {"read-only file system", {EROFS, std::generic_category()}, "Drevet er skrivebeskyttet"},
      {"missing file", {ENOENT, std::generic_category()}, "Filen eller mappen findes ikke"},
      {"not a folder", {ENOTDIR, std::generic_category()}, "En del af stien er ikke en mappe"},
      {"a file larger than the drive's file system holds", {EFBIG, std::generic_category()},
       "Filen er for stor til drevets filsystem"},
      {"a lock another holds for a moment", {EWOULDBLOCK, std::generic_category()},
       "Filen er optaget lige nu; prøv igen om lidt"},
      {"a lock another holds, as std::errc tells it", std::make_error_code(std::errc::resource_unavailable_try_again),
       "Filen er optaget lige nu; prøv igen om lidt"},
      {"a number without a text of its own", {EDOM, std::generic_category()}, "Ukendt systemfejl (" +
                                                                                   std::to_string(EDOM) + ")"},
      {"a code of another category", std::make_error_code(std::future_errc::no_state),
       "Ukendt systemfejl (" + std::to_string(static_cast<int>(std::future_errc::no_state)) + ")"},
  };
  for (const Case& c : cases) EXPECT_EQ(danish_reason(c.code), c.reason) << c.name;
}

TEST(OsErrorTest, ReasonOnALineOfItsOwnAndEnglishOnlyInTheLog) {
  const std::error_code full(ENOSPC, std::generic_category());
  std::string text;
  const auto log = testing::captured_log(logging::severity_level::warning, [&] {
    text = with_danish_reason("Filen \"/a/b.csv\" kan ikke skrives", full);
  });
  EXPECT_EQ(text, "Filen \"/a/b.csv\" kan ikke skrives:\nDer er ikke mere plads på disken");
  EXPECT_EQ(log, (std::vector<testing::Log_line>{
                     {"warning", "Filen \"/a/b.csv\" kan ikke skrives: " + full.message()}}));
}

// A category of errors that is neither the system's nor the generic one, as
// a network library's are.
class Other_category final : public boost::system::error_category {
 public:
  static const Other_category& instance() {
    static const Other_category category;
    return category;
  }
  const char* name() const noexcept override { return "andet"; }
  std::string message(int) const override { return "other failure"; }
};

TEST(OsErrorTest, WhatTheUserIsToldOfAnException) {
  const std::error_code missing(ENOENT, std::generic_category());
  struct Case {
    const char* name;
    std::function<void()> raise;
    std::string text;
  };
  const Case cases[] = {
      {"a filesystem error naming one path", [&] { throw fs::filesystem_error("copy_file", "/a/b.pdf", missing); },
       "Fejl ved \"/a/b.pdf\":\nFilen eller mappen findes ikke"},
      {"a filesystem error naming two paths",
       [&] { throw fs::filesystem_error("rename", "/a/b.pdf", "/c/d.pdf", missing); },
       "Fejl ved \"/a/b.pdf\" og \"/c/d.pdf\":\nFilen eller mappen findes ikke"},
      {"a filesystem error naming no path", [&] { throw fs::filesystem_error("current_path", missing); },
       "Filen eller mappen findes ikke"},
      {"another system error", [] { throw std::system_error(EACCES, std::generic_category(), "open"); },
       "Adgang nægtet: du har ikke rettighed til det"},
      {"the program's own text", [] { throw std::runtime_error("Regnskabet \"A\" er i brug"); },
       "Regnskabet \"A\" er i brug"},
      {"the program's own text in a class of the library's",
       [] { throw std::invalid_argument("\"12,3,4\" er ikke et gyldigt beløb"); }, "\"12,3,4\" er ikke et gyldigt beløb"},
      {"no memory", [] { throw std::bad_alloc(); }, "Der er ikke nok hukommelse"},
      {"a text grown beyond what the library holds",
       [] {
         std::string text;
         text.reserve(text.max_size() + 1);
       },
       "Der opstod en intern fejl i programmet: en tekst eller en liste blev længere, end programmet kan rumme"},
      {"a place outside a list", [] { (void)std::vector<int>{}.at(3); },
       "Der opstod en intern fejl i programmet: en plads uden for en tekst eller en liste blev brugt"},
      {"a conversion of no number", [] { (void)std::stoi("x"); },
       "Der opstod en intern fejl i programmet: en ugyldig værdi blev givet videre"},
      {"a system error of Boost",
       [] { throw boost::system::system_error(ENOSPC, boost::system::generic_category(), "write"); },
       "Der er ikke mere plads på disken"},
      {"an error of another of Boost's categories",
       [] { throw boost::system::system_error(7, Other_category::instance(), "connect"); },
       "Der opstod en fejl, som programmet ikke har en dansk forklaring på (andet 7)"},
  };
  for (const Case& c : cases) {
    try {
      c.raise();
      ADD_FAILURE() << c.name << ": nothing thrown";
    } catch (const std::exception& e) {
      const std::string told = user_error_text(e);
      EXPECT_EQ(told, c.text) << c.name;
      EXPECT_EQ(told.find(missing.message()), std::string::npos) << c.name;
    }
  }
}

// A watch notes the first failure of the system that a call of the file
// layer meets on its thread while it lives, where the call fails: telling a
// reason notes nothing. Not a name that is not there or is of the wrong
// kind, not a call interrupted, and not what another thread or an inner
// watch meets; the failures noted are numbered in the order they came,
// across threads, whenever they are told.
TEST(OsErrorTest, AWatchNotesTheFirstFailureOfTheSystemMetOnItsThread) {
  testing::Scratch_folder folder;
  Fault_injecting_file_system failing;
  const Scoped_file_system in_force(failing);
  // A look at a file through the file layer, failing with `error`.
  const auto look_fails = [&](std::errc error) {
    failing.reset();
    failing.fail_call(File_operation::status, 1, error);
    struct stat status {};
    EXPECT_EQ(file_system().status(folder / "a.csv", status, true), -1);
    EXPECT_EQ(errno, static_cast<int>(error)) << "kept for the caller";
  };
  using enum std::errc;
  struct Case {
    const char* name;
    std::vector<std::errc> met;
    std::vector<std::errc> told;  // after what was met, by no call
    std::error_code noted;
  };
  const Case cases[] = {
      {"nothing met", {}, {}, {}},
      {"a disk error, not yet told", {io_error}, {}, make_error_code(io_error)},
      {"a disk error, then no access", {io_error, permission_denied}, {}, make_error_code(io_error)},
      {"names missing, of the wrong kind, too long or looping, then no access",
       {no_such_file_or_directory, not_a_directory, is_a_directory, filename_too_long, too_many_symbolic_link_levels,
        permission_denied},
       {},
       make_error_code(permission_denied)},
      {"a call interrupted", {interrupted}, {}, {}},
      {"a disk error told, met by no call", {}, {io_error}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const System_failure_watch watch;
    for (const std::errc error : c.met) look_fails(error);
    for (const std::errc error : c.told)
      (void)with_danish_reason("Filen \"/a/b.csv\" kunne ikke læses", make_error_code(error));
    EXPECT_EQ(watch.failure(), c.noted);
    EXPECT_EQ(watch.number() != 0, static_cast<bool>(c.noted));
  }
  {
    const System_failure_watch watch;
    System_failure_watch::note(std::make_error_code(std::future_errc::no_state));
    EXPECT_EQ(watch.failure(), std::make_error_code(std::future_errc::no_state)) << "a code of another category";
  }

  const std::uint64_t start = next_failure_number();
  const System_failure_watch outer;
  failing.reset();
  failing.throw_at_call(File_operation::status, 1, std::make_exception_ptr(std::bad_alloc()));
  struct stat status {};
  EXPECT_THROW(file_system().status(folder / "a.csv", status, true), std::bad_alloc);
  EXPECT_EQ(outer.failure(), std::make_error_code(std::errc::not_enough_memory));
  EXPECT_GT(outer.number(), start);
  std::uint64_t inner_number = 0;
  {
    const System_failure_watch inner;
    look_fails(too_many_files_open);
    EXPECT_EQ(inner.failure(), make_error_code(too_many_files_open));
    inner_number = inner.number();
  }
  EXPECT_GT(inner_number, outer.number());
  EXPECT_EQ(outer.failure(), std::make_error_code(std::errc::not_enough_memory)) << "the first one stays";
  // A disk error met here, and told only after another thread met a full
  // disk and told it: the first of the two still.
  const System_failure_watch reader;
  look_fails(io_error);
  std::uint64_t elsewhere = 0;
  std::async(std::launch::async, [&] {
    const System_failure_watch writer;
    failing.reset();
    failing.fail_call(File_operation::write, 1, no_space_on_device);
    try {
      file_system().open_for_writing(folder / "b.csv")->append("abc");
      ADD_FAILURE() << "no failure";
    } catch (const std::system_error& e) {
      (void)with_danish_reason("Fejl under skrivning af filen \"b.csv\"", e.code());
    }
    EXPECT_EQ(writer.failure(), make_error_code(no_space_on_device));
    elsewhere = writer.number();
  }).get();
  (void)with_danish_reason("Filen \"a.csv\" kunne ikke læses", make_error_code(io_error));
  EXPECT_EQ(reader.failure(), make_error_code(io_error));
  EXPECT_GT(reader.number(), inner_number);
  EXPECT_LT(reader.number(), elsewhere) << "numbered where it came, not where it was told";
}

// Work a thread starts beside it is watched by that thread's watch, as a
// book's reader reads its two big files at once: a failing disk met on the
// second file is still the system's, whichever file fails first. With no
// thread to be had the work runs on the waiting thread, watched the same.
TEST(OsErrorTest, WorkStartedBesideIsWatchedByTheStartersWatch) {
  const auto eio = std::make_error_code(std::errc::io_error);
  testing::Scratch_folder folder;
  Fault_injecting_file_system failing;
  const Scoped_file_system in_force(failing);
  // A read of a file through the file layer that fails with a disk error.
  const auto read_fails = [&] {
    failing.reset();
    failing.fail_call(File_operation::status, 1);
    struct stat status {};
    EXPECT_EQ(file_system().status(folder / "a.csv", status, true), -1);
  };
  for (const bool threads : {true, false}) {
    SCOPED_TRACE(threads ? "on threads of their own" : "no thread to be had");
    std::optional<Scoped_thread_refusal> refusal;
    if (!threads) refusal.emplace();
    {
      const System_failure_watch watch;
      start_beside(read_fails).get();
      EXPECT_EQ(watch.failure(), eio) << "start_beside";
    }
    {
      const System_failure_watch watch;
      side_by_side(8, 4, [&](std::size_t i) {
        if (i == 7) read_fails();
      });
      EXPECT_EQ(watch.failure(), eio) << "side_by_side";
    }
    {
      // A watch of the work's own notes for itself, not for the starter's.
      const System_failure_watch starter;
      start_beside([&] {
        const System_failure_watch own;
        read_fails();
        EXPECT_EQ(own.failure(), eio);
      }).get();
      EXPECT_FALSE(starter.failure());
    }
  }
  // No watch anywhere: nothing is noted, nothing breaks.
  start_beside(read_fails).get();
}

}  // namespace
}  // namespace sarnik
