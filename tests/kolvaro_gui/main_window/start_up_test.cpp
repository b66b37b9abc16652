// Whole starts of the program (kolvaro_main) in a child process: the fatal
// ends of a start with their texts, a run with a log file closed by the user,
// and the start-up message. The child answers dialogues and closes the window
// from a timer, and writes what it saw into a file of the scene.
#include "kolvaro_gui/gui_test_kit.hpp"

#include <gmock/gmock.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "foundation/sentinel.hpp"
#include "foundation/version.hpp"
#include "kolvaro_engine/helper_process.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "kolvaro_gui/main_window/kolvaro_main.hpp"
#include "kolvaro_gui/main_window/main_window.hpp"
#include "kolvaro_gui/toolkit/wait_indicator.hpp"
#include "remote_backup/uploader_parameters.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;

// The scene's folder is handed to the child through the environment: a death
// test's child runs the test body again from its start.
constexpr const char* scene_variable = "KOLVARO_START_TEST_SCENE";

class Start_scene {
 public:
  Start_scene() {
    if (const char* inherited = std::getenv(scene_variable)) {
      root_ = inherited;
      return;
    }
    char pattern[] = "/tmp/kolvaro-start-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    root_ = pattern;
    owner_ = true;
    ::setenv(scene_variable, pattern, 1);
  }
  ~Start_scene() {
    if (!owner_) return;
    ::unsetenv(scene_variable);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  Start_scene(const Start_scene&) = delete;
  Start_scene& operator=(const Start_scene&) = delete;

  // A fresh folder for one start: bin (a copy of the installation with the
  // program's name in it), data (APPDATA), tmp (TMPDIR). Made the same way
  // again in the child.
  fs::path prepare(const std::string& name) const {
    const fs::path folder = root_ / name;
    fs::remove_all(folder);
    fs::create_directories(folder / "data");
    fs::create_directories(folder / "tmp");
    fs::copy(KOLVARO_SOURCE_DIR "/installation", folder / "bin", fs::copy_options::recursive);
    return folder;
  }

 private:
  fs::path root_;
  bool owner_ = false;
};

// What the child's timer does once the main window shows.
enum class When_shown { close, abort };

// The child's data folder data/Kolvaro (APPDATA is data): `usual` holds the
// upload authority; `none` sets no APPDATA, XDG_DATA_HOME or HOME; `read_only`
// is made without write permission, and the child gives up the capabilities
// that let root write there anyway; `as_prepared` is left as the test made it.
enum class Data_folder { usual, none, read_only, as_prepared };

struct Child_start {
  fs::path folder;
  std::vector<std::string> arguments;  // after the program
  When_shown when_shown = When_shown::close;
  Data_folder data_folder = Data_folder::usual;
  // Another running Kolvaro holds the index's lock for the whole start, as
  // a system backup does for its whole run.
  bool index_held_elsewhere = false;
};

// This process keeps only the capabilities that do not override permission
// bits: run by root, it then obeys a folder's mode as any user does.
void drop_file_capabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return;
  for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
    data[0].effective &= ~(1u << capability);
    data[0].permitted &= ~(1u << capability);
    data[0].inheritable &= ~(1u << capability);
  }
  ::syscall(SYS_capset, &header, data);
}

// The child's record: one line per dialogue seen ("dialogue", its title and
// its texts, separated by '\x1f') and one for the main window when it showed.
fs::path record_path(const fs::path& folder) { return folder / "seen.txt"; }

const Child_start* running_start = nullptr;

void record(const std::vector<std::string>& fields) {
  std::ofstream out(record_path(running_start->folder), std::ios::app | std::ios::binary);
  for (std::size_t i = 0; i < fields.size(); ++i) out << (i > 0 ? "\x1f" : "") << fields[i];
  out << '\x1e';
}

