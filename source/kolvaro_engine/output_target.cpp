#include "kolvaro_engine/output_target.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

#include "foundation/folder_checks.hpp"
#include "foundation/utf_convert.hpp"

namespace sarnik {

namespace fs = std::filesystem;

bool lies_in_data_folder(const fs::path& target, const fs::path& data_folder) {
  if (data_folder.empty()) return false;
  // A book folder may be a link to another disk; what lies there is the
  // book's as much as what lies in the data folder itself.
  std::vector<fs::path> folders{data_folder};
  std::error_code error;
  for (fs::directory_iterator it(data_folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_symlink(error) && it->is_directory(error)) folders.push_back(it->path());
  }
  // By name (also where nothing exists yet, as behind a link to a file not
  // made), and by the folders themselves, which another mount of them names
  // differently.
  return std::any_of(folders.begin(), folders.end(),
                     [&](const fs::path& folder) { return lies_in_folder(target, folder); }) ||
         lies_in_any_folder(target, folders);
}

std::string data_folder_refusal_text(const fs::path& target, const fs::path& data_folder, bool is_folder) {
  const auto text = [](const fs::path& path) { return utf_convert::repair_utf8(path.string(), utf_convert::no_limit); };
  return std::string(is_folder ? "Mappen" : "Filen") + " \"" + text(target) + "\"\nligger i Kolvaros datamappe \"" +
         text(data_folder) +
         "\", som rummer regnskaberne.\nIntet må gemmes her, da det kan overskrive et regnskab.\n\n"
         "Vælg venligst en anden mappe.";
}

}  // namespace sarnik
