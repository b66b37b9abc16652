#include "kolvaro_gui/gui_test_kit.hpp"

#include <FL/Fl_Box.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_File_Browser.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Menu_.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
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

// A remembered folder that cannot be looked at (here a name too long for
// the file system) only starts the chooser elsewhere: the user can still
// choose.
TEST_F(File_choosers_test, UnreadableStartFolderStartsTheChooserElsewhere) {
  const fs::path too_long = folder_ / std::string(300, 'a');
  choosers_.choose(Chooser_kind::open_file, {"/a/b.kolbak"});
  EXPECT_EQ(choose_file_to_open("Åbn", "", too_long), fs::path("/a/b.kolbak"));
  ASSERT_EQ(choosers_.requests().size(), 1u);
  EXPECT_EQ(choosers_.requests().back().request.start_folder, fs::path{});
  EXPECT_EQ(open_chooser_count, 0);
}

// HOME for one test.
class Scoped_home {
 public:
  explicit Scoped_home(const fs::path& home) {
    if (const char* old = std::getenv("HOME")) saved_ = old;
    ::setenv("HOME", home.c_str(), 1);
  }
  Scoped_home(const Scoped_home&) = delete;
  Scoped_home& operator=(const Scoped_home&) = delete;
  ~Scoped_home() {
    if (saved_)
      ::setenv("HOME", saved_->c_str(), 1);
    else
      ::unsetenv("HOME");
  }

 private:
  std::optional<std::string> saved_;
};