void drive_child(void*) {
  Fl::repeat_timeout(0.05, drive_child);
  static bool closed = false;
  if (Fl_Window* dialogue = Fl::modal()) {
    // The wait dialogues end by themselves.
    if (!dialogue->shown() || dynamic_cast<Wait_indicator_dialogue*>(dialogue) != nullptr) return;
    const gui_test::Dialogue_snapshot seen = gui_test::snapshot(*dialogue);
    std::vector<std::string> fields{"dialogue", seen.title};
    fields.insert(fields.end(), seen.texts.begin(), seen.texts.end());
    record(fields);
    dialogue->hide();
    return;
  }
  auto* window = dynamic_cast<Kolvaro_main_window*>(Fl::first_window());
  if (window == nullptr || !window->shown() || closed) return;
  if (running_start->when_shown == When_shown::abort) std::abort();
  std::ostringstream zoom;
  zoom << look_and_feel.zoom_;
  record({"window", window->label(), zoom.str()});
  closed = true;
  window->do_callback();  // the close box
}

// The child: its environment, the dialogue closer of the fatal path, the
// driver, then the whole run; ends the process with its status.
[[noreturn]] void run_child(const Child_start& start, bool fatal_expected) {
  running_start = &start;
  for (const char* name : {"APPDATA", "XDG_DATA_HOME", "HOME"}) ::unsetenv(name);
  if (start.data_folder != Data_folder::none) ::setenv("APPDATA", (start.folder / "data").c_str(), 1);
  // The upload authority is held here, so the program's upload thread waits
  // for it and reports nothing (a build without a backup server would tell
  // once that it finds none).
  static std::unique_ptr<Sentinel> upload_authority;
  if (start.data_folder == Data_folder::read_only) {
    fs::create_directories(start.folder / "data" / "Kolvaro");
    fs::permissions(start.folder / "data" / "Kolvaro", fs::perms::owner_read | fs::perms::owner_exec);
    drop_file_capabilities();
  } else if (start.data_folder == Data_folder::usual) {
    const fs::path upload_folder = start.folder / "data" / "Kolvaro" / "up";
    fs::create_directories(upload_folder);
    upload_authority = Sentinel::lock(upload_folder / "owner", 1);
  }
  static std::unique_ptr<testing::Helper_process> index_holder;
  if (start.index_held_elsewhere) {
    const fs::path index = start.folder / "data" / "Kolvaro" / "index.csv";
    index_holder = std::make_unique<testing::Helper_process>(
        [index]() -> testing::Helper_process::Holding { return std::shared_ptr<Sentinel>(Sentinel::lock(index, 1)); });
  }
  ::setenv("TMPDIR", (start.folder / "tmp").c_str(), 1);
  gui_test::initialise_gui();
  if (fatal_expected)
    gui_test::close_error_dialogues_to_stderr();
  Fl::add_timeout(0.05, drive_child);
  const fs::path program = start.folder / "bin" / "kolvaro";
  std::vector<std::string> texts{program.string()};
  texts.insert(texts.end(), start.arguments.begin(), start.arguments.end());
  std::vector<char*> argv;
  for (std::string& t : texts) argv.push_back(t.data());
  argv.push_back(nullptr);
  std::exit(kolvaro_main(static_cast<int>(texts.size()), argv.data(), program));
}

std::vector<std::vector<std::string>> seen_by_child(const fs::path& folder) {
  std::ifstream in(record_path(folder), std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::vector<std::string>> records;
  std::size_t start = 0;
  for (std::size_t end; (end = all.find('\x1e', start)) != std::string::npos; start = end + 1) {
    std::vector<std::string> fields;
    std::string record = all.substr(start, end - start);
    std::size_t f = 0;
    for (std::size_t g; (g = record.find('\x1f', f)) != std::string::npos; f = g + 1)
      fields.push_back(record.substr(f, g - f));
    fields.push_back(record.substr(f));
    records.push_back(std::move(fields));
  }
  return records;
}

// The names in the child's temporary folder.
std::set<std::string> temporary_entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder / "tmp")) names.insert(e.path().filename().string());
  return names;
}

