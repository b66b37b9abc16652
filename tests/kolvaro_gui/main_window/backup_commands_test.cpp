// The main window's backups and restores from "&Filer", and its exit path
// with the automatic backup and the remote backup: real data folders,
// choosers answered by script, dialogues answered by the kit, the clock of
// the proposed names injected, and backup jobs held in the middle of their
// archive by a gated file layer so that they can be cancelled.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "foundation/fault_injection.hpp"
#include "foundation/file_system.hpp"
#include "foundation/sentinel.hpp"
#include "foundation/simple_date_time.hpp"
#include "foundation/tar_archive.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_engine/backups.hpp"
#include "kolvaro_engine/book_index.hpp"
#include "kolvaro_engine/book_owner.hpp"
#include "kolvaro_engine/metadata.hpp"
#include "kolvaro_engine/restore.hpp"
#include "kolvaro_engine/temporary_directory.hpp"
#include "kolvaro_gui/chooser_test_support.hpp"
#include "kolvaro_gui/main_window/main_window_support.hpp"
#include "kolvaro_gui/toolkit/selection_table.hpp"
#include "kolvaro_gui/toolkit/file_choosers.hpp"
#include "remote_backup/upload_jobs.hpp"
#include "support/no_thread.hpp"
#include "support/pipe_watch.hpp"

namespace sarnik::test {
namespace {

namespace fs = std::filesystem;
using gui_test::Modal_driver;
using gui_test::Scripted_choosers;

// Passes every call to the real layer; writes of files in `gated` wait while
// the gate is closed, so a backup job stops in its archive until the test
// lets it go on.
class Gated_file_system final : public File_system {
 public:
  explicit Gated_file_system(const fs::path& gated) : gated_(fs::weakly_canonical(gated)) {}
  ~Gated_file_system() override { Fl::remove_timeout(open_when_no_dialogue_callback, this); }
  Gated_file_system(const Gated_file_system&) = delete;
  Gated_file_system& operator=(const Gated_file_system&) = delete;
  void open_gate() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  // True once a write has come to the gate (whether or not it was open).
  bool reached() const { return reached_.load(); }
  void open_when_no_dialogue() { Fl::add_timeout(0.05, open_when_no_dialogue_callback, this); }
  std::unique_ptr<Writable_file> open_for_writing(const fs::path& path) override {
    auto file = real_file_system().open_for_writing(path);
    if (fs::weakly_canonical(path.parent_path()) != gated_) return file;
    return std::make_unique<File>(*this, std::move(file));
  }
  std::unique_ptr<Writable_file> open_for_appending(const fs::path& path) override {
    auto file = real_file_system().open_for_appending(path);
    if (fs::weakly_canonical(path.parent_path()) != gated_) return file;
    return std::make_unique<File>(*this, std::move(file));
  }
  void rename(const fs::path& from, const fs::path& to) override { real_file_system().rename(from, to); }
  void link(const fs::path& existing, const fs::path& name) override { real_file_system().link(existing, name); }
  void remove(const fs::path& path) override { real_file_system().remove(path); }
  void sync_folder(const fs::path& folder) override { real_file_system().sync_folder(folder); }

 private:
  static void open_when_no_dialogue_callback(void* data) {
    auto* self = static_cast<Gated_file_system*>(data);
    if (Fl::modal() != nullptr)
      Fl::repeat_timeout(0.05, open_when_no_dialogue_callback, data);
    else
      self->open_gate();
  }
  void wait_for_gate() {
    reached_ = true;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return open_; });
  }
  class File final : public Writable_file {
   public:
    File(Gated_file_system& owner, std::unique_ptr<Writable_file> file) : owner_(owner), file_(std::move(file)) {}
    void append(std::string_view data) override {
      owner_.wait_for_gate();
      file_->append(data);
    }
    void sync() override { file_->sync(); }
    void close() override { file_->close(); }

   private:
    Gated_file_system& owner_;
    std::unique_ptr<Writable_file> file_;
  };

  fs::path gated_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  std::atomic<bool> reached_{false};
};

// Opens the gate once no dialogue is shown any more: the question that the
// step answers has closed, and the user-interface thread, back in its own
// wait, has set the job's cancel flag.
Modal_driver::Action open_gate_after_dialogue(Gated_file_system& gate) {
  return [&gate](Fl_Window&, const gui_test::Dialogue_snapshot&) { gate.open_when_no_dialogue(); };
}

// Waits until the job stands at the gate. A test that cancels a job and
// expects the wait that follows must cancel only then: cancelled before its
// first write, the job ends at once and that wait is never shown.
Modal_driver::Action wait_for_first_write(Gated_file_system& gate) {
  return [&gate](Fl_Window&, const gui_test::Dialogue_snapshot&) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!gate.reached() && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(gate.reached()) << "the job never came to its first write";
  };
}

// A port on 127.0.0.1 on which nothing listens.
std::string unused_port() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(s);
  return std::to_string(ntohs(address.sin_port));
}

// A listening socket on 127.0.0.1 that takes connections and never answers.
struct Silent_server {
  int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  int taken = -1;
  std::string port;
  Silent_server() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(socket, 4);
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    port = std::to_string(ntohs(address.sin_port));
  }
  ~Silent_server() {
    if (taken >= 0) ::close(taken);
    ::close(socket);
  }
  bool connected() {
    if (taken < 0) taken = ::accept(socket, nullptr, nullptr);
    return taken >= 0;
  }
};

const Simple_date_time fixed_time(2026, 3, 5, 14, 7, 9);

std::string last_backup_of(Stored_books& data, const std::string& name) {
  return Metadata::read(metadata_file_path(data.files.get_book_folder(name))).value(last_backup_label);
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class Backup_commands_test : public Main_window_fixture {
 protected:
  Kolvaro_main_window& make_backup_window() {
    Kolvaro_main_window& w = make_window();
    w.set_clock([] { return fixed_time; });
    return w;
  }
  // A folder outside the data folder, removed with the test.
  fs::path folder(const std::string& name) {
    const fs::path f = elsewhere.path() / name;
    fs::create_directories(f);
    return f;
  }
  // The unpack folders in the program's temporary folder.
  std::vector<std::string> unpack_folders() {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(temporary_directory()))
      if (e.path().filename().string().starts_with("unpack")) found.push_back(e.path().filename().string());
    return found;
  }

  // The book "Bog" restored from `archive` over the stored one, from the
  // menu, with "&Overskriv".
  void restore_over_bog(Kolvaro_main_window& w, const fs::path& archive) {
    choosers.choose(Chooser_kind::open_file, {archive.string()});
    Modal_driver driver;
    driver.dialogue("Kolvaro").press("&Overskriv");
    driver.dialogue("Kolvaro").expect_text("Sikkerhedskopi af regnskabet\n\"Bog\"\nindlæst").press("OK");
    pick_menu_item(w, "&Filer/In&dlæs fra sikkerhedskopi/Enkelt &regnskab");
    EXPECT_TRUE(driver.finished());
  }

  // The book labelled `label` restored from the system backup `archive`, from
  // the menu, over the book of its name, with "&Overskriv"; the list shows
  // exactly `labels`, in any order, and the row of `label` is picked.
  void restore_over_from_system_backup(Kolvaro_main_window& w, const fs::path& archive,
                                       std::vector<std::string> labels, const std::string& label) {
    std::sort(labels.begin(), labels.end());
    choosers.choose(Chooser_kind::open_file, {archive.string()});
    Modal_driver driver;
    driver.dialogue("Vælg regnskab, der skal indlæses fra systemsikkerhedskopi")
        .then([&](Fl_Window& dialogue, const gui_test::Dialogue_snapshot&) {
          auto* table = gui_test::find_widget<Simple_selection_table>(dialogue);
          ASSERT_NE(table, nullptr);
          std::vector<std::string> items = table->items;
          std::sort(items.begin(), items.end());
          ASSERT_EQ(items, labels);
          const auto at = std::find(table->items.begin(), table->items.end(), label) - table->items.begin();
          for (std::ptrdiff_t i = 0; i < at; ++i) gui_test::press_key(dialogue, FL_Down);
        })
        .key(FL_Enter);
    driver.dialogue("Kolvaro").expect_text("findes allerede").press("&Overskriv");
    driver.dialogue("Kolvaro").expect_text("indlæst").press("OK");
    pick_menu_item(w, "&Filer/In&dlæs fra sikkerhedskopi/Enkelt regnskab fra s&ystemsikkerhedskopi");
    EXPECT_TRUE(driver.finished());
  }

  testing::Temp_folder elsewhere;
  testing::Temp_folder program_temporary;
  const Temporary_directory_guard temporary_guard =
      create_temporary_directory("kolvaro-temp-", program_temporary.path());
  Scripted_choosers choosers;
};

TEST_F(Backup_commands_test, ProposedNamesAndChoosers) {
  data.create("Butik 2025", Layout{});
  Kolvaro_main_window& w = make_backup_window();
  const fs::path kept = folder("gemt");
  data.files.set_folder_setting("backup", kept);
  choosers.cancel(Chooser_kind::save_file);
  pick_menu_item(w, "&Filer/Opret s&ikkerhedskopi/S&ystem");
  // A picked book, then the chooser cancelled: nothing written.
  choosers.cancel(Chooser_kind::save_file);
  Modal_driver driver;
  driver.dialogue("Vælg regnskab, der skal sikkerhedskopieres").key(FL_Enter);
  pick_menu_item(w, "&Filer/Opret s&ikkerhedskopi/Enkelt &regnskab");
  EXPECT_TRUE(driver.finished());
  ASSERT_EQ(choosers.requests().size(), 2u);
  const Chooser_request& system = choosers.requests()[0].request;
  EXPECT_EQ(system.title, "Vælg filnavn og placering for systemsikkerhedskopi");
  EXPECT_EQ(system.filter, "Kolvaro systemsikkerhedskopi\t*.kolsysbak");
  EXPECT_EQ(system.preset_file, "20260305T140709 - system.kolsysbak");
  EXPECT_EQ(system.start_folder, kept);
  const Chooser_request& book = choosers.requests()[1].request;
  EXPECT_EQ(book.title, "Vælg filnavn og placering for sikkerhedskopi");
  EXPECT_EQ(book.filter, "Kolvaro sikkerhedskopi\t*.kolbak");
  EXPECT_EQ(book.preset_file, "20260305T140709 - Butik 2025.kolbak");
  EXPECT_EQ(names_in(kept), std::vector<std::string>{});
  EXPECT_EQ(w.now_showing_type(), Showing_type::book_select);
  EXPECT_EQ(last_backup_of(data, "Butik 2025"), "");
}

// FLTK's own chooser, not the script: both backups open in the folder of the
// last backup, with the proposed name in it, not in the working folder.
TEST_F(Backup_commands_test, TheChoosersOpenInTheFolderOfTheLastBackup) {
  data.create("Butik 2025", Layout{});
  Kolvaro_main_window& w = make_backup_window();
  const fs::path kept = folder("gemt");
  ASSERT_NE(fs::current_path(), kept);
  data.files.set_folder_setting("backup", kept);
  set_native_chooser(Chooser_kind::save_file, {});
  auto shows = [](const fs::path& expected) {
    return [expected](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
      EXPECT_EQ(s.input("Filnavn"), expected.string());
    };
  };
  Modal_driver driver;
  driver.dialogue("Vælg filnavn og placering for systemsikkerhedskopi")
      .then(shows(kept / "20260305T140709 - system.kolsysbak"), "the chooser's file name")
      .close()
      .dialogue("Vælg regnskab, der skal sikkerhedskopieres")
      .key(FL_Enter)
      .dialogue("Vælg filnavn og placering for sikkerhedskopi")
      .then(shows(kept / "20260305T140709 - Butik 2025.kolbak"), "the chooser's file name")
      .close();
  pick_menu_item(w, "&Filer/Opret s&ikkerhedskopi/S&ystem");
  pick_menu_item(w, "&Filer/Opret s&ikkerhedskopi/Enkelt &regnskab");
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(names_in(kept), std::vector<std::string>{});
}

