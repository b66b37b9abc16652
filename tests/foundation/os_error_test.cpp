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

#include <boost/system/error_code.hpp>
#include <boost/system/system_error.hpp>

#include "foundation/thread_start.hpp"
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

// A watch notes the first failure of the system told on its thread while it
// lives, not a name that is not there or is of the wrong kind, and not what
// another thread or an inner watch tells; the failures noted are numbered in
// the order they came, across threads.
TEST(OsErrorTest, AWatchNotesTheFirstFailureOfTheSystemToldOnItsThread) {
  const auto code = [](int value) { return std::error_code(value, std::generic_category()); };
  struct Case {
    const char* name;
    std::vector<std::error_code> told;
    std::error_code noted;
  };
  const Case cases[] = {
      {"nothing told", {}, {}},
      {"a disk error, then no access", {code(EIO), code(EACCES)}, code(EIO)},
      {"names missing, of the wrong kind, too long or looping, then no access",
       {code(ENOENT), code(ENOTDIR), code(EISDIR), code(ENAMETOOLONG), code(ELOOP), code(EACCES)},
       code(EACCES)},
      {"a code of another category", {std::make_error_code(std::future_errc::no_state)},
       std::make_error_code(std::future_errc::no_state)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const System_failure_watch watch;
    for (const std::error_code& told : c.told) (void)with_danish_reason("Filen \"/a/b.csv\" kunne ikke læses", told);
    EXPECT_EQ(watch.failure(), c.noted);
    EXPECT_EQ(watch.number() != 0, static_cast<bool>(c.noted));
  }

  const std::uint64_t start = next_failure_number();
  const System_failure_watch outer;
  (void)user_error_text(std::bad_alloc());  // running out of memory is told in words of its own
  EXPECT_EQ(outer.failure(), std::make_error_code(std::errc::not_enough_memory));
  EXPECT_GT(outer.number(), start);
  std::uint64_t inner_number = 0;
  {
    const System_failure_watch inner;
    (void)danish_reason(code(EMFILE));
    EXPECT_EQ(inner.failure(), code(EMFILE));
    inner_number = inner.number();
  }
  EXPECT_GT(inner_number, outer.number());
  EXPECT_EQ(outer.failure(), std::make_error_code(std::errc::not_enough_memory)) << "the first one stays";
  std::uint64_t elsewhere = 0;
  std::async(std::launch::async, [&] {
    const System_failure_watch theirs;
    (void)danish_reason(code(EIO));
    elsewhere = theirs.number();
  }).get();
  EXPECT_GT(elsewhere, inner_number);
  const System_failure_watch last;
  (void)danish_reason(code(EIO));
  EXPECT_GT(last.number(), elsewhere);
}

// Work a thread starts beside it is watched by that thread's watch, as a
// book's reader reads its two big files at once: a failing disk met on the
// second file is still the system's, whichever file fails first. With no
// thread to be had the work runs on the waiting thread, watched the same.
TEST(OsErrorTest, WorkStartedBesideIsWatchedByTheStartersWatch) {
  const auto eio = std::error_code(EIO, std::generic_category());
  for (const bool threads : {true, false}) {
    SCOPED_TRACE(threads ? "on threads of their own" : "no thread to be had");
    std::optional<Scoped_thread_refusal> refusal;
    if (!threads) refusal.emplace();
    {
      const System_failure_watch watch;
      start_beside([&] { (void)danish_reason(eio); }).get();
      EXPECT_EQ(watch.failure(), eio) << "start_beside";
    }
    {
      const System_failure_watch watch;
      side_by_side(8, 4, [&](std::size_t i) {
        if (i == 7) (void)danish_reason(eio);
      });
      EXPECT_EQ(watch.failure(), eio) << "side_by_side";
    }
    {
      // A watch of the work's own notes for itself, not for the starter's.
      const System_failure_watch starter;
      start_beside([&] {
        const System_failure_watch own;
        (void)danish_reason(eio);
        EXPECT_EQ(own.failure(), eio);
      }).get();
      EXPECT_FALSE(starter.failure());
    }
  }
  // No watch anywhere: nothing is noted, nothing breaks.
  start_beside([&] { (void)danish_reason(eio); }).get();
}

}  // namespace
}  // namespace sarnik