// A pattern matching `text` literally.
std::string literally(const std::string& text) {
  std::string pattern;
  for (char c : text) {
    if (std::string_view(".[]{}()*+?^$|\\").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

std::string fatal_dialogue_with(const std::string& text) {
  return "dialogue title: Ups\\.\\.\\. Intern fejl! - Kolvaro lukkes\ndialogue text: .*Fejlbeskrivelse:\n" +
         literally(text) + "\n";
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

TEST(StartUp, FatalEnds) {
  Start_scene scene;
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::function<void(const fs::path& folder)> prepare;
    std::string expected;  // pattern of the child's stderr
    // Left behind: the program's temporary folder of a start that ended
    // while it existed without leaving the start's frames (an exception
    // leaving the start removes it on the way out).
    bool temporary_folder_left;
  };
  const auto no_change = [](const fs::path&) {};
  const Case cases[] = {
      {"throw", {"--throw"}, no_change, fatal_dialogue_with("du bad selv om det!"), false},
      {"trap beats throw", {"--throw", "--trap"}, no_change,
       fatal_dialogue_with("Noget gik helt galt (formentlig pointerfejl)...  Kolvaro lukkes"), false},
      {"no data folder", {}, no_change, fatal_dialogue_with("Environment variabel 'APPDATA' er ikke defineret"),
       false},
      {"no standard chart", {},
       [](const fs::path& f) {
         for (const auto& e : fs::directory_iterator(f / "bin" / "kontoplaner")) fs::remove(e.path());
         write_text(f / "bin" / "kontoplaner" / "læs mig.txt", "");
       },
       fatal_dialogue_with("Kolvaro er ikke korrekt installeret: kontoplaner ikke fundet"), false},
      {"a standard chart with a bad ERST number", {},
       [](const fs::path& f) {
         write_text(f / "bin" / "kontoplaner" / "Forkert.csv",
                    "\"Kontonummer\";\"Tekst\";\"Kontotype\";\"Genvej\";\"Momskode\";\"Sum fra\";"
                    "\"Saldo i kladdevindue\";\"ERST kontonummer\";\"Yderligere genveje\"\n"
                    "\"1010\";\"Salg\";\"i\";;;;;\"9999\";\n");
       },
       "Fejlbeskrivelse:\nFejl detekteret i konsistenscheck af standardkontoplan 'Forkert\\.csv': Konto 1010 "
       "henviser til ERST-konto 9999",
       true},
      {"empty user agent", {"--uploader-config", "CONFIG"},
       [](const fs::path& f) { write_text(f / "uploader.cfg", "user_agent_string=\n"); },
       fatal_dialogue_with("Fejl detekteret i Uploader: indgangsbetingelse ikke opfyldt:\n"
                           "!parameters.user_agent_string.empty()"),
       true},
      {"one override alone", {"--uploader-config", "CONFIG"},
       [](const fs::path& f) { write_text(f / "uploader.cfg", "target_override=127.0.0.1\n"); },
       fatal_dialogue_with("Fejl detekteret i Uploader: indgangsbetingelse ikke opfyldt:\n"
                           "(parameters.target_override.empty() && parameters.port_override.empty()) || "
                           "(!parameters.target_override.empty() && !parameters.port_override.empty())"),
       true},
      {"abort", {}, no_change, "SIGABRT\nNoget gik fuldstændig, helt og aldeles galt: abort\\(\\) blev kaldt\\.\\.\\.\n",
       true},
  };
  for (const Case& c : cases) {
    const fs::path folder = scene.prepare(c.name);
    c.prepare(folder);
    Child_start start{folder, c.arguments};
    for (std::string& a : start.arguments)
      if (a == "CONFIG") a = (folder / "uploader.cfg").string();
    std::string expected = c.expected;
    const std::string config_mark = "CONFIG";
    if (const auto at = expected.find(config_mark); at != std::string::npos)
      expected.replace(at, config_mark.size(), literally((folder / "uploader.cfg").string()));
    start.data_folder = std::string(c.name) == "no data folder" ? Data_folder::none : Data_folder::usual;
    start.when_shown = std::string(c.name) == "abort" ? When_shown::abort : When_shown::close;
    EXPECT_EXIT(run_child(start, true), ::testing::ExitedWithCode(1), expected) << c.name;
    bool made = false;
    for (const auto& name : temporary_entries(folder)) made = made || name.starts_with("kolvaro-temp-");
    EXPECT_EQ(made, c.temporary_folder_left) << c.name;
  }
}

// The texts of the log's lines.
std::vector<std::string> log_texts(const fs::path& path) {
  std::vector<std::string> texts;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const auto start = line.find("] ");
    const auto end = line.rfind("[$]");
    if (start != std::string::npos && end != std::string::npos && end > start)
      texts.push_back(line.substr(start + 2, end - start - 2));
  }
  return texts;
}

TEST(StartUp, RunWithLogClosedByTheUser) {
  Start_scene scene;
  const fs::path folder = scene.prepare("log");
  const fs::path log = folder / "kolvaro.log";
  const Child_start start{folder, {"--log", log.string()}};
  EXPECT_EXIT(run_child(start, false), ::testing::ExitedWithCode(0), "");

  const fs::path program = folder / "bin" / "kolvaro";
  const std::vector<std::string> in_order = {
      "log file '" + log.string() + "' opened",
      "Kolvaro version 1.0.22, Linux 64bit",
      "command-line: '" + program.string() + "'",
      "command-line: '--log'",
      "command-line: '" + log.string() + "'",
      "POST: all tests passed!",
      "user_agent_string is \"Kolvaro regnskab/1.0.22\"",
      "Fl::run() ended, retval 0",
      "returning from main, retval 0",
      "logfile '" + log.string() + "' closed",
  };
  const std::vector<std::string> texts = log_texts(log);
  EXPECT_THAT(texts, ::testing::IsSupersetOf(in_order));
  std::size_t at = 0;
  for (const std::string& t : texts)
    if (at < in_order.size() && t == in_order[at]) ++at;
  EXPECT_EQ(at, in_order.size()) << "the lines come in this order";
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), in_order.front());
  EXPECT_EQ(texts.back(), in_order.back());

  EXPECT_TRUE(temporary_entries(folder).empty()) << "the temporary folder and its lock are gone";
  const auto seen = seen_by_child(folder);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_THAT(seen[0], ::testing::ElementsAre("dialogue", "Kolvaro", "i", "--log " + log.string() + "\n"));
  EXPECT_THAT(seen[1], ::testing::ElementsAre("window", "Kolvaro - Vælg regnskab", "1"));
}

