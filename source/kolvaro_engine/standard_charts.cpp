/*
 * Lists the chart files once, at construction; labels and get_path follow that same order, so a
 * row's position in the labels is the index for get_path.
 */
#include "kolvaro_engine/standard_charts.hpp"

#include <map>
#include <stdexcept>

#include "foundation/danish_locale.hpp"
#include "kolvaro_engine/file_operations.hpp"

namespace sarnik {

// The reference is kept for get_path, so installation_files must outlive this object.
Standard_charts::Standard_charts(const Kolvaro_installation_files& installation_files)
    : installation_files_(installation_files) {
  // The set comes sorted by byte value.
  for (const std::string& name : folder_entry_names(installation_files.get_charts_folder()))
    if (to_lower(std::filesystem::path(name).extension().string()) == ".csv") names_.push_back(name);
  if (names_.empty()) throw std::runtime_error("Kolvaro er ikke korrekt installeret: kontoplaner ikke fundet");
}

std::filesystem::path Standard_charts::get_path(std::size_t index) const {
  if (index >= names_.size()) return {};
  return installation_files_.get_charts_folder() / names_[index];
}

std::vector<std::string> Standard_charts::labels() const {
  std::map<std::string, int> same_title;
  // Titles are counted before any label is chosen: "A.CSV", "A.csv" and "B.csv" count A twice and
  // B once, giving "A.CSV", "A.csv" and "B".
  for (const std::string& name : names_) ++same_title[chart_title(name)];
  std::vector<std::string> labels;
  labels.reserve(names_.size());
  for (const std::string& name : names_) labels.push_back(same_title[chart_title(name)] > 1 ? name : chart_title(name));
  return labels;
}

std::string chart_title(const std::string& file_name) {
  const std::filesystem::path path(file_name);
  if (to_lower(path.extension().string()) != ".csv") return file_name;
  // Only the last extension goes: "Plan.v2.CSV" has 11 bytes, loses 4 and leaves "Plan.v2".
  return file_name.substr(0, file_name.size() - path.extension().string().size());
}

}  // namespace sarnik
