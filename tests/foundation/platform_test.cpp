// The platform layer: error texts, opening files, environment, identifiers and
// version texts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "foundation/environment.hpp"
#include "foundation/logging_control.hpp"
#include "foundation/metadata_lookup.hpp"
#include "foundation/open_file.hpp"
#include "foundation/os_error.hpp"
#include "foundation/uuid.hpp"
#include "foundation/version.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;

// A file that doesn't exist yet reads as an empty string, so a poll may call this before the file
// is made.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Polls for a condition that another process or thread makes true.
template <class Condition>
bool eventually(Condition condition) {
  // 500 rounds of 20 ms give a slow machine about ten seconds, while a condition that is already
  // true costs no wait.
  for (int i = 0; i < 500; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last look, for a condition that came true during the final sleep.
  return condition();
}

// Sets an environment variable for the test's life.
class Scoped_env {
 public:
  Scoped_env(const char* name, const std::string& value) : name_(name) {
    // The old value is copied at once, because the setenv below may invalidate the pointer that
    // getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~Scoped_env() {
    // A variable that was unset is unset again rather than left empty, which for PATH and the like
    // is not the same.
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; the callers here pass
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(WindowsErrorTest, MessagesOfCodes) {
  EXPECT_EQ(Windows_error(0).message, "");
  EXPECT_EQ(Windows_error(2).message, "Windows error code 2H: No such file or directory");
  EXPECT_EQ(Windows_error(13).message, "Windows error code dH: Permission denied");
  // 99999 is 1869f in hex. A code without a system text ends after the H, with no colon.
  EXPECT_EQ(Windows_error(99999).message, "Windows error code 1869fH");
  // A negative code is shown as its 32-bit pattern, so -1 gives eight f's.
  EXPECT_EQ(Windows_error(-1).message, "Windows error code ffffffffH");
  std::ostringstream os;
  os << Windows_error(2);
  EXPECT_EQ(os.str(), Windows_error(2).message);
  EXPECT_EQ(Windows_error(2).code, 2);
}

class OpenFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder carries the running test's name, so tests of this fixture don't meet in one
    // folder.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::path(KOLVARO_BINARY_DIR) / "test_open_file" / info->name();
    // Clears what an aborted earlier run left; an old args.txt would end a wait before the script
    // had run.
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "bin");
    log_ = folder_ / "log.txt";
    logging::control().open_log_file(log_);
  }
  void TearDown() override {
    logging::control().close_log_file();
    // The opener outlives a test, and a lambda left in place could refer to locals of a test that
    // has ended.
    set_file_opener({});
    fs::remove_all(folder_);
  }
  // A stand-in for xdg-open that records its arguments and working folder.
  void fake_xdg_open(int exit_status) {
    const fs::path script = folder_ / "bin" / "xdg-open";
    // The script writes to a .tmp name and renames it when done, so a test that sees the output
    // file exist reads it whole.
    std::ofstream(script) << "#!/bin/sh\n"
                          << "{ echo \"$#\"; for a in \"$@\"; do echo \"[$a]\"; done; pwd; } > \"$KOLVARO_OPEN_OUT.tmp\"\n"
                          << "mv \"$KOLVARO_OPEN_OUT.tmp\" \"$KOLVARO_OPEN_OUT\"\n"
                          << "exit " << exit_status << "\n";
    fs::permissions(script, fs::perms::owner_all);
  }
  std::string log_text() { return read_file(log_); }
  fs::path folder_;
  fs::path log_;
};