TEST(StartUp, StartUpMessage) {
  Start_scene scene;
  const Uploader_parameters built_in;
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::optional<std::string> message;  // none: no message
    std::string zoom;  // the stored zoom is 1.4
  };
  const Case cases[] = {
      {"log, trace and purge", {"--log", "a", "--Debug", "--trace", "--purge-upload-data", "--log"},
       "--log a\n--trace\n--purge-upload-data\n", "1.4"},
      {"configuration file",
       {"--uploader-config", "CONFIG", "--tiny"},
       "--uploader-config CONFIG\nwebsite_ip_target " + built_in.website_ip_target + "\nwebsite_name " +
           built_in.website_name + "\nresource_path /backup.cfg\nuser_agent_string Kolvaro regnskab/1.0.22\n"
           "target_override 127.0.0.1\nport_override 4433\n",
       "0.8"},
      {"two size switches", {"--small", "--large"}, std::nullopt, "1.2"},
  };
  for (const Case& c : cases) {
    const fs::path folder = scene.prepare(c.name);
    const fs::path config = folder / "uploader.cfg";
    write_text(config, "# test server\ntarget_override=127.0.0.1\nport_override=4433\n[andet]\nresource_path=/x\n");
    fs::create_directories(folder / "data" / "Kolvaro");
    {
      Kolvaro_user_files files(folder / "data" / "Kolvaro", version_text(), version_line());
      files.set_zoom(1.4);
    }
    Child_start start{folder, c.arguments};
    for (std::string& a : start.arguments) {
      if (a == "CONFIG") a = config.string();
      if (a == "a") a = (folder / "a").string();
    }
    EXPECT_EXIT(run_child(start, false), ::testing::ExitedWithCode(0), "") << c.name;

    std::vector<std::vector<std::string>> expected;
    if (c.message) {
      std::string message = *c.message;
      if (const auto at = message.find("CONFIG"); at != std::string::npos) message.replace(at, 6, config.string());
      if (const auto at = message.find("--log a"); at != std::string::npos)
        message.replace(at, 7, "--log " + (folder / "a").string());
      expected.push_back({"dialogue", "Kolvaro", "i", message});
    }
    expected.push_back({"window", "Kolvaro - Vælg regnskab", c.zoom});
    EXPECT_EQ(seen_by_child(folder), expected) << c.name;
    EXPECT_EQ(Kolvaro_user_files(folder / "data" / "Kolvaro", version_text(), version_line()).get_zoom(), 1.4)
        << c.name << ": the stored zoom stays";
  }
}

