// The installation's standard charts: which files count, their order, the
// path of each, and the two ways a broken installation is reported.
#include <gtest/gtest.h>

#include "kolvaro_engine/standard_charts.hpp"
#include "kolvaro_engine/stored_book_fixture.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

using testing::Temp_folder;
using testing::write_bytes;

// A copy of the complete installation fixture whose chart folder holds
// exactly `files` (a name ending in '/' is a folder).
std::filesystem::path install_copy(const Temp_folder& scratch, const std::vector<std::string>& files) {
  const auto bin = scratch / "bin";
  std::filesystem::copy(KOLVARO_FIXTURES "/installation/complete", bin, std::filesystem::copy_options::recursive);
  std::filesystem::remove_all(bin / "kontoplaner");
  std::filesystem::create_directory(bin / "kontoplaner");
  for (const std::string& f : files) {
    if (f.ends_with('/'))
      std::filesystem::create_directory(bin / "kontoplaner" / f.substr(0, f.size() - 1));
    else
      write_bytes(bin / "kontoplaner" / f, "x");
  }
  return bin;
}

struct Installation {
  explicit Installation(const std::vector<std::string>& charts)
      : files(install_copy(scratch, charts) / "kolvaro", scratch / "data", "", "") {}
  Temp_folder scratch;
  Kolvaro_installation_files files;
};

// Lists show each chart by its title, but two charts of one title by their
// file names: no two rows read alike.
TEST(StandardCharts, ListsTheCsvFilesInByteOrder) {
  Installation installation(
      {"Ø-selskab.csv", "b.CSV", "A.csv", "A.CSV", "noter.txt", "csv", "undermappe/", "z.csv.bak"});
  const Standard_charts charts(installation.files);
  EXPECT_EQ(charts.names(), (std::vector<std::string>{"A.CSV", "A.csv", "b.CSV", "Ø-selskab.csv"}));
  EXPECT_EQ(charts.labels(), (std::vector<std::string>{"A.CSV", "A.csv", "b", "Ø-selskab"}));
  EXPECT_EQ(charts.get_path(2), installation.files.get_charts_folder() / "b.CSV");
  EXPECT_EQ(charts.get_path(4), std::filesystem::path());
}

// A user chooses a chart by its name, not by its file's.
TEST(StandardCharts, TitlesLeaveOutTheFileType) {
  const struct {
    const char* file;
    const char* title;
  } cases[] = {{"Selskab med debitorer.csv", "Selskab med debitorer"},
               {"b.CSV", "b"},
               {"Ø-selskab.csv", "Ø-selskab"},
               {"noter", "noter"},
               {"z.csv.bak", "z.csv.bak"}};
  for (const auto& c : cases) EXPECT_EQ(chart_title(c.file), c.title) << c.file;
}

TEST(StandardCharts, BrokenInstallations) {
  Installation empty({"læs mig.txt"});
  EXPECT_EQ(test::error_of([&] { Standard_charts{empty.files}; }),
            "Kolvaro er ikke korrekt installeret: kontoplaner ikke fundet");

  Installation gone({"A.csv"});
  std::filesystem::remove_all(gone.files.get_charts_folder());
  EXPECT_NE(test::error_of([&] { Standard_charts{gone.files}; }).find("directory_iterator::directory_iterator"),
            std::string::npos);
}

}  // namespace
}  // namespace sarnik