TEST_F(OpenFileTest, FileNameWithShellCharactersStaysOneArgument) {
  fake_xdg_open(0);
  const fs::path out = folder_ / "args.txt";
  // The fake's folder comes first, so it wins over an installed xdg-open; the other two supply mv
  // for the script.
  Scoped_env path("PATH", (folder_ / "bin").string() + ":/usr/bin:/bin");
  Scoped_env out_env("KOLVARO_OPEN_OUT", out.string());
  const fs::path file = folder_ / "bilag; rm -rf x $(echo y) `z` 'q' \"a b\" *.pdf";
  std::ofstream(file) << "x";
  os_open_file(file);
  ASSERT_TRUE(eventually([&] { return fs::exists(out); }));
  // The script wrote the argument count, each argument in brackets and its working folder. One
  // argument holding the whole name shows that no shell split or expanded it, and the last line
  // that the program starts in the file's own folder.
  EXPECT_EQ(read_file(out), "1\n[" + file.string() + "]\n" + folder_.string() + "\n");
  // A success logs nothing after the opening line.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(log_text().find("os_open_file"), std::string::npos);
}

TEST_F(OpenFileTest, MissingXdgOpenIsOnlyLogged) {
  // The bin folder is empty here and is the whole PATH, so an xdg-open installed on the machine
  // can't be found.
  Scoped_env path("PATH", (folder_ / "bin").string());
  os_open_file(folder_ / "faktura.pdf");
  EXPECT_NE(log_text().find("][error--]["), std::string::npos);
  // Read without polling: a missing program must be in the log by the time os_open_file returns.
  // Code 2 is the system's "no such file".
  EXPECT_NE(log_text().find("] os_open_file, ::ShellExecuteW failed: Windows error code 2H: No such file or directory[$]"),
            std::string::npos)
      << log_text();
}

TEST_F(OpenFileTest, FailingXdgOpenIsLoggedLater) {
  fake_xdg_open(3);
  const fs::path out = folder_ / "args.txt";
  Scoped_env path("PATH", (folder_ / "bin").string() + ":/usr/bin:/bin");
  Scoped_env out_env("KOLVARO_OPEN_OUT", out.string());
  os_open_file(folder_ / "ukendt.xyz");
  // The exit status is known only once the script has ended, so this log line has to be waited
  // for.
  ASSERT_TRUE(eventually([&] { return log_text().find("os_open_file") != std::string::npos; }));
  EXPECT_NE(log_text().find("] os_open_file, ::ShellExecuteW failed: xdg-open ended with exit status 3[$]"),
            std::string::npos)
      << log_text();
}