// A data folder that cannot be written to or made, or whose index cannot be
// locked (another running Kolvaro holds it, its lock file cannot be used),
// ends the start with a plain message naming it and saying what to do,
// status 1, no internal-error dialogue, and nothing written in it.
TEST(StartUp, DataFolderThatCannotBeWrittenOrMade) {
  Start_scene scene;
  const std::string advice =
      "Ret mappens rettigheder, så du kan skrive i den, eller sæt miljøvariablen APPDATA eller XDG_DATA_HOME til "
      "en mappe, du kan skrive i (Kolvaro bruger da mappen Kolvaro i den).";
  enum class Kind { read_only, file_in_its_place, index_held_elsewhere, folder_as_index_lock };
  struct Case {
    const char* name;
    Kind kind;
    std::string text;  // DATA for the data folder
  };
  const Case cases[] = {
      {"read-only", Kind::read_only,
       "Kolvaros datamappe\n\"DATA\"\nkan ikke skrives i: Adgang nægtet: du har ikke rettighed til det.\n\n" +
           advice},
      {"a file in its place", Kind::file_in_its_place,
       "Kolvaros datamappe\n\"DATA\"\nkan ikke oprettes: Der findes allerede en fil eller mappe med det navn.\n\n" +
           advice},
      {"the index held by another Kolvaro", Kind::index_held_elsewhere,
       "Kolvaros datamappe\n\"DATA\"\ner i brug af en anden kørende Kolvaro (en systemsikkerhedskopiering eller en "
       "gendannelse af alt holder den, så længe den varer).\nPrøv igen, når den er færdig."},
      {"a folder as the index's lock file", Kind::folder_as_index_lock,
       "Regnskabsoversigtens låsefil \"DATA/~index.csv.lock\" kan ikke bruges:\nDet er en mappe, ikke en fil\nFjern "
       "det, der står i låsefilens sted (Kolvaro laver selv en ny låsefil), og prøv igen."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = scene.prepare(c.name);
    const fs::path data = folder / "data" / "Kolvaro";
    if (c.kind == Kind::file_in_its_place) write_text(data, "");
    if (c.kind == Kind::folder_as_index_lock) fs::create_directories(data / "~index.csv.lock");
    Child_start start{folder, {}};
    start.data_folder = c.kind == Kind::read_only           ? Data_folder::read_only
                        : c.kind == Kind::file_in_its_place ? Data_folder::as_prepared
                                                            : Data_folder::usual;
    start.index_held_elsewhere = c.kind == Kind::index_held_elsewhere;
    std::string text = c.text;
    text.replace(text.find("DATA"), 4, data.string());
    EXPECT_EXIT(run_child(start, false), ::testing::ExitedWithCode(1), literally(text));
    EXPECT_EQ(seen_by_child(folder),
              (std::vector<std::vector<std::string>>{{"dialogue", "Kolvaro kan ikke starte", "!", text}}));
    // Nothing here may throw: the child of the next case runs these lines
    // again, where the child made no folder.
    std::error_code error;
    if (c.kind == Kind::read_only) {
      EXPECT_TRUE(fs::is_empty(data, error)) << "nothing written";
      fs::permissions(data, fs::perms::owner_all, error);
    } else if (c.kind == Kind::file_in_its_place) {
      EXPECT_EQ(fs::file_size(data, error), 0u);
    } else {
      EXPECT_FALSE(fs::exists(data / "index.csv", error)) << "no index made";
    }
  }
}

}  // namespace
}  // namespace sarnik
