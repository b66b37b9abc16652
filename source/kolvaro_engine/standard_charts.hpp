#pragma once
// The standard charts of accounts that the installation supplies: the ".csv"
// files of its folder kontoplaner, from which a new book takes its chart and
// an existing chart takes accounts.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "kolvaro_engine/installation_files.hpp"

namespace sarnik {

class Standard_charts {
 public:
  // Lists the chart folder (not its sub-folders): every entry whose extension,
  // lower-cased, is ".csv". Throws the listing's filesystem error
  // ("directory_iterator::directory_iterator") and std::runtime_error
  // "Kolvaro er ikke korrekt installeret: kontoplaner ikke fundet" when no
  // chart is there.
  explicit Standard_charts(const Kolvaro_installation_files& installation_files);

  // The file names (with extension) in ascending byte order.
  const std::vector<std::string>& names() const { return names_; }
  // How a list shows each chart, in the order of names(): its title
  // (chart_title), but where two charts have one title ("A.csv" beside
  // "A.CSV") their file names, so that no two rows read alike.
  std::vector<std::string> labels() const;
  // The chart folder joined with names()[index]; an empty path for an index
  // outside the list.
  std::filesystem::path get_path(std::size_t index) const;

 private:
  const Kolvaro_installation_files& installation_files_;
  std::vector<std::string> names_;
};

// A chart as the user sees it named: its file name without the ".csv"
// extension (in whatever case), the file name itself when it has none.
std::string chart_title(const std::string& file_name);

}  // namespace sarnik