// The caller that asks is told when nothing could show the file: at once
// when xdg-open is missing, later (from the waiting thread) when it fails, and
// never when it succeeds.
TEST_F(OpenFileTest, AFailureToShowIsToldToTheCaller) {
  const struct {
    const char* name;
    int exit_status;  // -1: no xdg-open at all
    bool told;
  } cases[] = {{"no xdg-open", -1, true}, {"no program for the type", 3, true}, {"shown", 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes away the previous round's script, which would otherwise answer in a round that wants
    // none.
    fs::remove(folder_ / "bin" / "xdg-open");
    if (c.exit_status >= 0) fake_xdg_open(c.exit_status);
    // Each case has its own output file; a shared one would already exist from the round before
    // and end the wait too early.
    const fs::path out = folder_ / (std::string("args ") + c.name);
    Scoped_env path("PATH", (folder_ / "bin").string() + (c.exit_status >= 0 ? ":/usr/bin:/bin" : ""));
    Scoped_env out_env("KOLVARO_OPEN_OUT", out.string());
    // Atomic, because the listener may run on the thread that waits for xdg-open while this one
    // reads the count.
    std::atomic<int> told{0};
    os_open_file(folder_ / "faktura.pdf", [&told] { ++told; });
    if (c.exit_status >= 0) ASSERT_TRUE(eventually([&] { return fs::exists(out); }));
    if (c.told) {
      ASSERT_TRUE(eventually([&] { return told.load() > 0; }));
    } else {
      // That no call comes can't be waited for, so a wrong one gets 200 ms to show up before the
      // count is compared.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(told.load(), c.told ? 1 : 0);
  }
  // A replaced opener that throws has failed too.
  int told = 0;
  set_file_opener([](const fs::path&) { throw std::runtime_error("ingen fremviser"); });
  os_open_file("faktura.pdf", [&told] { ++told; });
  // A plain int, read straight after the call: a replaced opener's failure is told before
  // os_open_file returns.
  EXPECT_EQ(told, 1);
  os_open_file("faktura.pdf");  // without a listener the failure is only swallowed
}

TEST_F(OpenFileTest, ReplacedOpenerReceivesThePath) {
  std::vector<fs::path> opened;
  set_file_opener([&](const fs::path& p) { opened.push_back(p); });
  os_open_file("hjælp.pdf");
  EXPECT_EQ(opened, std::vector<fs::path>{"hjælp.pdf"});
}

TEST(EnvironmentTest, Lookups) {
  Scoped_env danish("KOLVARO_TEST_DANISH", "Ærø Å");
  Scoped_env bad("KOLVARO_TEST_BAD", "a\xFF");
  Scoped_env empty("KOLVARO_TEST_EMPTY", "");
  ::unsetenv("KOLVARO_TEST_UNSET");
  // A set but empty variable and an unset one both give "", so callers can't tell them apart. A
  // byte that is no UTF-8, as in "a\xFF", comes back as U+FFFD, the bytes EF BF BD.
  const struct {
    const char* name;
    std::string value;
  } rows[] = {
      {"KOLVARO_TEST_DANISH", "Ærø Å"},
      {"KOLVARO_TEST_BAD", "a\xEF\xBF\xBD"},
      {"KOLVARO_TEST_EMPTY", ""},
      {"KOLVARO_TEST_UNSET", ""},
      {"", ""},
      {"KOLVARO_TEST_DANISH=x", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(get_environment_variable(row.name), row.value) << row.name;
  // The length 21 covers the 19 letters of the name, the NUL and the x. A lookup that stopped at
  // the NUL would find the Danish variable and return its value.
  EXPECT_EQ(get_environment_variable(std::string_view("KOLVARO_TEST_DANISH\0x", 21)), "");
}

TEST(UuidTest, RandomVersionFourTexts) {
  // The fixed 4 is the version digit, and [89ab] holds the two variant bits 10 at the top of its
  // digit.
  static const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string uuid = new_uuid_string();
    EXPECT_EQ(uuid.size(), 36u);
    EXPECT_TRUE(std::regex_match(uuid, form)) << uuid;
    seen.insert(uuid);
  }
  std::string from_thread;
  std::thread([&] { from_thread = new_uuid_string(); }).join();
  EXPECT_TRUE(std::regex_match(from_thread, form));
  seen.insert(from_thread);
  // 200 texts from this thread and one from another must all differ; a generator that started
  // alike in each thread would repeat one and leave 200.
  EXPECT_EQ(seen.size(), 201u);
}

TEST(VersionTest, Texts) {
  EXPECT_EQ(platform_name(), "Linux 64bit");
  EXPECT_EQ(version_line(), "Kolvaro version 1.0.22, Linux 64bit");
  const std::string text = version_text();
  EXPECT_TRUE(text.starts_with(version_line() + "\n"));
  EXPECT_TRUE(text.ends_with("\n"));
  // Two line ends: the version line and exactly one more line after it.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  EXPECT_EQ(help_version_text(), text);
}

TEST(MetadataLookupTest, NameAndVersion) {
  const std::map<std::string, std::string> metadata{{"Regnskabsnavn", "Æblegården 2024"},
                                                    {"Kolvaro-version", "Kolvaro version 1.0.22, Linux 64bit"}};
  EXPECT_EQ(metadata_book_name(metadata), "Æblegården 2024");
  EXPECT_EQ(metadata_program_version(metadata), "Kolvaro version 1.0.22, Linux 64bit");
  EXPECT_EQ(metadata_book_name({}), "");
  // Keys are matched with their case, so the lower-case key isn't found, and a missing key gives
  // an empty text.
  EXPECT_EQ(metadata_program_version({{"regnskabsnavn", "x"}}), "");
}

}  // namespace
}  // namespace sarnik