TEST_F(Backup_commands_test, BookBackupCancelledOrDoneOrInUse) {
  data.create("Bog", Layout{}, {daybook_line("1", "Første")});
  Kolvaro_main_window& w = make_backup_window();
  const fs::path targets = folder("kopier");

  // "Afbryd (Esc)": "Nej (Esc)" goes on, "&Ja" ends it as cancelled.
  {
    Gated_file_system gate(targets);
    Scoped_file_system scope(gate);
    choosers.choose(Chooser_kind::save_file, {(targets / "afbrudt.kolbak").string()});
    Modal_driver driver;
    driver.dialogue("Sikkerhedskopiering udføres").press("Afbryd (Esc)");
    driver.dialogue("Kolvaro").expect_text("Afbryd sikkerhedskopiering?").press("Nej (Esc)");
    driver.dialogue("Sikkerhedskopiering udføres").press("Afbryd (Esc)");
    driver.dialogue("Kolvaro").then(open_gate_after_dialogue(gate)).press("&Ja");
    driver.dialogue("Fejl ved backup af regnskab")
        .expect_text("Backup af regnskabet \"Bog\" mislykkedes:\nafbrudt af bruger")
        .press("Luk");
    w.backup_book("Bog");
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_EQ(last_backup_of(data, "Bog"), "") << "the stamp is put back";
  EXPECT_EQ(names_in(targets), std::vector<std::string>{});
  EXPECT_EQ(data.files.get_folder_setting("backup"), targets);
  EXPECT_EQ(w.now_showing_type(), Showing_type::book_select);

  // Done: the archive holds the book, stamped.
  {
    choosers.choose(Chooser_kind::save_file, {(targets / "bog").string()});
    Modal_driver driver;
    driver.dialogue("Kolvaro").expect_text("Sikkerhedskopiering er udført").press("OK");
    w.backup_book("Bog");
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_EQ(names_in(targets), std::vector<std::string>{"bog.kolbak"});
  EXPECT_NE(last_backup_of(data, "Bog"), "");
  const fs::path unpacked = unpack_backup(targets / "bog.kolbak", data.files.get_user_file_dir());
  EXPECT_EQ(Metadata::read(metadata_file_path(unpacked)).value(book_name_label), "Bog");
  fs::remove_all(unpacked);

  // Held by another running instance.
  {
    const auto held = Sentinel::lock(data.files.get_book_folder("Bog"), 1);
    choosers.choose(Chooser_kind::save_file, {(targets / "i brug.kolbak").string()});
    Modal_driver driver;
    driver.dialogue("Fejl ved backup af regnskab")
        .expect_text("Regnskabet \"Bog\" kunne ikke indlæses\nRegnskabet er i brug")
        .press("Luk");
    w.backup_book("Bog");
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_EQ(names_in(targets), std::vector<std::string>{"bog.kolbak"});
}

// A stick that fills while a backup is written: both backup commands name
// the archive with the system's reason, say what to do, and that the books
// on the computer are as they were, which they are.
TEST_F(Backup_commands_test, ABackupOnAFullStickSaysWhatToDoAndLeavesTheBooksAsTheyWere) {
  data.create("Bog", Layout{}, {daybook_line("1", "Første")});
  Kolvaro_main_window& w = make_backup_window();
  const fs::path stick = folder("stick");
  const auto book_before = folder_picture(data.files.get_book_folder("Bog"));
  const struct {
    const char* title;
    const char* file;
    std::string text;
    std::function<void()> start;
  } commands[] = {
      {"Fejl ved backup af regnskab", "bog.kolbak",
       "Backup af regnskabet \"Bog\" mislykkedes:\nFejl under skrivning af arkivet \"" + (stick / "bog.kolbak").string() +
           "\":\nDer er ikke mere plads på disken\nGør plads på drevet, eller vælg en anden mappe.\nRegnskabet på "
           "computeren er uændret.",
       [&] { w.backup_book("Bog"); }},
      {"Fejl ved systemsikkerhedskopiering", "alt.kolsysbak",
       "Fejl under skrivning af arkivet \"" + (stick / "alt.kolsysbak").string() +
           "\":\nDer er ikke mere plads på disken\nGør plads på drevet, eller vælg en anden mappe.\nRegnskaberne "
           "på computeren er uændrede.",
       [&] { pick_menu_item(w, "&Filer/Opret s&ikkerhedskopi/S&ystem"); }},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command.title);
    Fault_injecting_file_system full;
    full.count_only_below(stick);
    full.fail_call(File_operation::write, 2, std::errc::no_space_on_device);
    Scoped_file_system scope(full);
    choosers.choose(Chooser_kind::save_file, {(stick / command.file).string()});
    Modal_driver driver;
    driver.dialogue(command.title).expect_text(command.text).press("Luk");
    command.start();
    EXPECT_TRUE(driver.finished());
    EXPECT_TRUE(full.failed());
  }
  EXPECT_EQ(names_in(stick), std::vector<std::string>{});
  EXPECT_EQ(folder_picture(data.files.get_book_folder("Bog")), book_before);
}

// With no thread to be had (a process limit reached), both backup commands
// do their work here rather than beside the wait dialogue, and are done.
TEST_F(Backup_commands_test, BackupsAreMadeWithNoThreadToBeHad) {
  data.create("Bog", Layout{}, {daybook_line("1", "Første")});
  Kolvaro_main_window& w = make_backup_window();
  const fs::path targets = folder("kopier");
  const struct {
    const char* file;
    const char* done;
    std::function<void()> start;
  } commands[] = {
      {"alt.kolsysbak", "Systemsikkerhedskopiering er udført",
       [&] { pick_menu_item(w, "&Filer/Opret s&ikkerhedskopi/S&ystem"); }},
      {"bog.kolbak", "Sikkerhedskopiering er udført", [&] { w.backup_book("Bog"); }},
  };
  testing::No_thread_to_be_had no_thread;
  for (const auto& command : commands) {
    SCOPED_TRACE(command.done);
    choosers.choose(Chooser_kind::save_file, {(targets / command.file).string()});
    Modal_driver driver;
    driver.dialogue("Kolvaro").expect_text(command.done).press("OK");
    command.start();
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_EQ(names_in(targets), (std::vector<std::string>{"alt.kolsysbak", "bog.kolbak"}));
  const fs::path unpacked = unpack_backup(targets / "bog.kolbak", data.files.get_user_file_dir());
  EXPECT_EQ(Metadata::read(metadata_file_path(unpacked)).value(book_name_label), "Bog");
  fs::remove_all(unpacked);
}

TEST_F(Backup_commands_test, SystemBackupCancelledAndRestored) {
  data.create("A", Layout{}, {daybook_line("1", "A1")});
  data.create("B", Layout{});
  Kolvaro_main_window& w = make_backup_window();
  const fs::path targets = folder("system");
  {
    Gated_file_system gate(targets);
    Scoped_file_system scope(gate);
    choosers.choose(Chooser_kind::save_file, {(targets / "afbrudt").string()});
    Modal_driver driver;
    driver.dialogue("Systemsikkerhedskopiering udføres").then(wait_for_first_write(gate)).press("Afbryd (Esc)");
    driver.dialogue("Operationen afbrydes").then([&](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
      EXPECT_EQ(gui_test::find_button(*Fl::modal(), "Afbryd (Esc)"), nullptr) << s.text();
      gate.open_gate();
    });
    driver.dialogue("Fejl ved systemsikkerhedskopiering").expect_text("afbrudt af bruger").press("Luk");
    pick_menu_item(w, "&Filer/Opret s&ikkerhedskopi/S&ystem");
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_EQ(names_in(targets), std::vector<std::string>{});
  {
    choosers.choose(Chooser_kind::save_file, {(targets / "alt").string()});
    Modal_driver driver;
    driver.dialogue("Kolvaro").expect_text("Systemsikkerhedskopiering er udført").press("OK");
    pick_menu_item(w, "&Filer/Opret s&ikkerhedskopi/S&ystem");
    EXPECT_TRUE(driver.finished());
  }
  ASSERT_EQ(names_in(targets), std::vector<std::string>{"alt.kolsysbak"});

  // After a change, the whole system comes back; "Nej, fortryd (Esc)" asks
  // for no file.
  data.files.delete_book("B");
  {
    Modal_driver driver;
    driver.dialogue("Kolvaro").expect_text("ALLE eksisterende regnskaber slettes!").press("Nej, fortryd (Esc)");
    pick_menu_item(w, "&Filer/In&dlæs fra sikkerhedskopi/Gendan &alt fra systemsikkerhedskopi");
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_EQ(data.files.get_book_names(), std::vector<std::string>{"A"});
  {
    choosers.choose(Chooser_kind::open_file, {(targets / "alt.kolsysbak").string()});
    Modal_driver driver;
    driver.dialogue("Kolvaro").press("Ja, Sle&t");
    driver.dialogue("Kolvaro").expect_text("Indlæsning af systemsikkerhedskopi er udført").press("OK");
    pick_menu_item(w, "&Filer/In&dlæs fra sikkerhedskopi/Gendan &alt fra systemsikkerhedskopi");
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_EQ(data.files.get_book_names(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(choosers.requests().back().request.title, "Vælg systemsikkerhedskopi, der skal indlæses");
  EXPECT_EQ(data.files.get_folder_setting("restore"), targets);
  EXPECT_EQ(w.now_showing_type(), Showing_type::book_select);
  EXPECT_EQ(unpack_folders(), std::vector<std::string>{});

  // One book out of the system backup, over the existing one.
  data.open("B").update_daybook({daybook_line("9", "Ændret")});
  {
    choosers.choose(Chooser_kind::open_file, {(targets / "alt.kolsysbak").string()});
    Modal_driver driver;
    driver.dialogue("Vælg regnskab, der skal indlæses fra systemsikkerhedskopi").key(FL_Down).key(FL_Enter);
    driver.dialogue("Kolvaro").expect_text("Regnskabet \"B\" findes allerede").press("&Overskriv");
    driver.dialogue("Kolvaro").expect_text("Sikkerhedskopi af regnskabet\n\"B\"\nindlæst").press("OK");
    pick_menu_item(w, "&Filer/In&dlæs fra sikkerhedskopi/Enkelt regnskab fra s&ystemsikkerhedskopi");
    EXPECT_TRUE(driver.finished());
  }
  ASSERT_TRUE(w.book().is_valid());
  EXPECT_EQ(w.book().get_name(), "B");
  EXPECT_EQ(w.book().get_daybook().size(), 0u);
  EXPECT_EQ(w.now_showing_type(), Showing_type::daybook);
  EXPECT_EQ(unpack_folders(), std::vector<std::string>{});
}

// A book that another running Kolvaro holds, or whose lock file cannot be
// used, stops the book backup, the system backup and the whole-system
// restore; the message names the book and says which: open elsewhere, or the
// lock file's reason and what to do. So does the index's lock file, once.
TEST_F(Backup_commands_test, BackupsAndRestoreNameTheBookThatCannotBeLocked) {
  data.create("A", Layout{});
  data.create("B", Layout{});
  Kolvaro_main_window& w = make_backup_window();
  const fs::path targets = folder("system");
  {
    choosers.choose(Chooser_kind::save_file, {(targets / "alt").string()});
    Modal_driver driver;
    driver.dialogue("Kolvaro").expect_text("Systemsikkerhedskopiering er udført").press("OK");
    pick_menu_item(w, "&Filer/Opret s&ikkerhedskopi/S&ystem");
    ASSERT_TRUE(driver.finished());
  }
  const fs::path book_lock = Sentinel::lock_file_path(data.files.get_book_folder("B"));
  const fs::path index_lock = Sentinel::lock_file_path(data.files.get_index_file());
  const std::string is_a_folder =
      "\" kan ikke bruges:\nDet er en mappe, ikke en fil\nFjern det, der står i låsefilens sted (Kolvaro laver selv "
      "en ny låsefil), og prøv igen.";
  const std::string book_unusable = "Regnskabets låsefil \"" + book_lock.string() + is_a_folder;
  const std::string index_unusable = "Regnskabsoversigtens låsefil \"" + index_lock.string() + is_a_folder;
  struct Case {
    const char* name;
    bool held_elsewhere;  // else a folder stands where the lock file belongs
    fs::path lock_file;
    std::string system_text;  // of the system backup and the restore
    std::string book_text;  // of the book backup
  };
  const Case cases[] = {
      {"held elsewhere", true, book_lock, "Regnskabet \"B\" er i brug: det er åbent i en anden kørende Kolvaro.",
       "Regnskabet \"B\" kunne ikke indlæses\nRegnskabet er i brug: det er åbent i en anden kørende Kolvaro."},
      {"a folder as its lock file", false, book_lock, "Regnskabet \"B\" kan ikke låses.\n" + book_unusable,
       "Regnskabet \"B\" kunne ikke indlæses\n" + book_unusable},
      // The book list after each command cannot read the index either, and
      // does not say so again.
      {"a folder as the index's lock file", false, index_lock, index_unusable,
       "Regnskabet \"B\" kunne ikke indlæses\n" + index_unusable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Sentinel> held;
    if (c.held_elsewhere)
      held = Sentinel::lock(data.files.get_book_folder("B"), 1);
    else
      fs::create_directory(c.lock_file);
    {
      choosers.choose(Chooser_kind::save_file, {(targets / "i brug").string()});
      Modal_driver driver;
      driver.dialogue("Fejl ved systemsikkerhedskopiering").press("Luk");
      pick_menu_item(w, "&Filer/Opret s&ikkerhedskopi/S&ystem");
      ASSERT_TRUE(driver.finished());
      EXPECT_EQ(driver.seen().back().texts.back(), c.system_text);
    }
    {
      choosers.choose(Chooser_kind::save_file, {(targets / "b").string()});
      Modal_driver driver;
      driver.dialogue("Fejl ved backup af regnskab").press("Luk");
      w.backup_book("B");
      ASSERT_TRUE(driver.finished());
      EXPECT_EQ(driver.seen().back().texts.back(), c.book_text);
    }
    EXPECT_EQ(names_in(targets), std::vector<std::string>{"alt.kolsysbak"});
    {
      choosers.choose(Chooser_kind::open_file, {(targets / "alt.kolsysbak").string()});
      Modal_driver driver;
      driver.dialogue("Kolvaro").press("Ja, Sle&t");
      driver.dialogue("Fejl ved indlæsning af systemsikkerhedskopi").press("Luk");
      pick_menu_item(w, "&Filer/In&dlæs fra sikkerhedskopi/Gendan &alt fra systemsikkerhedskopi");
      ASSERT_TRUE(driver.finished());
      EXPECT_EQ(driver.seen().back().texts.back(),
                "Indlæsning af systemsikkerhedskopi fra filen\n\"" + (targets / "alt.kolsysbak").string() +
                    "\" mislykkedes:\n" + c.system_text);
    }
    if (!c.held_elsewhere) fs::remove(c.lock_file);
    EXPECT_EQ(data.files.get_book_names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(unpack_folders(), std::vector<std::string>{});
  }
}

TEST_F(Backup_commands_test, BookRestoreAsksBeforeOverwriting) {
  data.create("Bog", Layout{}, {daybook_line("1", "Gammel")});
  Kolvaro_main_window& w = make_backup_window();
  const fs::path targets = folder("bog");
  choosers.choose(Chooser_kind::save_file, {(targets / "bog.kolbak").string()});
  {
    Modal_driver driver;
    driver.dialogue("Kolvaro").press("OK");
    w.backup_book("Bog");
    EXPECT_TRUE(driver.finished());
  }
  data.open("Bog").update_daybook({daybook_line("1", "Gammel"), daybook_line("2", "Ny")});
  const fs::path archive = targets / "bog.kolbak";
  const std::string overwrite = "Regnskabet \"Bog\" findes allerede\nSkal det eksisterende regnskab overskrives?";

  // "Nej, fortryd (Esc)": nothing changes.
  {
    choosers.choose(Chooser_kind::open_file, {archive.string()});
    Modal_driver driver;
    driver.dialogue("Kolvaro").expect_text(overwrite).press("Nej, fortryd (Esc)");
    pick_menu_item(w, "&Filer/In&dlæs fra sikkerhedskopi/Enkelt &regnskab");
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_EQ(choosers.requests().back().request.title, "Vælg sikkerhedskopi, der skal indlæses");
  EXPECT_EQ(choosers.requests().back().request.filter, "Kolvaro sikkerhedskopi\t*.kolbak");
  EXPECT_FALSE(w.book().is_valid());
  EXPECT_EQ(w.now_showing_type(), Showing_type::book_select);
  EXPECT_EQ(data.open("Bog").get_daybook().size(), 2u);
  EXPECT_EQ(unpack_folders(), std::vector<std::string>{});

  // A failure after "&Overskriv" (the restored journal cannot be written,
  // whether it is copied or takes the restore's comment): the old book opens
  // as before.
  {
    struct Failing_copy final : File_system {
      static void refuse_journal(const fs::path& path) {
        if (path.filename() == "posteringer.csv")
          throw std::system_error(std::make_error_code(std::errc::no_space_on_device), path.string());
      }
      std::unique_ptr<Writable_file> open_for_writing(const fs::path& path) override {
        refuse_journal(path);
        return real_file_system().open_for_writing(path);
      }
      std::unique_ptr<Writable_file> open_for_appending(const fs::path& path) override {
        refuse_journal(path);
        return real_file_system().open_for_appending(path);
      }
      void rename(const fs::path& f, const fs::path& t) override { real_file_system().rename(f, t); }
      void link(const fs::path& e, const fs::path& n) override { real_file_system().link(e, n); }
      void remove(const fs::path& p) override { real_file_system().remove(p); }
      void sync_folder(const fs::path& f) override { real_file_system().sync_folder(f); }
    } failing;
    Scoped_file_system scope(failing);
    choosers.choose(Chooser_kind::open_file, {archive.string()});
    Modal_driver driver;
    driver.dialogue("Kolvaro").press("&Overskriv");
    driver.dialogue("Fejl ved indlæsning af sikkerhedskopi")
        .expect_text("Indlæsning af sikkerhedskopi af regnskabet\n\"Bog\"\nfra filen\n\"" + archive.string() +
                     "\" mislykkedes:\n")
        .press("Luk");
    pick_menu_item(w, "&Filer/In&dlæs fra sikkerhedskopi/Enkelt &regnskab");
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_FALSE(w.book().is_valid());
  EXPECT_EQ(data.files.get_book_names(), std::vector<std::string>{"Bog"});
  EXPECT_EQ(data.open("Bog").get_daybook().size(), 2u);

  // In use elsewhere: the in-use text, nothing changed.
  {
    const auto held = Sentinel::lock(data.files.get_book_folder("Bog"), 1);
    choosers.choose(Chooser_kind::open_file, {archive.string()});
    Modal_driver driver;
    driver.dialogue("Kolvaro").press("&Overskriv");
    driver.dialogue("Fejl ved indlæsning af sikkerhedskopi")
        .expect_text("Regnskabet \"Bog\" kunne ikke indlæses\nRegnskabet er i brug")
        .press("Luk");
    pick_menu_item(w, "&Filer/In&dlæs fra sikkerhedskopi/Enkelt &regnskab");
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_EQ(data.open("Bog").get_daybook().size(), 2u);

  // "&Overskriv": the backup replaces the book, which opens on its daybook.
  restore_over_bog(w, archive);
  ASSERT_TRUE(w.book().is_valid());
  EXPECT_EQ(w.book().get_daybook().size(), 1u);
  EXPECT_EQ(w.now_showing_type(), Showing_type::daybook);
  EXPECT_EQ(data.files.get_book_names(), std::vector<std::string>{"Bog"});
  EXPECT_EQ(unpack_folders(), std::vector<std::string>{});

  // A damaged archive: the reader's text, and no unpack folder left.
  const fs::path damaged = targets / "skadet.kolbak";
  std::string bytes = testing::read_bytes(archive);
  testing::write_bytes(damaged, bytes.substr(0, bytes.size() / 2));
  {
    choosers.choose(Chooser_kind::open_file, {damaged.string()});
    Modal_driver driver;
    driver.dialogue("Fejl ved indlæsning af sikkerhedskopi")
        .expect_text("Indlæsning af sikkerhedskopi fra filen\n\"" + damaged.string() + "\" mislykkedes:\n")
        .press("Luk");
    pick_menu_item(w, "&Filer/In&dlæs fra sikkerhedskopi/Enkelt &regnskab");
    EXPECT_TRUE(driver.finished());
    ASSERT_FALSE(driver.seen().empty());
    const std::string text = driver.seen()[0].text();
    EXPECT_GT(text.size(), text.find("mislykkedes:\n") + 13) << "the reader's text follows: " << text;
  }
  EXPECT_EQ(unpack_folders(), std::vector<std::string>{});
  EXPECT_EQ(w.now_showing_type(), Showing_type::book_select);
}

// The book in `book_folder` without the files `left_out` (paths in the book),
// packed as earlier versions did, without the check today's writer makes: as
// a book backup, or with the data folder's index as a system backup.
void pack_without(const Kolvaro_user_files& files, const fs::path& book_folder,
                  const std::vector<std::string>& left_out, bool system, const fs::path& staging,
                  const fs::path& archive) {
  fs::remove_all(staging);
  const fs::path copy = system ? staging / book_folder.filename() : staging;
  fs::create_directories(copy.parent_path());
  fs::copy(book_folder, copy, fs::copy_options::recursive);
  for (const std::string& name : left_out) ASSERT_TRUE(fs::remove(copy / name)) << name;
  tar::archive packed(archive, staging, nullptr, std::string(backup_prefix_text));
  if (system) {
    for (const fs::path& index : {files.get_index_file(), files.get_index_checksum_file()}) {
      fs::copy_file(index, staging / index.filename());
      packed.add_file(staging / index.filename(), nullptr);
    }
    packed.add_folder(copy, nullptr);
  } else {
    packed.add_folder_contents(copy, nullptr);
  }
  packed.commit();
}

// A single-book restore of a backup that lacks a file of the book (as a
// tester found it: kunder.csv gone) names the file by its path in the book,
// not in the unpacked backup or the new book's folder (both gone when the
// user reads it), and tells a missing file as missing, whichever of the two
// menu items restores it and whether over the book or as a new one; a file
// that is there and cannot be checked is still told so. Nothing of the data
// folder changes.
TEST_F(Backup_commands_test, ASingleBookRestoreNamesAFileTheBackupLacksByItsPathInTheBook) {
  const auto missing = [](const std::string& context, const std::string& file) {
    return context + "Sikkerhedskopien mangler filen \"" + file + "\"";
  };
  const std::string customers = "Fejl ved læsning af fil med kunderegister, \"kunder.csv\":\n";
  const std::string journal = "Fejl ved læsning af fil med posteringer, \"posteringer.csv\":\n";
  const struct {
    const char* name;
    bool system;          // from a system backup, else from the book's own
    bool over_existing;   // else the book is deleted first
    std::vector<std::string> left_out;
    std::string reason;   // after "mislykkedes:\n", the whole rest
  } rows[] = {
      {"customers gone, their sidecar left", false, true, {"kunder.csv"}, missing(customers, "kunder.csv")},
      {"customers gone from a system backup", true, true, {"kunder.csv"}, missing(customers, "kunder.csv")},
      {"journal and sidecar gone, as a new book", false, false, {"posteringer.csv", "posteringer.csv.checksum"},
       missing(journal, "posteringer.csv")},
      {"journal gone from a system backup, as a new book", true, false, {"posteringer.csv"},
       missing(journal, "posteringer.csv")},
      {"lineage and sidecar gone", false, false, {"slægtslinje.csv", "slægtslinje.csv.checksum"},
       missing("Fejl ved læsning af slægtslinjefil \"slægtslinje.csv\": ", "slægtslinje.csv")},
      {"voucher list gone", true, true, {"bilag.csv"}, missing("", "bilag.csv")},
      {"master data gone, their sidecar left, from a system backup as a new book", true, false, {"stamdata.csv"},
       missing("Kunne ikke åbne filen med stamdata for regnskabet:\n", "stamdata.csv")},
      {"journal there, its sidecar gone", false, true, {"posteringer.csv.checksum"},
       journal + "Konsistenscheck fejlede for filen \"posteringer.csv\""},
      {"master data there, read in the unpacked backup, its sidecar gone", true, true, {"stamdata.csv.checksum"},
       "Fejl ved læsning af metadata fil \"stamdata.csv\": Konsistenscheck fejlede for filen \"stamdata.csv\""},
  };
  Kolvaro_main_window& w = make_backup_window();
  const fs::path archive = folder("skadet") / "bog.kolbak";
  data.files.set_folder_setting("restore", archive.parent_path());  // as the chooser leaves it
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (!data.files.book_exists("Bog")) data.create("Bog", Layout{}, {daybook_line("1", "Gammel")});
    fs::remove(archive);
    pack_without(data.files, data.files.get_book_folder("Bog"), row.left_out, row.system, elsewhere.path() / "pakket",
                 archive);
    if (!row.over_existing) data.files.delete_book("Bog");
    const std::vector<std::string> books = data.files.get_book_names();
    const auto in_data_folder = names_in(data.files.get_user_file_dir());
    std::map<std::string, std::string> book;
    if (row.over_existing) book = folder_picture(data.files.get_book_folder("Bog"));

    choosers.choose(Chooser_kind::open_file, {archive.string()});
    Modal_driver driver;
    if (row.system) driver.dialogue("Vælg regnskab, der skal indlæses fra systemsikkerhedskopi").key(FL_Enter);
    if (row.over_existing) driver.dialogue("Kolvaro").expect_text("findes allerede").press("&Overskriv");
    driver
        .dialogue(row.system ? "Fejl ved indlæsning af systemsikkerhedskopi" : "Fejl ved indlæsning af sikkerhedskopi")
        .then([&](Fl_Window&, const gui_test::Dialogue_snapshot& shown) {
          EXPECT_EQ(shown.texts.back(), "Indlæsning af sikkerhedskopi af regnskabet\n\"Bog\"\nfra filen\n\"" +
                                      archive.string() + "\" mislykkedes:\n" + row.reason);
        })
        .press("Luk");
    pick_menu_item(w, row.system ? "&Filer/In&dlæs fra sikkerhedskopi/Enkelt regnskab fra s&ystemsikkerhedskopi"
                                 : "&Filer/In&dlæs fra sikkerhedskopi/Enkelt &regnskab");
    EXPECT_TRUE(driver.finished());
    EXPECT_FALSE(w.book().is_valid());
    EXPECT_EQ(data.files.get_book_names(), books);
    EXPECT_EQ(names_in(data.files.get_user_file_dir()), in_data_folder);
    if (row.over_existing) {
      EXPECT_EQ(folder_picture(data.files.get_book_folder("Bog")), book);
    }
    EXPECT_EQ(unpack_folders(), std::vector<std::string>{});
  }
}

// Lists the book in `folder` under `listed` and names it `in_master_data` in
// its master data (sidecar written with it), as earlier versions could
// leave a book.
void store_as_earlier_version(Stored_books& data, const fs::path& folder, const std::string& listed,
                              const std::string& in_master_data) {
  std::vector<Book_index_entry> entries = data.files.read_index_locked();
  for (Book_index_entry& entry : entries)
    if (data.files.book_folder_path(entry) == folder) entry.name = listed;
  data.files.write_index(entries);
  Metadata stored = Metadata::read(metadata_file_path(folder));
  stored.set(book_name_label, in_master_data);
  save_metadata_file(stored, metadata_file_path(folder));
}

// A book backup restored from the menu asks whether to overwrite the book its
// name shows as, and overwrites that one: a book an earlier version named with
// byte-order marks restores over itself, a backup whose name holds a
// zero-width space restores over the book it shows as, and of two old books
// named alike the one of exactly the backup's name is overwritten (where the
// index holds both of one name in its form, as the faulty version of
// creation left "\uFEFFTvilling" beside "Tvilling", the one whose master data
// hold the backup's name), and the other book stays. The index never gains a
// second book that shows as the first. Wherever the book's row is not the
// backup's name to the byte, byte-order marks in front too, the question
// says that the backup's name only looks like it.
TEST_F(Backup_commands_test, ABookBackupRestoresOverTheBookItShowsAs) {
  const struct {
    const char* name;
    std::string book;                                        // as made, before the names below
    std::string listed_backed_up, stored_backed_up;          // when the backup was made
    std::string listed_restored_over, stored_restored_over;  // when it is restored
    std::string other_book;                                  // beside it, unless empty
    std::string asked;                                       // the book the question names
    std::string alike;                                       // the backup's name, where not the row
    std::string restored;                                    // the name the message gives
    std::vector<std::string> listed_after;                   // the index rows that show as `book`
  } rows[] = {
      {"a byte-order mark in the master data",
       "BOM-firma",
       "BOM-firma",
       "\uFEFFBOM-firma",
       "BOM-firma",
       "\uFEFFBOM-firma",
       "",
       "BOM-firma",
       "<U+FEFF>BOM-firma",
       "BOM-firma",
       {"BOM-firma"}},
      {"two byte-order marks in the master data, over a book without them",
       "Dobbelt BOM ApS",
       "Dobbelt BOM ApS",
       "\uFEFF\uFEFFDobbelt BOM ApS",
       "Dobbelt BOM ApS",
       "Dobbelt BOM ApS",
       "",
       "Dobbelt BOM ApS",
       "<U+FEFF><U+FEFF>Dobbelt BOM ApS",
       "Dobbelt BOM ApS",
       {"Dobbelt BOM ApS"}},
      {"two byte-order marks, one left in the index, beside a book without them",
       "Dobbelt BOM",
       "\uFEFFDobbelt BOM",
       "\uFEFF\uFEFFDobbelt BOM",
       "\uFEFFDobbelt BOM",
       "\uFEFF\uFEFFDobbelt BOM",
       "Dobbelt BOM",
       "<U+FEFF>Dobbelt BOM",
       "<U+FEFF><U+FEFF>Dobbelt BOM",
       "<U+FEFF>Dobbelt BOM",
       {"Dobbelt BOM", "\uFEFFDobbelt BOM"}},
      {"a zero-width space in the backup only",
       "Bager",
       "Bager\u200B",
       "Bager\u200B",
       "Bager",
       "Bager",
       "",
       "Bager",
       "Bager<U+200B>",
       "Bager<U+200B>",
       {"Bager\u200B"}},
      {"two old books named alike",
       "Firma",
       "Firma\u00A0",
       "Firma\u00A0",
       "Firma\u00A0",
       "Firma\u00A0",
       "Firma",
       "Firma<U+00A0>",
       "",
       "Firma<U+00A0>",
       {"Firma", "Firma\u00A0"}},
      {"two books of one name in the index's form",
       "Tvilling",
       "\uFEFFTvilling",
       "\uFEFF\uFEFFTvilling",
       "\uFEFFTvilling",
       "\uFEFF\uFEFFTvilling",
       "Tvilling",
       "<U+FEFF>Tvilling",
       "<U+FEFF><U+FEFF>Tvilling",
       "<U+FEFF>Tvilling",
       {"Tvilling", "\uFEFFTvilling"}},
  };
  Kolvaro_main_window& w = make_backup_window();
  const fs::path targets = folder("bog");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path other = row.other_book.empty() ? fs::path() : data.create(row.other_book, Layout{}).get_folder();
    const fs::path book = data.create(row.book + " ny", Layout{}).get_folder();
    store_as_earlier_version(data, book, row.listed_backed_up, row.stored_backed_up);
    const fs::path archive = targets / (row.book + ".kolbak");
    backup_book(Book_owner(data.files, row.listed_backed_up), archive, nullptr, {}, false);
    store_as_earlier_version(data, book, row.listed_restored_over, row.stored_restored_over);

    choosers.choose(Chooser_kind::open_file, {archive.string()});
    Modal_driver driver;
    driver.dialogue("Kolvaro").expect_text("Regnskabet \"" + row.asked +
                                           "\" findes allerede\nSkal det eksisterende regnskab overskrives?");
    if (!row.alike.empty())
      driver.expect_text("Sikkerhedskopien er af regnskabet \"" + row.alike + "\", som ligner regnskabet \"" +
                         row.asked + "\".\nOmdøb det eksisterende regnskab først");
    driver.press("&Overskriv");
    driver.dialogue("Kolvaro")
        .expect_text("Sikkerhedskopi af regnskabet\n\"" + row.restored + "\"\nindlæst")
        .press("OK");
    pick_menu_item(w, "&Filer/In&dlæs fra sikkerhedskopi/Enkelt &regnskab");
    EXPECT_TRUE(driver.finished());
    // The restored book goes by its own row everywhere: in the window's
    // title and in the books the exit backs up, never by its twin's name.
    const std::string known_as = w.book().get_name();
    EXPECT_EQ(utf_convert::visible_form(known_as), row.restored);
    EXPECT_EQ(data.files.get_book_folder(known_as), w.book().get_folder());
    EXPECT_NE(std::string(w.label()).find("Kolvaro - " + known_as), std::string::npos) << w.label();
    w.book().update_daybook({daybook_line("1", "Ændret")});
    w.drop_current_book();
    EXPECT_TRUE(w.changed_books().contains(known_as));
    if (!row.other_book.empty()) EXPECT_FALSE(w.changed_books().contains(row.other_book));
    std::vector<std::string> listed;
    for (const Book_index_entry& entry : data.files.read_index_locked())
      if (shown_name_form(entry.name) == row.book) listed.push_back(entry.name);
    EXPECT_EQ(listed, row.listed_after);
    if (!other.empty()) {
      EXPECT_TRUE(fs::exists(other)) << "the other book was overwritten";
      EXPECT_EQ(data.files.find_book(row.other_book, Name_match::stored).value().folder_name(),
                other.filename().string());
    }
  }
}

// The question of a restore over a book that only looks like the backup's
// shows the two names apart: whatever the backup's name holds that does not
// show as written is written out.
TEST_F(Backup_commands_test, TheRestoreQuestionTellsTheBackupsNameFromTheBookItLooksLike) {
  const struct {
    std::string existing, backed_up, shown;
  } rows[] = {
      {"Firma", "Firma\u034F", "Firma<U+034F>"},
      {"Firma", "Firma\uFE0F", "Firma<U+FE0F>"},
      {"Firma", "Firma\u3164", "Firma<U+3164>"},
      {"Firma ApS", "Firma\u00A0ApS", "Firma<U+00A0>ApS"},
      {"Firma ApS", "Firma\u2003ApS", "Firma<U+2003>ApS"},
      {"Århus Snedker", "A\u030Arhus Snedker", "A<U+030A>rhus Snedker"},
      {"Profil", "Pro\uFB01l", "Pro<U+FB01>l"},
      {"Bagerhuset", "Bager\uFFFChuset", "Bager<U+FFFC>huset"},
      {"Bager-huset", "Bager\u00ADhuset", "Bager<U+00AD>huset"},
  };
  // Backups of a book named as earlier versions could, made before the
  // books they look like.
  const fs::path book = data.create("Kilde", Layout{}).get_folder();
  std::vector<fs::path> archives;
  for (const auto& row : rows) {
    store_as_earlier_version(data, book, row.backed_up, row.backed_up);
    archives.push_back(folder("bog") / (std::to_string(archives.size()) + ".kolbak"));
    backup_book(Book_owner(data.files, row.backed_up), archives.back(), nullptr, {}, false);
  }
  data.files.delete_book(std::rbegin(rows)->backed_up);
  for (const std::string& name : {"Firma", "Firma ApS", "Århus Snedker", "Profil", "Bagerhuset", "Bager-huset"})
    data.create(name, Layout{});
  const std::vector<std::string> books = data.files.get_book_names();
  Kolvaro_main_window& w = make_backup_window();
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].shown);
    choosers.choose(Chooser_kind::open_file, {archives[i].string()});
    Modal_driver driver;
    driver.dialogue("Kolvaro")
        .expect_text("Sikkerhedskopien er af regnskabet \"" + rows[i].shown + "\", som ligner regnskabet \"" +
                     rows[i].existing + "\".\n")
        .press("Nej, fortryd (Esc)");
    pick_menu_item(w, "&Filer/In&dlæs fra sikkerhedskopi/Enkelt &regnskab");
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_EQ(data.files.get_book_names(), books);
}

// A backup that looks like two books an earlier version left side by side,
// and has the name of neither, overwrites neither: the user is told both
// names, and which to rename.
TEST_F(Backup_commands_test, ABackupThatLooksLikeTwoBooksOverwritesNeither) {
  const fs::path book = data.create("Kilde", Layout{}, {daybook_line("1", "Kopi")}).get_folder();
  store_as_earlier_version(data, book, "Firma\u2003ApS", "Firma\u2003ApS");
  const fs::path archive = folder("bog") / "firma.kolbak";
  backup_book(Book_owner(data.files, "Firma\u2003ApS"), archive, nullptr, {}, false);
  data.files.delete_book("Firma\u2003ApS");
  const fs::path first = data.create("Firma ApS", Layout{}, {daybook_line("1", "Første")}).get_folder();
  const fs::path second = data.create("Anden", Layout{}, {daybook_line("1", "Anden")}).get_folder();
  store_as_earlier_version(data, second, "Firma\u00A0ApS", "Firma\u00A0ApS");
  const auto first_before = folder_picture(first), second_before = folder_picture(second);

  Kolvaro_main_window& w = make_backup_window();
  choosers.choose(Chooser_kind::open_file, {archive.string()});
  Modal_driver driver;
  driver.dialogue("Fejl ved indlæsning af sikkerhedskopi")
      .expect_text("Sikkerhedskopien er af regnskabet \"Firma<U+2003>ApS\", som ligner flere regnskaber:\n"
                   "\"Firma ApS\"\n\"Firma<U+00A0>ApS\"\nOmdøb de regnskaber, der ikke skal overskrives, og indlæs "
                   "så sikkerhedskopien igen.")
      .press("Luk");
  pick_menu_item(w, "&Filer/In&dlæs fra sikkerhedskopi/Enkelt &regnskab");
  EXPECT_TRUE(driver.finished());
  EXPECT_FALSE(w.book().is_valid());
  EXPECT_EQ(folder_picture(first), first_before);
  EXPECT_EQ(folder_picture(second), second_before);
  std::vector<std::string> names = data.files.get_book_names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Firma ApS", "Firma\u00A0ApS"}));
  EXPECT_EQ(unpack_folders(), std::vector<std::string>{});
}

// A system backup that an earlier version made of a data folder holding
// "\uFEFF\uFEFFDobbelt BOM" beside "Dobbelt BOM", names that are one in the
// index's form: the whole restore refuses it, saying how its books can still
// be had, and "Enkelt regnskab fra systemsikkerhedskopi" lists both, told
// apart. Each restores over its own book from its own folder, the other book
// untouched.
TEST_F(Backup_commands_test, EachBookOfASystemBackupListingANameTwiceRestoresOnItsOwn) {
  const fs::path plain = data.create("Dobbelt BOM", Layout{}, {daybook_line("1", "Uden mærker")}).get_folder();
  const fs::path marked = data.create("Mærket", Layout{}, {daybook_line("1", "Med mærker")}).get_folder();
  const std::string marked_name = "\uFEFF\uFEFFDobbelt BOM";
  store_as_earlier_version(data, marked, marked_name, marked_name);
  // Packed as earlier versions did, without the check today's writer makes.
  const fs::path archive = folder("system") / "alt.kolsysbak";
  {
    tar::archive packed(archive, data.files.get_user_file_dir(), nullptr, std::string(backup_prefix_text));
    packed.add_file(data.files.get_index_file(), nullptr);
    packed.add_file(data.files.get_index_checksum_file(), nullptr);
    packed.add_folder(plain, nullptr);
    packed.add_folder(marked, nullptr);
    packed.commit();
  }
  for (const std::string& name : {std::string("Dobbelt BOM"), marked_name})
    data.open(name).update_daybook({daybook_line("2", "Ændret")});
  Kolvaro_main_window& w = make_backup_window();
  {
    choosers.choose(Chooser_kind::open_file, {archive.string()});
    Modal_driver driver;
    driver.dialogue("Kolvaro").press("Ja, Sle&t");
    driver.dialogue("Fejl ved indlæsning af systemsikkerhedskopi")
        .expect_text("Sikkerhedskopien nævner regnskabet \"Dobbelt BOM\" mere end én gang\n\nRegnskaberne i "
                     "systemsikkerhedskopien kan indlæses ét ad gangen med \"Enkelt regnskab fra "
                     "systemsikkerhedskopi\".")
        .press("Luk");
    pick_menu_item(w, "&Filer/In&dlæs fra sikkerhedskopi/Gendan &alt fra systemsikkerhedskopi");
    EXPECT_TRUE(driver.finished());
  }
  const struct {
    std::string name;     // the book's row in the index
    std::string label;    // in the list
    std::string content;  // the daybook in the backup
  } rows[] = {
      {"Dobbelt BOM", "Dobbelt BOM", "Uden mærker"},
      {marked_name, utf_convert::visible_form(marked_name), "Med mærker"},
  };
  ASSERT_NE(rows[0].label, rows[1].label);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    restore_over_from_system_backup(w, archive, {rows[0].label, rows[1].label}, row.label);
    ASSERT_TRUE(w.book().is_valid());
    EXPECT_EQ(w.book().get_folder(), data.files.get_book_folder(row.name));
    ASSERT_EQ(w.book().get_daybook().size(), 1u);
    EXPECT_EQ(w.book().get_daybook()[0].text, row.content);
    w.drop_current_book();
  }
  // Both rows stay, each with its own book as backed up.
  std::vector<std::string> names = data.files.get_book_names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Dobbelt BOM", marked_name}));
  for (const auto& row : rows) {
    const Book book = data.open(row.name);
    ASSERT_EQ(book.get_daybook().size(), 1u);
    EXPECT_EQ(book.get_daybook()[0].text, row.content);
  }
  EXPECT_EQ(unpack_folders(), std::vector<std::string>{});
}

// Whatever names a system backup's index holds, each of its books has a
// label of its own in the list of "Enkelt regnskab fra systemsikkerhedskopi",
// and the row picked is the book restored: beside "\uFEFF\uFEFFAlfa" and
// "Alfa" (the first shown as "<U+FEFF><U+FEFF>Alfa"), books named by the very
// texts "<U+FEFF><U+FEFF>Alfa" and "<U+FEFF><U+FEFF>Alfa (mappe 1)", in
// folders 1 to 4. The book of folder 4 restores over its own book only.
TEST_F(Backup_commands_test, EachBookOfASystemBackupHasALabelOfItsOwnAndThePickedRowRestores) {
  const struct {
    std::string name;  // in the index and the master data
    const char* content;
  } books[] = {
      {"\uFEFF\uFEFFAlfa", "Første"},
      {"Alfa", "Anden"},
      {"<U+FEFF><U+FEFF>Alfa", "Tredje"},
      {"<U+FEFF><U+FEFF>Alfa (mappe 1)", "Fjerde"},
  };
  const fs::path archive = folder("system") / "alt.kolsysbak";
  {
    tar::archive packed(archive, data.files.get_user_file_dir(), nullptr, std::string(backup_prefix_text));
    std::vector<fs::path> folders;
    for (const auto& book : books) {
      const std::string made = "Bog " + std::to_string(folders.size() + 1);
      folders.push_back(data.create(made, Layout{}, {daybook_line("1", book.content)}).get_folder());
      store_as_earlier_version(data, folders.back(), book.name, book.name);
    }
    ASSERT_EQ(folders.back().filename(), "4");
    packed.add_file(data.files.get_index_file(), nullptr);
    packed.add_file(data.files.get_index_checksum_file(), nullptr);
    for (const fs::path& f : folders) packed.add_folder(f, nullptr);
    packed.commit();
  }
  for (const auto& book : books) data.open(book.name).update_daybook({daybook_line("2", "Ændret")});
  const std::string fourth = "<U+FEFF><U+FEFF>Alfa (mappe 1) (mappe 4)";

  // Every label its own: the book of folder 1 goes by its folder, and so
  // does the one whose name reads like that.
  Kolvaro_main_window& w = make_backup_window();
  restore_over_from_system_backup(
      w, archive, {"<U+FEFF><U+FEFF>Alfa (mappe 1)", "Alfa", "<U+FEFF><U+FEFF>Alfa (mappe 3)", fourth}, fourth);
  ASSERT_TRUE(w.book().is_valid());
  EXPECT_EQ(w.book().get_folder(), data.files.get_book_folder(books[3].name));
  w.drop_current_book();
  for (const auto& book : books) {
    SCOPED_TRACE(book.content);
    const Book opened = data.open(book.name);
    std::vector<std::string> texts;
    for (const Daybook_entry& line : opened.get_daybook()) texts.push_back(line.text);
    EXPECT_EQ(texts, std::vector<std::string>{&book == &books[3] ? book.content : "Ændret"});
  }
  EXPECT_EQ(unpack_folders(), std::vector<std::string>{});
}

// A named pipe chosen as the archive of any restore would hold the open for
// ever: each refuses at once with the text a voucher file gets, and the book
// stays as it was (after a few seconds the watch gives the pipe a writer, and
// tells).
TEST_F(Backup_commands_test, RestoreFromAPipeIsRefusedAtOnce) {
  data.create("Bog", Layout{}, {daybook_line("1", "Gammel")});
  Kolvaro_main_window& w = make_backup_window();
  const fs::path pipe = folder("rør") / "rør.kolbak";
  testing::Pipe_watch pipes({pipe});
  const std::string refused = "fra filen\n\"" + pipe.string() + "\" mislykkedes:\n\"" + pipe.string() +
                              "\" er ikke en almindelig fil";
  const struct {
    const char* item;
    const char* question;  // asked before the chooser, answered "Ja, Sle&t"; null: none
    std::string title;
    std::string text;
  } cases[] = {
      {"&Filer/In&dlæs fra sikkerhedskopi/Enkelt &regnskab", nullptr, "Fejl ved indlæsning af sikkerhedskopi",
       "Indlæsning af sikkerhedskopi " + refused},
      {"&Filer/In&dlæs fra sikkerhedskopi/Enkelt regnskab fra s&ystemsikkerhedskopi", nullptr,
       "Fejl ved indlæsning af sikkerhedskopi", "Indlæsning af systemsikkerhedskopi " + refused},
      {"&Filer/In&dlæs fra sikkerhedskopi/Gendan &alt fra systemsikkerhedskopi", "ALLE eksisterende regnskaber slettes!",
       "Fejl ved indlæsning af systemsikkerhedskopi", "Indlæsning af systemsikkerhedskopi " + refused},
  };
  const auto before = folder_picture(data.files.get_book_folder("Bog"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    choosers.choose(Chooser_kind::open_file, {pipe.string()});
    Modal_driver driver;
    if (c.question != nullptr) driver.dialogue("Kolvaro").expect_text(c.question).press("Ja, Sle&t");
    driver.dialogue(c.title).expect_text(c.text).press("Luk");
    pick_menu_item(w, c.item);
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(unpack_folders(), std::vector<std::string>{});
    EXPECT_EQ(data.files.get_book_names(), std::vector<std::string>{"Bog"});
  }
  pipes.stop();
  EXPECT_FALSE(pipes.released()) << "waited on the pipe";
  EXPECT_EQ(folder_picture(data.files.get_book_folder("Bog")), before);
  EXPECT_EQ(data.open("Bog").get_daybook().size(), 1u);
}

// A read-only book is not replaced by a backup, from its own backup or from
// a system backup: refused before the question, the book folder byte for
// byte as it was. Lifted, the protection no longer stands in the way.
TEST_F(Backup_commands_test, RestoreOverAReadOnlyBookIsRefused) {
  data.create("Bog", Layout{}, {daybook_line("1", "Gammel")});
  Kolvaro_main_window& w = make_backup_window();
  const fs::path targets = folder("beskyttet");
  {
    choosers.choose(Chooser_kind::save_file, {(targets / "bog.kolbak").string()});
    choosers.choose(Chooser_kind::save_file, {(targets / "alt").string()});
    Modal_driver driver;
    driver.dialogue("Kolvaro").press("OK").dialogue("Kolvaro").expect_text("Systemsikkerhedskopiering er udført").press("OK");
    w.backup_book("Bog");
    pick_menu_item(w, "&Filer/Opret s&ikkerhedskopi/S&ystem");
    EXPECT_TRUE(driver.finished());
  }
  // Protected after the backups, which know nothing of it.
  data.open("Bog").set_read_only(true);
  const fs::path book_folder = data.files.get_book_folder("Bog");
  const auto before = folder_picture(book_folder);
  const std::string refusal =
      "Regnskabet er skrivebeskyttet\n\nRegnskabet \"Bog\" kan derfor ikke overskrives med en sikkerhedskopi."
      "\nFjern først skrivebeskyttelsen i regnskabets stamdata (\"Vis\"->\"Stamdata for "
      "regnskab\").";
  const std::string system_list = "Vælg regnskab, der skal indlæses fra systemsikkerhedskopi";
  const struct {
    const char* item;
    fs::path archive;
  } routes[] = {
      {"&Filer/In&dlæs fra sikkerhedskopi/Enkelt &regnskab", targets / "bog.kolbak"},
      {"&Filer/In&dlæs fra sikkerhedskopi/Enkelt regnskab fra s&ystemsikkerhedskopi", targets / "alt.kolsysbak"},
  };
  for (const auto& route : routes) {
    SCOPED_TRACE(route.item);
    choosers.choose(Chooser_kind::open_file, {route.archive.string()});
    Modal_driver driver;
    if (route.archive.extension() == ".kolsysbak") driver.dialogue(system_list).key(FL_Enter);
    driver.dialogue("Regnskabet er skrivebeskyttet").expect_text(refusal).press("Luk");
    pick_menu_item(w, route.item);
    EXPECT_TRUE(driver.finished());
    EXPECT_FALSE(w.book().is_valid());
    EXPECT_EQ(w.now_showing_type(), Showing_type::book_select);
    EXPECT_EQ(data.files.get_book_names(), std::vector<std::string>{"Bog"});
    EXPECT_EQ(data.files.get_book_folder("Bog"), book_folder);
    EXPECT_EQ(folder_picture(book_folder), before);
    EXPECT_EQ(unpack_folders(), std::vector<std::string>{});
  }

  data.open("Bog").set_read_only(false);
  choosers.choose(Chooser_kind::open_file, {(targets / "bog.kolbak").string()});
  Modal_driver driver;
  driver.dialogue("Kolvaro").expect_text("Regnskabet \"Bog\" findes allerede").press("Nej, fortryd (Esc)");
  pick_menu_item(w, "&Filer/In&dlæs fra sikkerhedskopi/Enkelt &regnskab");
  EXPECT_TRUE(driver.finished());
}

// The whole-system restore replaces every book, the protected ones too (it
// is the way to get a whole data folder back), but its one question names
// each closed or write-protected book first.
TEST_F(Backup_commands_test, TheSystemRestoreQuestionNamesEachProtectedBook) {
  data.create("Afsluttet 2023", Layout{});
  data.create("Bog", Layout{}, {daybook_line("1", "Gammel")});
  data.create("Låst 2022", Layout{});
  data.create("Åben", Layout{});
  Kolvaro_main_window& w = make_backup_window();
  const fs::path targets = folder("alt");
  {
    choosers.choose(Chooser_kind::save_file, {(targets / "alt").string()});
    Modal_driver driver;
    driver.dialogue("Kolvaro").expect_text("Systemsikkerhedskopiering er udført").press("OK");
    pick_menu_item(w, "&Filer/Opret s&ikkerhedskopi/S&ystem");
    EXPECT_TRUE(driver.finished());
  }
  // Protected after the backup, which knows nothing of it.
  data.open("Afsluttet 2023").set_closed();
  data.open("Bog").set_read_only(true);
  {
    Book both = data.open("Låst 2022");
    both.set_closed();
    both.set_read_only(true);
  }
  const std::string question =
      "ALLE eksisterende regnskaber slettes!\n\n"
      "Det gælder også disse afsluttede eller skrivebeskyttede regnskaber:\n"
      "\"Afsluttet 2023\" (afsluttet)\n\"Bog\" (skrivebeskyttet)\n\"Låst 2022\" (afsluttet og skrivebeskyttet)";
  choosers.choose(Chooser_kind::open_file, {(targets / "alt.kolsysbak").string()});
  Modal_driver driver;
  driver.dialogue("Kolvaro")
      .then([&](Fl_Window&, const gui_test::Dialogue_snapshot& s) { EXPECT_EQ(s.texts.back(), question); })
      .press("Ja, Sle&t");
  driver.dialogue("Kolvaro").expect_text("Indlæsning af systemsikkerhedskopi er udført").press("OK");
  pick_menu_item(w, "&Filer/In&dlæs fra sikkerhedskopi/Gendan &alt fra systemsikkerhedskopi");
  EXPECT_TRUE(driver.finished());
  // The books as the backup held them, protections and all.
  EXPECT_EQ(data.files.get_book_names(), (std::vector<std::string>{"Afsluttet 2023", "Bog", "Låst 2022", "Åben"}));
  EXPECT_FALSE(data.open("Bog").is_read_only());
  EXPECT_FALSE(data.open("Afsluttet 2023").is_closed());
}

// "Sikkerhedskopiering anbefales" as a user meets it: a book backed up, or
// restored from its backup, and not changed since opens without it; changed
// after its backup, it shows it. Each opening comes in a later second than
// the step before, so no write hides in the backup's own second.
TEST_F(Backup_commands_test, BackupHintAfterABackupARestoreAndAChange) {
  data.create("Bog", Layout{}, {daybook_line("1", "Første")});
  Kolvaro_main_window& w = make_backup_window();
  const fs::path archive = folder("kopier") / "bog.kolbak";
  const auto next_second = [] {
    const Simple_date_time start = now();
    gui_test::pump_until([&] { return now() != start; }, 5.0, "the next second");
  };
  const auto open_expecting_hint = [&](bool hint, const char* when) {
    SCOPED_TRACE(when);
    next_second();
    Modal_driver driver;
    if (hint) driver.dialogue("Sikkerhedskopiering anbefales").press("OK");
    w.open_book("Bog");
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(w.now_showing_type(), Showing_type::daybook);
  };

  open_expecting_hint(true, "never backed up");
  choosers.choose(Chooser_kind::save_file, {archive.string()});
  {
    Modal_driver driver;
    driver.dialogue("Kolvaro").expect_text("Sikkerhedskopiering er udført").press("OK");
    w.backup_book("Bog");
    EXPECT_TRUE(driver.finished());
  }
  open_expecting_hint(false, "right after the backup");
  open_expecting_hint(false, "opened again, unchanged");

  next_second();
  restore_over_bog(w, archive);
  ASSERT_TRUE(w.book().is_valid());
  open_expecting_hint(false, "right after the restore");

  // A daybook line added after the backup.
  w.file_open_handler();
  next_second();
  data.open("Bog").update_daybook({daybook_line("1", "Første"), daybook_line("2", "Anden")});
  open_expecting_hint(true, "changed after the backup");
}

// ---- The exit path

TEST_F(Backup_commands_test, ExitWithoutAutomaticBackupFolderShowsNothing) {
  data.create("Bog", Layout{});
  mark_backed_up(data, "Bog");
  Kolvaro_main_window& w = make_backup_window();
  w.open_book("Bog");
  w.do_callback();  // the close box
  EXPECT_FALSE(w.shown());
  EXPECT_TRUE(uploader.finished.load());
  EXPECT_FALSE(uploader.started) << "stopped";
  for (const std::string& title : gui_test::dialogues_seen())
    EXPECT_TRUE(title == "Forbereder fjernsikkerhedskopiering" || title == "Fjernsikkerhedskopiering afsluttes")
        << title;
}

TEST_F(Backup_commands_test, ExitBacksUpChangedBooks) {
  const fs::path autokopi = folder("autokopi");
  data.files.set_folder_setting("autokopi", autokopi);
  struct Case {
    const char* name;
    std::vector<std::string> changed;  // books changed during the run
    std::string message;               // "<D>" stands for the damaged book's folder, "<F0>"... for
                                       // the old books' folder numbers
    double closes_after;               // 0: stays until closed
    std::string damaged = {};          // never backed up, and a byte of its chart changed
    std::vector<std::string> old_books = {};  // named so by an earlier version, never backed up
    std::vector<std::string> archives = {};   // made besides those of the changed books
    int full_at_archive = 0;                  // the backup folder's disk is full from this archive on
    std::string title = "Kolvaro";
  } cases[] = {
      {"nothing to back up", {}, "Ingen regnskaber blev sikkerhedskopierede", 5.0},
      {"two books", {"A", "B"},
       "Følgende regnskaber blev automatisk sikkerhedskopierede:\n\nA\nB\n\ntil mappen:\n" + autokopi.string(),
       10.0},
      {"a damaged book left out", {"A"},
       "Følgende regnskaber blev automatisk sikkerhedskopierede:\n\nA\n\ntil mappen:\n" + autokopi.string() +
           "\n\nFølgende regnskaber kunne ikke sikkerhedskopieres:\n\nB:\nFejl ved læsning af fil med kontoplan, "
           "\"<D>/kontoplan.csv\":\nKonsistenscheck fejlede for filen \"<D>/kontoplan.csv\"\n",
       0, "B"},
      // Both lists name each book as every message does: a user can tell
      // which book has no new backup.
      {"names that look alike, as earlier versions left them", {},
       "Følgende regnskaber blev automatisk sikkerhedskopierede:\n\nDobbelt BOM\n<U+FEFF><U+FEFF>Dobbelt BOM\n\n"
       "til mappen:\n" + autokopi.string() +
           "\n\nFølgende regnskaber kunne ikke sikkerhedskopieres:\n\nBager<U+00AD>huset:\nFejl ved læsning af fil "
           "med kontoplan, \"<D>/kontoplan.csv\":\nKonsistenscheck fejlede for filen \"<D>/kontoplan.csv\"\n",
       0, "Bager\u00ADhuset", {"Dobbelt BOM", "\uFEFF\uFEFFDobbelt BOM", "Bager\u00ADhuset"},
       {"20260305T140709 - Dobbelt BOM.kolbak", "20260305T140709 - Dobbelt BOM (1).kolbak"}},
      // A name an earlier version left with a byte-order mark, and one typed
      // as the text of its written form: told apart by their folders.
      {"names whose written forms coincide", {},
       "Følgende regnskaber blev automatisk sikkerhedskopierede:\n\n<U+FEFF>Alfa (mappe <F0>)\n\ntil mappen:\n" +
           autokopi.string() +
           "\n\nFølgende regnskaber kunne ikke sikkerhedskopieres:\n\n<U+FEFF>Alfa (mappe <F1>):\nFejl ved "
           "læsning af fil med kontoplan, \"<D>/kontoplan.csv\":\nKonsistenscheck fejlede for filen "
           "\"<D>/kontoplan.csv\"\n",
       0, "<U+FEFF>Alfa", {"\uFEFFAlfa", "<U+FEFF>Alfa"}, {"20260305T140709 - Alfa.kolbak"}},
      // The disk of the backup folder fills at B's archive: the message names
      // the archive and says which books got a backup before.
      {"the backup folder's disk full", {"A", "B"},
       "Den automatiske sikkerhedskopiering stoppede ved regnskabet \"B\",\nda sikkerhedskopien ikke kunne "
       "skrives:\nKunne ikke oprette filen \"" +
           (autokopi / "20260305T140709 - B.kolbak").string() +
           "\":\nDer er ikke mere plads på disken\nGør plads på drevet, eller vælg en anden mappe. Mappen vælges "
           "under Indstillinger > Opsætning af automatisk sikkerhedskopiering.\nRegnskaberne på computeren er "
           "uændrede, og de sikkerhedskopieres, næste gang Kolvaro lukkes.\n\nSikkerhedskopieret før fejlen, til "
           "mappen \"" +
           autokopi.string() + "\":\nA\n\nIkke sikkerhedskopieret på grund af fejlen:\nB\n",
       0, {}, {}, {}, 2, "Fejl ved automatisk sikkerhedskopiering"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own books: those of a case before are gone.
    for (const std::string& name : data.files.get_book_names())
      if (name != "A" && name != "B") data.files.delete_book(name);
    for (const char* name : {"A", "B"}) {
      if (data.files.book_exists(name)) data.files.delete_book(name);
      Book book = data.create(name, Layout{});
      // Backed up after its last change: the backup rule leaves it alone.
      Metadata metadata = Metadata::read(metadata_file_path(book.get_folder()));
      metadata.set(last_backup_label, Simple_date_time(2099, 1, 1, 0, 0, 0).to_string());
      save_metadata_file(metadata, metadata_file_path(book.get_folder()));
    }
    std::string message = c.message;
    for (std::size_t i = 0; i < c.old_books.size(); ++i) {
      const fs::path book = data.create("Gammel " + std::to_string(i), Layout{}).get_folder();
      store_as_earlier_version(data, book, c.old_books[i], c.old_books[i]);
      const std::string place = "<F" + std::to_string(i) + ">";
      for (auto at = message.find(place); at != std::string::npos; at = message.find(place))
        message.replace(at, place.size(), book.filename().string());
    }
    for (const std::string& n : names_in(autokopi)) fs::remove(autokopi / n);
    Kolvaro_main_window& w = make_backup_window();
    for (const std::string& name : c.changed) {
      w.open_book(name);
      const std::vector<Daybook_entry> lines = {daybook_line("5", "Ændring")};
      w.book().update_daybook(lines);
    }
    if (!c.damaged.empty()) {
      const fs::path d = data.files.get_book_folder(c.damaged);
      Metadata metadata = Metadata::read(metadata_file_path(d));
      metadata.set(last_backup_label, "");
      save_metadata_file(metadata, metadata_file_path(d));
      std::string chart = testing::read_bytes(d / "kontoplan.csv");
      chart[3] = chart[3] == '9' ? '8' : '9';
      testing::write_bytes(d / "kontoplan.csv", chart);
      for (auto at = message.find("<D>"); at != std::string::npos; at = message.find("<D>"))
        message.replace(at, 3, d.string());
    }
    Modal_driver driver;
    if (c.closes_after > 0)
      driver.dialogue(c.title).expect_text(message).wait_until_closed();
    else
      driver.dialogue(c.title).expect_text(message).press("Luk");
    Fault_injecting_file_system full;
    full.count_only_below(autokopi);
    if (c.full_at_archive > 0) full.fail_call(File_operation::open, c.full_at_archive, std::errc::no_space_on_device);
    const auto started = std::chrono::steady_clock::now();
    {
      Scoped_file_system in_force(full);
      w.do_callback();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_TRUE(driver.finished());
    EXPECT_GE(seconds, c.closes_after - 0.5);
    EXPECT_FALSE(w.shown());
    std::vector<std::string> expected = c.archives;
    for (const std::string& name : c.changed)
      if (c.full_at_archive == 0 || name == "A") expected.push_back("20260305T140709 - " + name + ".kolbak");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(autokopi), expected);
    window.reset();
  }
}

// The automatic-backup folder lies below a folder that can no longer be
// looked into (here a loop of links; a share whose rights changed or a
// failing stick alike): Filer > Luk does not skip the backup without a word,
// but says that it could not begin, naming the folder and the changed books
// (with none changed, no empty list of them), writes no archive and keeps
// every book's stamp for the next exit.
TEST_F(Backup_commands_test, ExitIntoAFolderThatCannotBeLookedAtSaysSo) {
  const fs::path inner = folder("delt/inner");
  data.files.set_folder_setting("autokopi", inner);
  fs::rename(elsewhere / "delt", elsewhere / "flyttet");
  fs::create_directory_symlink("delt", elsewhere / "delt");
  std::map<std::string, std::string> stamps;
  for (const char* name : {"A", "B"}) {
    create_backed_up_book(data, name);
    stamps[name] = last_backup_of(data, name);
  }
  const std::string nothing_before = "Intet regnskab blev sikkerhedskopieret før fejlen.\n";
  const struct {
    const char* name;
    std::vector<std::string> changed;
    std::string message_ends;  // the message after the folder's failure
  } cases[] = {
      // First: the changes of the other row stay in the books, which then
      // need their backup.
      {"no book changed", {}, nothing_before},
      {"two changed books", {"A", "B"},
       nothing_before + "\nIkke sikkerhedskopieret på grund af fejlen:\nA\nB\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Kolvaro_main_window& w = make_backup_window();
    for (const std::string& name : c.changed) {
      w.open_book(name);
      const std::vector<Daybook_entry> lines = {daybook_line("5", "Ændring")};
      w.book().update_daybook(lines);
    }
    std::string shown;
    Modal_driver driver;
    driver.dialogue("Fejl ved automatisk sikkerhedskopiering")
        .expect_text("Den automatiske sikkerhedskopiering kunne ikke begynde:\nMappen \"" + inner.string() +
                     "\" kunne ikke læses:\n")
        .then([&](Fl_Window&, const gui_test::Dialogue_snapshot& seen) { shown = seen.text(); }, "read the message")
        .press("Luk");
    pick_menu_item(w, "&Filer/&Luk");
    EXPECT_TRUE(driver.finished());
    EXPECT_FALSE(w.shown());
    EXPECT_TRUE(shown.ends_with("\n\n" + c.message_ends)) << shown;
    EXPECT_EQ(names_in(elsewhere / "flyttet" / "inner"), std::vector<std::string>{});
    for (const char* name : {"A", "B"}) EXPECT_EQ(last_backup_of(data, name), stamps[name]) << name;
    window.reset();
  }
}

TEST_F(Backup_commands_test, ExitBackupCancelled) {
  const fs::path autokopi = folder("autokopi");
  data.files.set_folder_setting("autokopi", autokopi);
  data.create("A", Layout{});
  Kolvaro_main_window& w = make_backup_window();
  Gated_file_system gate(autokopi);
  Scoped_file_system scope(gate);
  Modal_driver driver;
  driver.dialogue("Sikkerhedskopiering af ændrede regnskaber").then(wait_for_first_write(gate)).press("Afbryd (Esc)");
  driver.dialogue("Sikkerhedskopiering afbrydes\n(kan tage lidt tid)").then([&](Fl_Window&, const gui_test::Dialogue_snapshot&) {
    EXPECT_EQ(gui_test::find_button(*Fl::modal(), "Afbryd (Esc)"), nullptr);
    gate.open_gate();
  });
  driver.dialogue("Kolvaro").expect_text("Automatisk sikkerhedskopiering afbrudt").press("Luk");
  w.do_callback();
  EXPECT_TRUE(driver.finished());
  EXPECT_FALSE(w.shown());
  EXPECT_EQ(names_in(autokopi), std::vector<std::string>{});
}

// Without remote-backup settings (as Kolvaro ships) the remote backup is off:
// nothing is queued, neither at start nor when a changed book is dropped, no
// message blames the network at start or exit, the log says so once, and a
// job an earlier run queued stays where it is.
TEST_F(Backup_commands_test, RemoteBackupWithoutSettingsIsOffAndSilent) {
  data.create("Bog", Layout{});  // never copied: the start-up scan would queue it
  const fs::path earlier_job = data.files.get_upload_folder() / "q" / "0b3c6a2e-1f1e-4d55-9f34-0c1d2e3f4a5b";
  fs::create_directories(earlier_job);
  for (const char* file : {"m", "l"}) testing::write_bytes(earlier_job / file, "from an earlier run");
  upload_authority.reset();  // nothing else keeps an upload thread from working
  ASSERT_FALSE(uploader.switched_on());
  const gui_test::Log_capture log(logging::severity_level::info);
  Kolvaro_main_window& w = make_backup_window();
  // The one message: the advice to back up a book never backed up.
  Modal_driver driver;
  driver.dialogue("Sikkerhedskopiering anbefales").press("OK");
  w.open_book("Bog");
  EXPECT_TRUE(driver.finished());
  const std::vector<Daybook_entry> lines = {daybook_line("5", "Ændring")};
  w.book().update_daybook(lines);
  w.show_book_select();
  // Past the first 2 s poll, when a problem found at start would show.
  gui_test::pump(3.0);
  w.do_callback();
  EXPECT_FALSE(w.shown());
  EXPECT_FALSE(uploader.started);
  EXPECT_EQ(names_in(data.files.get_upload_folder() / "q"), std::vector<std::string>{earlier_job.filename().string()});
  for (const char* file : {"m", "l"}) EXPECT_EQ(testing::read_bytes(earlier_job / file), "from an earlier run") << file;
  EXPECT_EQ(gui_test::dialogues_seen(), std::vector<std::string>{"Sikkerhedskopiering anbefales"});
  const auto log_lines = log.lines();
  EXPECT_EQ(std::count_if(log_lines.begin(), log_lines.end(),
                          [](const std::string& line) { return line.starts_with("remote backup is off"); }),
            1)
      << "said once";
}

// With remote backup set up and no thread to be had (a process limit
// reached), the upload thread cannot start: the user is told once why the
// remote backup is off for the run, and the program runs on; a book changed
// and left is not queued, and the window closes without waiting for an
// upload that never began.
TEST_F(Backup_commands_test, RemoteBackupIsOffForTheRunWhenNoThreadCanBeHad) {
  create_backed_up_book(data, "Bog");
  uploader_parameters.handshake_constant = std::string(handshake_constant_length, 'k');
  uploader_parameters.target_override = "127.0.0.1";
  uploader_parameters.port_override = unused_port();
  ASSERT_TRUE(uploader.switched_on());
  testing::No_thread_to_be_had no_thread;
  Modal_driver driver;
  driver.dialogue("Problem ved fjernsikkerhedskopiering")
      .expect_text("Kolvaro kunne ikke starte sit arbejde med fjernsikkerhedskopiering")
      .expect_text(remote_backup_off_text)
      .press("Luk");
  Kolvaro_main_window& w = make_backup_window();
  EXPECT_TRUE(driver.finished());
  EXPECT_FALSE(uploader.started);
  w.open_book("Bog");
  const std::vector<Daybook_entry> lines = {daybook_line("5", "Ændring")};
  w.book().update_daybook(lines);
  w.show_book_select();
  w.do_callback();
  EXPECT_FALSE(w.shown());
  EXPECT_EQ(names_in(data.files.get_upload_folder() / "q"), std::vector<std::string>{});
  EXPECT_EQ(gui_test::dialogues_seen(), std::vector<std::string>{"Problem ved fjernsikkerhedskopiering"});
}

// A book changed during the run is queued for the remote backup when it is
// dropped; the uploader, aimed at a closed local port, reports its trouble,
// which the window shows once, the last of it before it hides.
TEST_F(Backup_commands_test, RemoteBackupQueuesChangedBooksAndShowsProblems) {
  data.create("Bog", Layout{});
  mark_backed_up(data, "Bog");
  const std::string port = unused_port();
  uploader_parameters.handshake_constant = std::string(handshake_constant_length, 'k');
  uploader_parameters.target_override = "127.0.0.1";
  uploader_parameters.port_override = port;
  uploader_parameters.failure_wait = std::chrono::milliseconds(50);
  upload_authority.reset();
  Kolvaro_main_window& w = make_backup_window();
  ASSERT_TRUE(uploader.started);
  w.open_book("Bog");
  const std::vector<Daybook_entry> lines = {daybook_line("5", "Ændring")};
  w.book().update_daybook(lines);
  const std::string state = w.book().get_metadata().uuid2();
  w.show_book_select();
  EXPECT_TRUE(uploader.is_queued(state));

  const std::string problem =
      "Det var ikke muligt at oprette forbindelse til serveren til fjernsikkerhedskopiering\n"
      "Kolvaro prøver igen ved en senere lejlighed\n";
  {
    Modal_driver driver;
    driver.dialogue("Problem ved fjernsikkerhedskopiering").expect_text(problem).press("Luk");
    EXPECT_TRUE(gui_test::pump_until([&] { return driver.finished(); }, 20.0, "the 2 s poll"));
  }
  // Another problem while the window closes is shown before it hides.
  uploader.push_problem("Sidste problem");
  Modal_driver driver;
  driver.dialogue("Problem ved fjernsikkerhedskopiering").expect_text("Sidste problem").then(
      [&](Fl_Window&, const gui_test::Dialogue_snapshot&) { EXPECT_TRUE(w.shown()); });
  driver.press("Luk");
  w.do_callback();
  EXPECT_TRUE(driver.finished());
  EXPECT_FALSE(w.shown());
  EXPECT_TRUE(uploader.finished.load());
  EXPECT_TRUE(uploader.is_queued(state)) << "the job waits for the next start";
}

// A transfer that hangs (the server never answers) holds the exit under
// "Fjernsikkerhedskopiering afsluttes" until the user breaks it off; the job
// stays queued for the next start.
TEST_F(Backup_commands_test, ExitWaitForTheRemoteBackupCanBeBrokenOff) {
  const std::string state = data.create("Bog", Layout{}).get_metadata().uuid2();
  Silent_server server;
  uploader_parameters.handshake_constant = std::string(handshake_constant_length, 'k');
  uploader_parameters.target_override = "127.0.0.1";
  uploader_parameters.port_override = server.port;
  uploader_parameters.network_wait = std::chrono::milliseconds(120'000);
  upload_authority.reset();
  Kolvaro_main_window& w = make_backup_window();
  ASSERT_TRUE(gui_test::pump_until([&] { return server.connected(); }, 20.0, "the transfer to begin"));
  Modal_driver driver;
  driver.dialogue("Fjernsikkerhedskopiering afsluttes").press("Afbryd (Esc)");
  const auto started = std::chrono::steady_clock::now();
  w.do_callback();
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 60.0);
  EXPECT_TRUE(driver.finished());
  EXPECT_FALSE(w.shown());
  EXPECT_TRUE(uploader.finished.load());
  EXPECT_TRUE(uploader.is_queued(state));
}

// A book changed from outside while it is open (one digit of its chart),
// then left as the window closes: it is not queued for the remote backup,
// and the user is told so before the window hides.
TEST_F(Backup_commands_test, ABookDamagedWhileOpenIsNotQueuedAtExit) {
  Layout chart;
  chart.add_account(test_account(1000, "Salg", Account_type::income));
  chart.add_account(test_account(5000, "Bank", Account_type::asset, ""));
  create_backed_up_book(data, "Bog", chart);
  uploader_parameters.handshake_constant = std::string(handshake_constant_length, 'k');
  uploader_parameters.target_override = "127.0.0.1";
  uploader_parameters.port_override = unused_port();
  Kolvaro_main_window& w = make_backup_window();  // the upload authority is held: nothing is sent
  ASSERT_TRUE(uploader.started);
  const fs::path queue = data.files.get_upload_folder() / "q";
  const std::vector<std::string> queued_at_start = names_in(queue);
  w.open_book("Bog");
  const std::vector<Daybook_entry> lines = {daybook_line("5", "Ændring")};
  w.book().update_daybook(lines);
  const fs::path chart_file = data.files.get_book_folder("Bog") / "kontoplan.csv";
  std::string text = testing::read_bytes(chart_file);
  text[text.find("1000") + 3] = '1';
  testing::write_bytes(chart_file, text);
  Modal_driver driver;
  driver.dialogue("Problem ved fjernsikkerhedskopiering")
      .expect_text("Regnskabet 'Bog' kan ikke fjernsikkerhedskopieres:\n")
      .expect_text("kontoplan.csv")
      .press("Luk");
  w.do_callback();
  EXPECT_TRUE(driver.finished());
  EXPECT_FALSE(w.shown());
  EXPECT_EQ(names_in(queue), queued_at_start);
}

// The upload thread stuck where no stop reaches it (a disk that hangs while
// it records an upload in its book): "Afbryd (Esc)" ends the exit all the
// same; the thread is left to the end of the program.
TEST_F(Backup_commands_test, AfbrydEndsTheExitWhateverTheUploadThreadIsStuckIn) {
  create_backed_up_book(data, "Bog");
  // An upload of the book's state, finished and waiting to be recorded.
  Metadata uploaded = Metadata::read(metadata_file_path(data.files.get_book_folder("Bog")));
  uploaded.set("filnavn", "20260305T140709 - Bog.kolbak");
  uploaded.set("Fjernkopieret", "2026-03-05T14:07:09");
  const fs::path job = data.files.get_upload_folder() / "d" / uploaded.uuid2();
  fs::create_directories(job);
  write_job_metadata(uploaded, job / "m");
  testing::write_bytes(job / "l", "l");
  testing::write_bytes(job / "f", "f");
  Gated_file_system gate(data.files.get_book_folder("Bog"));
  Scoped_file_system scope(gate);
  // The gate opens only when the test ends, however it ends (an exit that
  // waits for the thread runs into the test's time limit), and the thread
  // ends before the gate goes. An exit that ends at all has ended while the
  // thread stood at the gate.
  struct Release {
    Gated_file_system& gate;
    Uploader& uploader;
    ~Release() {
      gate.open_gate();
      uploader.stop();
    }
  } release{gate, uploader};
  uploader_parameters.handshake_constant = std::string(handshake_constant_length, 'k');
  uploader_parameters.target_override = "127.0.0.1";
  uploader_parameters.port_override = unused_port();
  uploader_parameters.abandon_wait = std::chrono::milliseconds(300);
  uploader_parameters.authority_wait = std::chrono::milliseconds(20);
  // The upload authority is held until the window has started: while it
  // starts, it looks over the books for uploads, holding each for a moment,
  // and a thread that found the book held then would leave the upload to be
  // recorded at a later start, never coming to the gate.
  Kolvaro_main_window& w = make_backup_window();
  upload_authority.reset();
  {
    const gui_test::Waiting_for naming("the upload thread to get stuck");
    while (!gate.reached()) Fl::wait(0.01);
  }
  Modal_driver driver;
  driver.dialogue("Fjernsikkerhedskopiering afsluttes").press("Afbryd (Esc)");
  {
    const gui_test::Waiting_for naming("the exit to end while the upload thread is stuck");
    w.do_callback();
  }
  EXPECT_TRUE(driver.finished());
  EXPECT_FALSE(w.shown());
  EXPECT_TRUE(uploader.left_running());
}

}  // namespace
}  // namespace sarnik::test
