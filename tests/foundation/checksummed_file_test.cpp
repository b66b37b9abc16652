#include "foundation/checksummed_file.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <optional>
#include <sstream>

#include "foundation/logging_control.hpp"
#include "foundation/md5.hpp"
#include "support/pipe_watch.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

using testing::read_bytes;
using testing::Temp_folder;
using testing::write_bytes;

void write_checksummed(const std::filesystem::path& path, const std::string& content) {
  fingerprint_protected_ofile out(path);
  ASSERT_TRUE(out.is_open());
  out << content;
  out.close();
}

std::string read_checksummed(const std::filesystem::path& path, bool accept_missing = false) {
  fingerprint_protected_ifile in(path, std::ios::binary, accept_missing);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string consistency_text(const std::filesystem::path& path) {
  return "Konsistenscheck fejlede for filen \"" + path.string() + "\"";
}

void expect_refused(const std::filesystem::path& path, bool accept_missing = false) {
  try {
    read_checksummed(path, accept_missing);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), consistency_text(path));
  }
}

TEST(ChecksummedFileTest, WrittenFilesReadBackAndCarryASeededFingerprint) {
  Temp_folder folder;
  const auto path = folder / "kontoplan.csv";
  std::string content = "\"1010\";\"Salg\"\n";
  for (int i = 0; i < 20000; ++i) content += "\"" + std::to_string(i) + "\";\"Linje æøå\"\n";
  write_checksummed(path, content);
  EXPECT_EQ(read_checksummed(path), content);

  const std::string sidecar = read_bytes(folder / "kontoplan.csv.checksum");
  EXPECT_EQ(sidecar.size(), 32u);
  EXPECT_EQ(sidecar.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(sidecar, compute_fingerprint(path));
  EXPECT_NE(sidecar, MD5Sum(content).hexdigest());  // a plain MD5 is no fingerprint
}

TEST(ChecksummedFileTest, ChangedBytesAreRefused) {
  struct Row {
    const char* name;
    std::function<void(const std::filesystem::path& data, const std::filesystem::path& sidecar)> damage;
  };
  const Row rows[] = {
      {"one byte of the data changed",
       [](const auto& data, const auto&) {
         auto bytes = read_bytes(data);
         bytes[3] ^= 1;
         write_bytes(data, bytes);
       }},
      {"data grew by a line end", [](const auto& data, const auto&) { write_bytes(data, read_bytes(data) + "\n"); }},
      {"one digit of the sidecar changed",
       [](const auto&, const auto& sidecar) {
         auto digits = read_bytes(sidecar);
         digits[10] = digits[10] == '0' ? '1' : '0';
         write_bytes(sidecar, digits);
       }},
      {"sidecar in upper case",
       [](const auto&, const auto& sidecar) {
         auto digits = read_bytes(sidecar);
         for (char& c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         ASSERT_NE(digits, read_bytes(sidecar));  // the fingerprint has letters to raise
         write_bytes(sidecar, digits);
       }},
      {"sidecar empty", [](const auto&, const auto& sidecar) { write_bytes(sidecar, ""); }},
      {"data file gone", [](const auto& data, const auto&) { std::filesystem::remove(data); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Temp_folder folder;
    const auto path = folder / "posteringer.csv";
    write_checksummed(path, "\"1\";\"2023-01-01\";\"100,00\"\n");
    row.damage(path, fingerprint_path(path));
    EXPECT_FALSE(validate_fingerprint(path, true));
    expect_refused(path);
    expect_refused(path, true);  // accepting a missing sidecar accepts no wrong one
  }
}

TEST(ChecksummedFileTest, WhiteSpaceAroundTheFingerprintIsAccepted) {
  for (const char* frame : {"%\n", "%\r\n", " %", "\n%\n\n"}) {
    SCOPED_TRACE(frame);
    Temp_folder folder;
    const auto path = folder / "index.csv";
    write_checksummed(path, "\"1\";\"Regnskab\"\n");
    std::string text = frame;
    text.replace(text.find('%'), 1, read_bytes(fingerprint_path(path)));
    write_bytes(fingerprint_path(path), text);
    EXPECT_EQ(read_checksummed(path), "\"1\";\"Regnskab\"\n");
  }
}

TEST(ChecksummedFileTest, AMissingSidecarIsAcceptedOnlyWhenTheCallerSaysSo) {
  Temp_folder folder;
  const auto path = folder / "firma.csv";
  write_bytes(path, "\"firmanavn\";\"A/S\"\n");
  EXPECT_TRUE(validate_fingerprint(path, true));
  EXPECT_FALSE(validate_fingerprint(path, false));
  EXPECT_EQ(read_checksummed(path, true), "\"firmanavn\";\"A/S\"\n");
  expect_refused(path, false);
}

// The error lines that `action` logs.
std::vector<std::string> logged_errors(const Temp_folder& folder, const std::function<void()>& action) {
  std::filesystem::remove(folder / "test.log");
  auto& control = logging::control();
  control.set_level(logging::severity_level::error);
  control.open_log_file(folder / "test.log");
  action();
  control.close_log_file();
  control.set_level(logging::severity_level::info);
  std::vector<std::string> lines;
  std::istringstream in(read_bytes(folder / "test.log"));
  for (std::string line; std::getline(in, line);) {
    const auto start = line.find("[error--]");
    if (start == std::string::npos) continue;
    const auto text = line.find("] ", start + 9);
    lines.push_back(line.substr(text + 2, line.size() - text - 2 - 3));  // without "[$]"
  }
  return lines;
}

TEST(ChecksummedFileTest, FailedChecksLogOneErrorLine) {
  Temp_folder folder;
  const auto path = folder / "firma.csv";
  write_bytes(path, "x");
  for (bool accept : {true, false}) {
    const auto lines = logged_errors(folder, [&] { (void)validate_fingerprint(path, accept); });
    EXPECT_EQ(lines, std::vector<std::string>{"validate_fingerprint: Failed to open \"" +
                                              fingerprint_path(path).string() + "\""});
  }
  const auto gone = folder / "gone.csv";
  write_bytes(fingerprint_path(gone), std::string(32, '0'));
  const auto lines = logged_errors(folder, [&] { EXPECT_FALSE(validate_fingerprint(gone, true)); });
  EXPECT_EQ(lines, std::vector<std::string>{"validate_fingerprint: exception: Kunne ikke åbne filen " + gone.string()});
}

TEST(ChecksummedFileTest, ACheckedFileThatCannotBeOpenedIsReported) {
  Temp_folder folder;
  const auto path = folder / "fakturaer.csv";  // neither file nor sidecar: the check lets it pass
  try {
    read_checksummed(path, true);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "filen kunne ikke åbnes");
  }
}

// A pipe standing as a data file or as its sidecar is damage: the check
// fails at once, as for a folder there, and nothing waits for a writer that
// never comes (the watch gives one, and tells, after a few seconds).
TEST(ChecksummedFileTest, PipesInPlaceOfFileOrSidecarAreDamageNeverWaitedOn) {
  Temp_folder folder;
  struct Case {
    const char* name;
    const char* pipe;     // the name made a pipe
    const char* sidecar;  // the other one, as a good sidecar or data file; empty: none
    bool accept_missing;
    bool check_looks;  // whether the check alone looks at the pipe
  } cases[] = {
      {"the data file, its sidecar good", "a.csv", "a.csv.checksum", false, true},
      {"the data file, without a sidecar that may be missing", "b.csv", "", true, false},
      {"the sidecar", "c.csv.checksum", "c.csv", false, true},
      {"the sidecar that may be missing", "d.csv.checksum", "d.csv", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string data_name = std::string(c.pipe).substr(0, 5);
    const auto path = folder / data_name;
    if (*c.sidecar != 0) {
      write_checksummed(path, "x;y\n");
      std::filesystem::remove(folder / c.pipe);
    }
    testing::Pipe_watch pipes({folder / c.pipe});
    if (c.check_looks) EXPECT_FALSE(validate_fingerprint(path, c.accept_missing));
    expect_refused(path, c.accept_missing);
    pipes.stop();
    EXPECT_FALSE(pipes.released()) << "waited on the pipe";
  }
}

TEST(ChecksummedFileTest, SidecarPathAppendsToTheWholeName) {
  EXPECT_EQ(fingerprint_path("/a/b/kontoplan.csv"), std::filesystem::path("/a/b/kontoplan.csv.checksum"));
  EXPECT_EQ(fingerprint_path("/a/b/testfil"), std::filesystem::path("/a/b/testfil.checksum"));
  EXPECT_EQ(fingerprint_path("slægtslinje.csv"), std::filesystem::path("slægtslinje.csv.checksum"));
}

TEST(ChecksummedFileTest, WriteFingerprintSealsAnExistingFile) {
  Temp_folder folder;
  const auto path = folder / "bilag.csv";
  write_bytes(path, "x\n");
  write_fingerprint(path);
  EXPECT_EQ(read_checksummed(path), "x\n");
  try {
    write_fingerprint(folder / "missing.csv");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Kunne ikke åbne filen " + (folder / "missing.csv").string());
  }
  EXPECT_FALSE(std::filesystem::exists(fingerprint_path(folder / "missing.csv")));
}

// Appending carries the fingerprint on, from the sum a check handed out or
// from the file itself, to the same sidecar as sealing the grown file anew;
// a check that fails hands out nothing.
TEST(ChecksummedFileTest, AppendingCarriesTheFingerprintOn) {
  Temp_folder folder;
  for (const bool carried : {false, true}) {
    SCOPED_TRACE(carried ? "carried on" : "read again");
    const auto path = folder / (carried ? "a.csv" : "b.csv");
    write_checksummed(path, "first\n");
    std::optional<MD5Sum> present;
    ASSERT_TRUE(validate_fingerprint(path, false, carried ? &present : nullptr));
    EXPECT_EQ(present.has_value(), carried);
    append_to_checksummed_file(path, "second\n", present ? &*present : nullptr);
    EXPECT_EQ(read_checksummed(path), "first\nsecond\n");
    const std::string sidecar = read_bytes(fingerprint_path(path));
    write_fingerprint(path);
    EXPECT_EQ(sidecar, read_bytes(fingerprint_path(path)));
  }
  const auto changed = folder / "c.csv";
  write_checksummed(changed, "x\n");
  write_bytes(changed, "y\n");
  std::optional<MD5Sum> present;
  EXPECT_FALSE(validate_fingerprint(changed, false, &present));
  EXPECT_FALSE(present.has_value());
}

TEST(ChecksummedFileTest, AWriterWithoutCloseChangesNothing) {
  Temp_folder folder;
  const auto path = folder / "kassekladde.csv";
  write_checksummed(path, "old\n");
  {
    fingerprint_protected_ofile out(path);
    out << "half a daybook";
  }  // as when an exception passes
  EXPECT_EQ(read_checksummed(path), "old\n");
  EXPECT_EQ(folder.names(), (std::set<std::string>{"kassekladde.csv", "kassekladde.csv.checksum"}));
}

TEST(ChecksummedFileTest, AWriterThatCannotOpenReportsOnClose) {
  Temp_folder folder;
  const auto path = folder / "no such folder" / "stamdata.csv";
  fingerprint_protected_ofile out(path);
  EXPECT_FALSE(out.is_open());
  EXPECT_FALSE(out.good());
  out << "ignored";
  try {
    out.close();
    FAIL() << "no exception";
  } catch (const Write_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Kunne ikke oprette filen \"" + path.string() + "\":\nFilen eller mappen findes ikke");
  }
  EXPECT_THROW(out.close(), Write_error);  // and again
}

TEST(ChecksummedFileTest, ClosingTwiceAfterSuccessDoesNothingMore) {
  Temp_folder folder;
  const auto path = folder / "varer.csv";
  fingerprint_protected_ofile out(path);
  out << "a";
  out.close();
  EXPECT_FALSE(out.is_open());
  out.close();
  out << "b";  // a closed stream takes nothing
  EXPECT_FALSE(out.good());
  EXPECT_EQ(read_checksummed(path), "a");
}

}  // namespace
}  // namespace sarnik
