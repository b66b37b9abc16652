#include "kolvaro_gui/gui_test_kit.hpp"

#include <FL/Fl_File_Browser.H>
#include <FL/Fl_Menu_.H>

#include <algorithm>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <vector>

#include "kolvaro_gui/toolkit/file_choosers.hpp"
#include "kolvaro_gui/toolkit/look_and_feel.hpp"

namespace fs = std::filesystem;

namespace sarnik {
namespace {

// A folder of the test's own; FLTK's own chooser answers (no seam).
class Fltk_chooser_test : public gui_test::Gui_test {
 protected:
  void SetUp() override {
    Gui_test::SetUp();
    folder_ = fs::temp_directory_path() / ("kolvaro_choosers_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    std::ofstream(folder_ / "findes.pdf") << "x";
  }
  void TearDown() override {
    fs::remove_all(folder_);
    Gui_test::TearDown();
  }
  fs::path folder_;
};

// The choosers answered through their seam.
class File_choosers_test : public Fltk_chooser_test {
 protected:
  gui_test::Scripted_choosers choosers_;
};

TEST_F(File_choosers_test, SaveAddsDefaultExtensionOnlyWhenNameHasNone) {
  struct Case {
    const char* name;
    std::string chosen;
    fs::path expected;
  };
  const Case cases[] = {
      {"no extension", (folder_ / "rapport").string(), folder_ / "rapport.pdf"},
      {"own extension kept", (folder_ / "rapport.txt").string(), folder_ / "rapport.txt"},
      {"default extension typed", (folder_ / "rapport.pdf").string(), folder_ / "rapport.pdf"},
      {"invalid UTF-8 repaired", (folder_ / "r\xff.pdf").string(), folder_ / "r\xef\xbf\xbd.pdf"},
  };
  for (const auto& c : cases) {
    choosers_.choose(Chooser_kind::save_file, {c.chosen});
    EXPECT_EQ(choose_file_to_save("Vælg destinationsfil", "pdf-fil\t*.pdf", "", ".pdf", folder_), c.expected)
        << c.name;
  }
  const auto& r = choosers_.requests().front();
  EXPECT_EQ(r.request.kind, Chooser_kind::save_file);
  EXPECT_EQ(r.request.title, "Vælg destinationsfil");
  EXPECT_EQ(r.request.filter, "pdf-fil\t*.pdf");
  EXPECT_EQ(r.request.start_folder, folder_);
  EXPECT_TRUE(r.request.new_folder_option);
  EXPECT_EQ(r.open_chooser_count, 1);
  EXPECT_EQ(open_chooser_count, 0);
}

TEST_F(File_choosers_test, SaveOverExistingFileAsksFirst) {
  const fs::path existing = folder_ / "findes.pdf";
  const std::string question =
      "Filen \"" + existing.string() + "\" findes allerede\nSkal den eksisterende fil slettes?";
  struct Case {
    const char* name;
    std::function<void(gui_test::Modal_driver&)> answer;
    fs::path expected;
  };
  const Case cases[] = {
      {"Nej, fortryd", [](auto& d) { d.press("Nej, fortryd"); }, fs::path{}},
      {"Enter refuses", [](auto& d) { d.key(FL_Enter); }, fs::path{}},
      {"Esc refuses", [](auto& d) { d.key(FL_Escape); }, fs::path{}},
      {"Sle&t", [](auto& d) { d.press("Sle&t"); }, existing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    choosers_.choose(Chooser_kind::save_file, {existing.string()});
    gui_test::Modal_driver driver;
    c.answer(driver);
    EXPECT_EQ(choose_file_to_save("Gem", "pdf-fil\t*.pdf", "", ".pdf", {}), c.expected);
    ASSERT_TRUE(driver.finished());
    EXPECT_EQ(driver.seen().front().title, "Kolvaro");
    EXPECT_EQ(driver.seen().front().texts.back(), question);
    EXPECT_EQ(driver.seen().front().buttons, (std::vector<std::string>{"Sle&t", "Nej, fortryd"}));
    EXPECT_TRUE(fs::exists(existing));  // never removed here
  }
}

TEST_F(File_choosers_test, SaveCancelAndFailure) {
  choosers_.cancel(Chooser_kind::save_file);
  EXPECT_EQ(choose_file_to_save("Gem", "", "forslag.csv", ".csv", folder_ / "findes-ikke"), fs::path{});
  EXPECT_EQ(choosers_.requests().back().request.start_folder, fs::path{});
  EXPECT_EQ(choosers_.requests().back().request.preset_file, "forslag.csv");

  choosers_.fail(Chooser_kind::save_file, "ingen skærm");
  try {
    choose_file_to_save("Gem", "", "", ".csv", {});
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Fejl ved valg af fil: ingen skærm");
  }
  EXPECT_EQ(open_chooser_count, 0);
}

TEST_F(File_choosers_test, OpenFolderAndMultipleFiles) {
  choosers_.choose(Chooser_kind::open_file, {"/a/b.kolbak"});
  EXPECT_EQ(choose_file_to_open("Vælg sikkerhedskopi", "Kolvaro sikkerhedskopi\t*.kolbak", folder_),
            fs::path("/a/b.kolbak"));
  auto r = choosers_.requests().back().request;
  EXPECT_EQ(r.kind, Chooser_kind::open_file);
  EXPECT_EQ(r.filter, "Kolvaro sikkerhedskopi\t*.kolbak");
  EXPECT_EQ(r.start_folder, folder_);
  EXPECT_FALSE(r.new_folder_option);

  choosers_.choose(Chooser_kind::folder, {"/mappe"});
  EXPECT_EQ(choose_folder("Vælg mappe", {}), fs::path("/mappe"));
  r = choosers_.requests().back().request;
  EXPECT_EQ(r.kind, Chooser_kind::folder);
  EXPECT_TRUE(r.new_folder_option);
  EXPECT_EQ(r.filter, "");

  choosers_.choose(Chooser_kind::open_files, {"/z.pdf", "/a.pdf", "/m.png"});
  EXPECT_EQ(choose_files_to_open("Vælg bilag", "", folder_ / "findes.pdf"),
            (std::vector<fs::path>{"/z.pdf", "/a.pdf", "/m.png"}));
  EXPECT_EQ(choosers_.requests().back().request.start_folder, fs::path{});  // a file is no start folder
  EXPECT_EQ(choosers_.requests().back().open_chooser_count, 1);
}

TEST_F(File_choosers_test, CancelAndFailureGiveEmptyResultsWithoutMessage) {
  choosers_.cancel(Chooser_kind::open_file);
  choosers_.fail(Chooser_kind::open_file, "fejl");
  choosers_.cancel(Chooser_kind::folder);
  choosers_.fail(Chooser_kind::open_files, "fejl");
  EXPECT_EQ(choose_file_to_open("Åbn", "", {}), fs::path{});
  EXPECT_EQ(choose_file_to_open("Åbn", "", {}), fs::path{});
  EXPECT_EQ(choose_folder("Mappe", {}), fs::path{});
  EXPECT_TRUE(choose_files_to_open("Filer", "", {}).empty());
  gui_test::pump(0.05);
  EXPECT_TRUE(gui_test::dialogues_seen().empty());
  EXPECT_EQ(open_chooser_count, 0);
}

TEST_F(File_choosers_test, UnreadableStartFolderRaisesFileSystemError) {
  const fs::path too_long = folder_ / std::string(300, 'a');
  EXPECT_THROW(choose_file_to_open("Åbn", "", too_long), fs::filesystem_error);
  EXPECT_EQ(open_chooser_count, 0);
  EXPECT_TRUE(choosers_.requests().empty());
}

// FLTK's own chooser (no seam) opens where the caller starts it, also when
// it proposes a file name: the name goes into the start folder, not into the
// program's working folder. Read from the chooser's "Filnavn:" field.
TEST_F(Fltk_chooser_test, OpensInTheStartFolder) {
  ASSERT_NE(fs::current_path(), folder_);
  const std::string start = folder_.string() + "/";
  struct Case {
    const char* name;
    std::function<void()> choose;
    std::string shown;
  };
  const Case cases[] = {
      {"a proposed name (backups, exports)",
       [this] { choose_file_to_save("Gem", "csv-fil\t*.csv", "kopi 2024.csv", ".csv", folder_); }, start + "kopi 2024.csv"},
      {"no proposed name (printing to a file)",
       [this] { choose_file_to_save("Gem", "pdf-fil\t*.pdf", "", ".pdf", folder_); }, start},
      {"a folder (voucher export)", [this] { choose_folder("Mappe", folder_); }, start},
      {"a file to open (restore)", [this] { choose_file_to_open("Åbn", "", folder_); }, start},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gui_test::Modal_driver driver;
    driver.then([&c](Fl_Window&, const gui_test::Dialogue_snapshot& seen) {
      EXPECT_EQ(seen.input("Filnavn"), c.shown);
    }, "the chooser's folder").close();
    c.choose();
    EXPECT_TRUE(driver.finished());
  }
}

// FLTK's own chooser (where no desktop chooser is found) shows its file list
// and its buttons at the program's text size, as every other window does.
TEST_F(Fltk_chooser_test, FollowsTheTextSize) {
  for (const double zoom : {0.8, 1.4}) {
    SCOPED_TRACE("zoom " + std::to_string(zoom));
    const Scoped_look_and_feel_change keep;
    look_and_feel.set_zoom(zoom);
    std::vector<int> sizes;
    gui_test::Modal_driver driver;
    driver.dialogue("Vælg bilagsfil")
        .then([&](Fl_Window& chooser, const gui_test::Dialogue_snapshot& seen) {
          auto* list = gui_test::find_child<Fl_File_Browser>(chooser);
          ASSERT_NE(list, nullptr);
          sizes.push_back(list->textsize());
          ASSERT_FALSE(seen.buttons.empty());
          Fl_Button* button = gui_test::find_button(chooser, seen.buttons.back());
          ASSERT_NE(button, nullptr);
          sizes.push_back(button->labelsize());
        })
        .close();
    EXPECT_TRUE(choose_file_to_open("Vælg bilagsfil", "", {}).empty());
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(sizes, (std::vector<int>{look_and_feel.label_size_, look_and_feel.label_size_}));
  }
}

// Every text a widget of the window shows: labels (FLTK's symbols such as
// "@-2>" left out), tooltips and the entries of its menus.
std::vector<std::string> shown_texts(Fl_Group& group) {
  std::vector<std::string> texts;
  for (int i = 0; i < group.children(); ++i) {
    Fl_Widget* w = group.child(i);
    if (w->label() != nullptr && w->label()[0] != '\0' && w->label()[0] != '@') texts.emplace_back(w->label());
    if (w->tooltip() != nullptr) texts.emplace_back(w->tooltip());
    if (auto* menu = dynamic_cast<Fl_Menu_*>(w); menu != nullptr && menu->menu() != nullptr)
      for (int k = 0; k < menu->size(); ++k)
        if (const char* text = menu->menu()[k].label(); text != nullptr) texts.emplace_back(text);
    if (Fl_Group* inner = w->as_group()) {
      const auto more = shown_texts(*inner);
      texts.insert(texts.end(), more.begin(), more.end());
    }
  }
  return texts;
}

// FLTK's own chooser (where no desktop chooser is found) speaks Danish: its
// labels, menus and tooltips, and the question for a new folder's name.
TEST_F(Fltk_chooser_test, SpeaksDanish) {
  std::vector<std::string> chooser_texts;
  gui_test::Modal_driver driver;
  driver.dialogue("Gem regnskabet")
      .then([&](Fl_Window& chooser, const gui_test::Dialogue_snapshot&) {
        chooser_texts = shown_texts(chooser);
        Fl_Button* new_folder = nullptr;
        std::function<void(Fl_Group&)> find = [&](Fl_Group& g) {
          for (int i = 0; i < g.children(); ++i) {
            auto* b = dynamic_cast<Fl_Button*>(g.child(i));
            if (b != nullptr && b->visible() && b->tooltip() != nullptr &&
                std::string_view(b->tooltip()) == "Opret en ny mappe")
              new_folder = b;
            if (Fl_Group* inner = g.child(i)->as_group()) find(*inner);
          }
        };
        find(chooser);
        ASSERT_NE(new_folder, nullptr) << "no new-folder button";
        gui_test::click(*new_folder);
      }, "read the chooser, ask for a new folder")
      .dialogue("")
      .expect_text("Navn på den nye mappe:")
      .then([](Fl_Window&, const gui_test::Dialogue_snapshot& seen) {
        EXPECT_EQ(seen.buttons, (std::vector<std::string>{"OK", "Afbryd"}));
      })
      .key(FL_Escape)
      .dialogue("Gem regnskabet")
      .close();
  EXPECT_TRUE(choose_file_to_save("Gem regnskabet", "csv-fil\t*.csv", "", ".csv", folder_).empty());
  EXPECT_TRUE(driver.finished());
  const auto has = [&](std::string_view text) {
    return std::find(chooser_texts.begin(), chooser_texts.end(), text) != chooser_texts.end();
  };
  for (const char* danish : {"Vis:", "Favoritter", "Føj til favoritter", "Redigér favoritter", "Filsystemer",
                             "Vis indhold", "Vis skjulte filer", "Filnavn:", "Alle filer (*)", "Eget filter",
                             "Opret en ny mappe", "OK", "Afbryd"})
    EXPECT_TRUE(has(danish)) << danish;
  for (const char* english : {"Show:", "Favorites", "Add to Favorites", "Manage Favorites", "File Systems",
                              "Filesystems", "Preview", "Show hidden files", "Filename:", "All Files (*)",
                              "Custom Filter", "Create a new directory.", "Cancel"})
    EXPECT_FALSE(has(english)) << english;
}

}  // namespace
}  // namespace sarnik