// FLTK's own chooser (no seam) opens where the caller starts it, also when
// it proposes a file name: the name goes into the start folder, not into the
// program's working folder. With no folder remembered (the first backup,
// restore or import) it opens in the user's home folder. Read from the
// chooser's "Filnavn:" field.
TEST_F(Fltk_chooser_test, OpensInTheStartFolderOrTheHomeFolder) {
  fs::create_directory(folder_ / "hjem");
  const Scoped_home home(folder_ / "hjem");
  ASSERT_NE(fs::current_path(), folder_);
  const std::string start = folder_.string() + "/";
  const std::string home_folder = (folder_ / "hjem").string() + "/";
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
      {"the first backup", [] { choose_file_to_save("Gem", "", "kopi.kolbak", ".kolbak", {}); },
       home_folder + "kopi.kolbak"},
      {"the first restore", [] { choose_file_to_open("Åbn", "Kolvaro sikkerhedskopi\t*.kolbak", {}); }, home_folder},
      {"the automatic-backup folder", [] { choose_folder("Mappe", {}); }, home_folder},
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

int text_width(const char* text, Fl_Font font, Fl_Fontsize size) {
  fl_font(font, size);
  return static_cast<int>(std::ceil(fl_width(text)));
}

// Whether the control shows its whole text, as FLTK draws each kind: a
// choice draws its entry 3 pixels in and its arrow (at most 20 wide) at the
// right; a menu button its triangle right of its label; a check button its
// box, as high as the text, left of it; a Return button its arrow, as wide
// as the button is high (at most a third of it), right of it. The path field
// keeps its text a whole line high below its strip of path buttons.
::testing::AssertionResult shows_its_text(Fl_Widget& w) {
  const auto fits = [&](int needed, int room, const std::string& text) {
    if (needed <= room) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << '"' << text << "\" needs " << needed << " pixels, has " << room;
  };
  const Fl_Fontsize size = w.labelsize();
  fl_font(w.labelfont(), size);
  const int line = fl_height();
  if (auto* choice = dynamic_cast<Fl_Choice*>(&w)) {
    for (int k = 0; k < choice->size(); ++k) {
      const char* entry = choice->menu()[k].label();
      if (entry == nullptr) continue;
      const int width = text_width(entry, choice->textfont(), choice->textsize());
      if (auto r = fits(3 + width + 20 + Fl::box_dw(FL_DOWN_BOX), w.w(), entry); !r) return r;
    }
    return fits(line, w.h() - Fl::box_dh(FL_DOWN_BOX), "a line of the filter");
  }
  if (auto* input = dynamic_cast<Fl_File_Input*>(&w)) {
    fl_font(input->textfont(), input->textsize());
    return fits(fl_height(), w.h() - 10 - Fl::box_dh(w.box()), "a line of the path");
  }
  const char* label = w.label();
  if (label == nullptr || label[0] == '\0' || label[0] == '@') return ::testing::AssertionSuccess();
  const int text = text_width(label, w.labelfont(), size);
  const int edge = Fl::box_dx(w.box());
  int needed = text + 2 * edge;
  if (dynamic_cast<Fl_Menu_Button*>(&w) != nullptr) needed += ((size - 3) & -2) + Fl::box_dw(w.box()) + 1;
  if (dynamic_cast<Fl_Light_Button*>(&w) != nullptr) needed = edge + size + 4 + 3 + text;
  if (dynamic_cast<Fl_Return_Button*>(&w) != nullptr) needed += std::min(w.h(), w.w() / 3) + 4;
  if (dynamic_cast<Fl_Box*>(&w) != nullptr) needed = text + 6;
  if (auto r = fits(needed, w.w(), label); !r) return r;
  return fits(line, w.h(), label);
}

struct Control_area {
  std::string name;
  int x, y, w, h;
};

// What the user sees of the group: every visible control (a list as one,
// empty boxes that only fill left out), and a label drawn left of its
// control as an area of its own.
void visible_controls(Fl_Group& group, std::vector<Fl_Widget*>& controls, std::vector<Control_area>& areas) {
  for (int i = 0; i < group.children(); ++i) {
    Fl_Widget& child = *group.child(i);
    if (!child.visible() || child.w() <= 0 || child.h() <= 0) continue;
    const bool has_label = child.label() != nullptr && child.label()[0] != '\0';
    if (Fl_Group* inner = child.as_group(); inner != nullptr && dynamic_cast<Fl_Browser_*>(inner) == nullptr) {
      visible_controls(*inner, controls, areas);
      continue;
    }
    if (dynamic_cast<Fl_Box*>(&child) != nullptr && !has_label) continue;
    const std::string name = has_label ? child.label() : "(a control without label)";
    controls.push_back(&child);
    areas.push_back({name, child.x(), child.y(), child.w(), child.h()});
    if (has_label && (child.align() & FL_ALIGN_INSIDE) == 0 && (child.align() & FL_ALIGN_LEFT) != 0) {
      const int width = text_width(child.label(), child.labelfont(), child.labelsize());
      areas.push_back({"the label " + name, child.x() - 3 - width, child.y(), width, child.h()});
    }
  }
}

// FLTK's own chooser, opened as the program opens it, at the largest text
// size on the screen the tests run on (1024x768 and up): the window lies on
// the screen, every text shows whole and no two controls overlap.
TEST_F(Fltk_chooser_test, ShowsEveryTextWholeAtTheLargestTextSize) {
  const Scoped_look_and_feel_change keep;
  look_and_feel.set_zoom(1.4);
  struct Case {
    const char* title;
    std::function<void()> choose;
  };
  const Case cases[] = {
      {"Vælg sikkerhedskopi, der skal indlæses",
       [this] { choose_file_to_open("Vælg sikkerhedskopi, der skal indlæses", "Kolvaro sikkerhedskopi\t*.kolbak", folder_); }},
      {"Vælg filnavn og placering for sikkerhedskopi",
       [this] {
         choose_file_to_save("Vælg filnavn og placering for sikkerhedskopi", "Kolvaro sikkerhedskopi\t*.kolbak",
                             "Prøvebog 2024-03-01.kolbak", ".kolbak", folder_);
       }},
      {"Vælg mappe til automatiske sikkerhedskopier",
       [this] { choose_folder("Vælg mappe til automatiske sikkerhedskopier", folder_); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    int controls_seen = 0;
    gui_test::Modal_driver driver;
    driver.dialogue(c.title)
        .then([&](Fl_Window& chooser, const gui_test::Dialogue_snapshot&) {
          int sx = 0, sy = 0, sw = 0, sh = 0;
          Fl::screen_work_area(sx, sy, sw, sh, chooser.x() + chooser.w() / 2, chooser.y() + chooser.h() / 2);
          EXPECT_TRUE(chooser.x() >= sx && chooser.y() >= sy && chooser.x() + chooser.w() <= sx + sw &&
                      chooser.y() + chooser.h() <= sy + sh)
              << chooser.w() << "x" << chooser.h() << "+" << chooser.x() << "+" << chooser.y()
              << " is not within the screen's " << sw << "x" << sh << "+" << sx << "+" << sy;
          std::vector<Fl_Widget*> controls;
          std::vector<Control_area> areas;
          visible_controls(chooser, controls, areas);
          controls_seen = static_cast<int>(controls.size());
          for (Fl_Widget* control : controls) EXPECT_TRUE(shows_its_text(*control));
          for (std::size_t i = 0; i < areas.size(); ++i) {
            const Control_area& a = areas[i];
            EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.w <= chooser.w() && a.y + a.h <= chooser.h())
                << a.name << " reaches outside the window";
            for (std::size_t k = i + 1; k < areas.size(); ++k) {
              const Control_area& b = areas[k];
              EXPECT_FALSE(a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h)
                  << a.name << " and " << b.name << " overlap";
            }
          }
        }, "look at the chooser")
        .close();
    c.choose();
    EXPECT_TRUE(driver.finished());
    // The filter, favourites, new folder, list, two check buttons, the path
    // field and its label, OK and Cancel.
    EXPECT_EQ(controls_seen, 10);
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

// A path pasted into the file-name field of FLTK's own chooser is cut to
// what the chooser can hold: at every change it copies the field into
// buffers of FL_PATH_MAX bytes, and a longer path ended the program. Folders
// that exist below the start folder, pasted, ended it too: the chooser
// completes the name of an existing folder at the end of the field (and puts
// ".." after a slash), the cut undid the completion, and the chooser
// completed it again, without end. The field keeps the paste up to the last
// slash that fits, the chooser what fits of its completion, in whole
// characters; every kind of chooser goes on: Enter opens the folder shown,
// or chooses it in the chooser of a folder.
TEST_F(Fltk_chooser_test, APastedPathTakesNoMoreThanTheChooserHolds) {
  constexpr int field_holds = FL_PATH_MAX - 1;  // bytes
  std::string two_byte_name;
  for (int i = 0; i < 100; ++i) two_byte_name += "ø";
  // Folders that exist below the start folder: a first one named in ASCII
  // letters, then nine named in letters of two bytes (200 bytes each), so
  // that the last of them, "fitting", is 1,999 bytes long, and the field's
  // end falls inside a letter of the next; in "fitting", "exact", as long as
  // the field holds with a slash after it, and three more folders of letters
  // of two bytes down to "deep", 2,602 bytes.
  const std::size_t first_name = 1999 - 9 * 201 - folder_.string().size() - 1;
  ASSERT_LT(first_name, 200u) << "the test's folder is too long";
  fs::path fitting = folder_ / std::string(first_name, 'a');
  for (int i = 0; i < 9; ++i) fitting /= two_byte_name;
  const fs::path exact = fitting / std::string(field_holds - 1 - fitting.string().size() - 1, 'z');
  const fs::path deep = fitting / two_byte_name / two_byte_name / two_byte_name;
  fs::create_directories(exact);
  fs::create_directories(deep);
  ASSERT_EQ(fitting.string().size(), 1999u);
  ASSERT_EQ(exact.string().size() + 1, static_cast<std::size_t>(field_holds));

  using Chosen = std::vector<fs::path>;
  const auto save = [&]() -> Chosen {
    const fs::path chosen = choose_file_to_save("Vælg", "pdf-fil\t*.pdf", "", ".pdf", folder_);
    return chosen.empty() ? Chosen{} : Chosen{chosen};
  };
  const auto open = [&]() -> Chosen {
    const fs::path chosen = choose_file_to_open("Vælg", "", folder_);
    return chosen.empty() ? Chosen{} : Chosen{chosen};
  };
  const auto open_files = [&] { return choose_files_to_open("Vælg", "", folder_); };
  const auto folder = [&]() -> Chosen {
    const fs::path chosen = choose_folder("Vælg", folder_);
    return chosen.empty() ? Chosen{} : Chosen{chosen};
  };
  struct Case {
    const char* name;
    double zoom;
    std::string pasted;
    int key;                         // pressed after the paste
    std::string typed;               // after the key, at the end of the field
    std::function<Chosen()> choose;  // the chooser, titled "Vælg"
    // What the field holds after the paste: it starts with `least` and is
    // the start of `most`.
    std::string least, most;
    Chosen chosen;  // none: the chooser is closed
  };
  const std::string start = folder_.string() + "/";
  const std::string long_folder = start + std::string(3000, 'a') + "/";
  const std::string fitting_shown = fitting.string() + "/";
  const std::string exact_shown = exact.string() + "/";
  const std::string deep_pasted = deep.string() + "/";
  const std::string completed = fitting_shown + "ø";
  const Case cases[] = {
      {"a long folder path", 1.0, long_folder, FL_Tab, "", save, start, start, {}},
      {"a file to open", 1.0, long_folder, FL_Tab, "", open, start, start, {}},
      {"files to open", 1.0, long_folder, FL_Tab, "", open_files, start, start, {}},
      {"a folder", 1.0, long_folder, FL_Tab, "", folder, start, start, {}},
      {"folders that exist, a file to save", 1.4, deep_pasted, FL_Enter, "kopi\n", save, fitting_shown,
       fitting_shown, {fitting / "kopi.pdf"}},
      {"folders that exist, a file to open", 1.0, deep.string(), FL_Enter, "", open, fitting_shown, fitting_shown, {}},
      {"folders that exist, files to open", 1.4, deep_pasted, FL_Enter, "", open_files, fitting_shown,
       fitting_shown, {}},
      {"folders that exist, a folder", 1.0, deep_pasted, FL_Enter, "", folder, fitting_shown, fitting_shown,
       {fitting / ""}},
      {"folders that exist as long as the field holds, a folder", 1.4, exact_shown, FL_Enter, "", folder,
       exact_shown, exact_shown, {exact / ""}},
      {"folders that exist as long as the field holds, a file to save", 1.0, exact_shown, FL_Enter, "", save,
       exact_shown, exact_shown, {}},
      {"a folder's name of letters of two bytes completed", 1.4, completed, FL_Tab, "", save, completed,
       (fitting / two_byte_name).string(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scoped_look_and_feel_change keep;
    look_and_feel.set_zoom(c.zoom);
    std::string held;
    gui_test::Modal_driver driver;
    driver.dialogue("Vælg").then(
        [&](Fl_Window& chooser, const gui_test::Dialogue_snapshot&) {
          auto* field = gui_test::find_child<Fl_File_Input>(chooser);
          ASSERT_NE(field, nullptr);
          gui_test::click(*field);
          gui_test::press_key(chooser, 'a', FL_CTRL);
          gui_test::paste_text(chooser, c.pasted);
          held = gui_test::input_value(*field);
          gui_test::press_key(chooser, c.key);
          if (c.typed.empty()) return;
          // Enter leaves the field selected: End, and the name after it.
          gui_test::press_key(chooser, FL_End);
          gui_test::type_text(chooser, c.typed);
        },
        "paste into the file-name field");
    if (c.chosen.empty()) driver.close();
    EXPECT_EQ(c.choose(), c.chosen);
    EXPECT_TRUE(driver.finished());
    EXPECT_TRUE(held.starts_with(c.least) && c.most.starts_with(held)) << held;
    EXPECT_LT(held.size(), static_cast<std::size_t>(FL_PATH_MAX));
    EXPECT_NE(fl_utf8test(held.data(), static_cast<unsigned>(held.size())), 0) << "no character cut in two";
  }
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
