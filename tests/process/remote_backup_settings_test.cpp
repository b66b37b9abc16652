// The built program started with remote-backup settings typed wrong (a
// handshake constant of the wrong length, or a folder or a pipe named as the
// settings file), or with good settings and an upload folder it cannot use.
// A Danish message says which setting, file or folder is wrong, no
// internal-error dialogue shows, and the list of books opens with the remote
// backup off for the run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "process/process_kit.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;
using namespace process_kit;

TEST(RemoteBackupSettings, ASettingOrUploadFolderThatCannotWorkIsToldInDanishAndTheBookListShown) {
  const std::string constant_rule =
      "remote backup is off: Indstillingen handshake_constant skal være på præcis 22 tegn,\nsom serveren til "
      "fjernsikkerhedskopiering har opgivet dem,\nmen ";
  const std::string file_told =
      "remote backup is off: Filen med indstillinger til fjernsikkerhedskopiering kan ikke bruges:\n";
  const auto settings_file = [](const std::string& constant) {
    return [constant](const fs::path& home) {
      const fs::path file = home / "fjernkopi.cfg";
      testing::write_bytes(file, "target_override=127.0.0.1\nport_override=7001\nhandshake_constant=" + constant + "\n");
      return file;
    };
  };
  struct Row {
    const char* name;
    std::function<fs::path(const fs::path& home)> config;
    std::string told;  // in the log, with "PATH" for the settings file and "DATA" for the data folder
    std::function<void(const fs::path& data)> prepare = [](const fs::path&) {};
  };
  const Row rows[] = {
      {"a constant of 21 characters", settings_file("0123456789abcdefghijk"), constant_rule + "er på 21 tegn."},
      {"a folder as the settings file",
       [](const fs::path& home) {
         fs::create_directory(home / "indstillinger");
         return home / "indstillinger";
       },
       file_told + "\"PATH\" er en mappe, ikke en fil"},
      {"a pipe as the settings file",
       [](const fs::path& home) {
         EXPECT_EQ(::mkfifo((home / "rør.cfg").c_str(), 0600), 0);
         return home / "rør.cfg";
       },
       file_told + "\"PATH\" er ikke en almindelig fil"},
      {"a file where the upload folder belongs", settings_file("0123456789abcdefghijkl"),
       "remote backup is off: Kolvaro kunne ikke gøre sin mappe til fjernsikkerhedskopiering klar:\nFejl ved "
       "\"DATA/up/t\":\nEn del af stien er ikke en mappe\nPrøv igen.\n\nFjernsikkerhedskopiering er slået fra, indtil "
       "Kolvaro startes igen.",
       [](const fs::path& data) {
         fs::create_directories(data);
         testing::write_bytes(data / "up", "no folder");
       }},
  };
  Display display;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::Temp_folder home;
    const fs::path config = row.config(home.path());
    const fs::path data = home.path() / "appdata" / "Kolvaro";
    row.prepare(data);
    std::string told = row.told;
    if (const auto at = told.find("PATH"); at != std::string::npos) told.replace(at, 4, config.string());
    if (const auto at = told.find("DATA"); at != std::string::npos) told.replace(at, 4, data.string());
    Program kolvaro(display, home.path(), {"--uploader-config", config.string()});
    EXPECT_EQ(kolvaro.data_folder(), data);
    kolvaro.start_up();
    kolvaro.answer("Problem ved fjernsikkerhedskopiering", "Return", 20s);
    EXPECT_TRUE(kolvaro.has_window("Kolvaro - Vælg regnskab"));
    EXPECT_FALSE(kolvaro.has_window("Ups... Intern fejl! - Kolvaro lukkes"));
    const std::string log = kolvaro.log();
    EXPECT_NE(log.find(told), std::string::npos) << log;
    EXPECT_EQ(log.find("kolvaro main exception"), std::string::npos) << "no internal error";
    EXPECT_EQ(log.find("gained upload authority"), std::string::npos) << "the remote backup is off";
  }
}

}  // namespace
}  // namespace sarnik
