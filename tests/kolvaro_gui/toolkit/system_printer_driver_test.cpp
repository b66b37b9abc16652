/*
 * Prints through System_printer_driver and checks the PostScript that comes out. ascii85_decode,
 * utf16be_to_utf8 and drawn_pages turn such a file back into placed text lines, page by page. A
 * test either sets the global job opener, directly or through PostScript_jobs, or leaves it unset
 * and works FLTK's own print dialogue with a Modal_driver. The driver is mostly handed to
 * make_text_printer, and the file is read after finish() has ended the job. Printing redirects
 * FLTK's shared drawing surface, so several tests check that the display is the surface again
 * afterwards.
 */
#include "kolvaro_gui/gui_test_kit.hpp"
// The printer back end: FLTK's printer device behind the printer-driver
// interface. The print job is answered through the opener seam with FLTK's
// PostScript file device, so the printout lands in a file the test reads.
#include <FL/Fl_Choice.H>
#include <FL/Fl_PostScript.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

#include "foundation/fault_injection.hpp"
#include "foundation/safe_write.hpp"
#include "foundation/utf_convert.hpp"
#include "kolvaro_gui/toolkit/page_formatter.hpp"
#include "kolvaro_gui/toolkit/print_file_device.hpp"
#include "kolvaro_gui/toolkit/system_printer_driver.hpp"
#include "kolvaro_gui/toolkit/text_printer.hpp"
#include "kolvaro_gui/printing_test_support.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

using namespace printing_test;
using sarnik::testing::Temp_folder;

// The text lines a PostScript file of FLTK's draws, page by page: each line
// is an ASCII85 string of 16-bit codes shown at (x, y). Latin-1 characters
// keep their code; FLTK gives others codes of its own glyph tables, so the
// texts here stay within Latin-1.
struct Drawn_line {
  int x;
  // The text's baseline, not its top, counted downwards: line k of a page is expected at top + k *
  // line height + baseline.
  int y;
  std::string text;
};

// Five characters carry four bytes: they are base-85 digits with '!' as 0, the highest first,
// collected in a 32-bit group. "87cUR" is 23, 22, 66, 52, 49, which makes 0x48656C6C, the bytes of
// "Hell".
std::string ascii85_decode(std::string_view data) {
  std::string out;
  std::uint32_t group = 0;
  int count = 0;
  // Takes bytes from the top of the group with shifts of 24, 16, 8 and 0, and stops early for a
  // short last group.
  auto emit = [&](int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((group >> (24 - 8 * i)) & 0xFF);
  };
  for (char c : data) {
    // Shorthand for four zero bytes, valid between groups. Inside a group 'z' lies above 'u' and
    // is skipped by the range check below.
    if (c == 'z' && count == 0) {
      out.append(4, '\0');
      continue;
    }
    // Line breaks and spaces that wrap the data lie below '!' and are skipped here without
    // counting as digits.
    if (c < '!' || c > 'u') continue;
    group = group * 85 + static_cast<std::uint32_t>(c - '!');
    if (++count == 5) {
      emit(4);
      group = 0;
      count = 0;
    }
  }
  // A last group of n characters holds n - 1 bytes. It is filled up with the highest digit, 84, so
  // that the bytes kept do not come out too low: "!'p" becomes 0, 6, 79, 84, 84, or 0x00410B5D,
  // and its first two bytes, 00 41, are a UTF-16 "A".
  if (count > 0) {
    for (int i = count; i < 5; ++i) group = group * 85 + 84;
    emit(count - 1);
  }
  return out;
}

std::string utf16be_to_utf8(const std::string& bytes) {
  std::u16string units;
  // Reads pairs with the high byte first, and the bound i + 1 drops an odd last byte. The casts
  // matter for a character such as "æ", 00 E6: where char is signed, E6 would be negative and its
  // sign bits would fill the high byte.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    units += static_cast<char16_t>((static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]));
  return utf_convert::utf16_to_utf8(units);
}

// Walks the file once and takes whichever comes first: a page comment, which starts a new page, or
// a string between <~ and ~>, which becomes a line on the latest page. A string before the first
// page is decoded but dropped.
std::vector<std::vector<Drawn_line>> drawn_pages(const std::string& ps) {
  std::vector<std::vector<Drawn_line>> pages;
  std::size_t at = 0;
  for (;;) {
    // The colon and space keep "%%Pages:" and "%%PageOrientation:" from counting as the start of a
    // page.
    const std::size_t page = ps.find("%%Page: ", at);
    const std::size_t text = ps.find("<~", at);
    if (page == std::string::npos && text == std::string::npos) break;
    // A page comment counts even when no string follows it, so a blank page gives an empty entry
    // and not a missing one.
    if (page != std::string::npos && (text == std::string::npos || page < text)) {
      pages.emplace_back();
      at = page + 8;
      continue;
    }
    const std::size_t end = ps.find("~>", text);
    // The two coordinates stand right after the closing ~>, and extraction stops after the second
    // number, whatever follows it.
    std::istringstream position(ps.substr(end + 2, 40));
    Drawn_line line{};
    position >> line.x >> line.y;
    line.text = utf16be_to_utf8(ascii85_decode(std::string_view(ps).substr(text + 2, end - text - 2)));
    if (!pages.empty()) pages.back().push_back(line);
    at = end + 2;
  }
  return pages;
}

class System_printer_driver_test : public gui_test::Gui_test {};

// The top margin has a field because it differs with the orientation, 20 mm in landscape and 9 mm
// in portrait. The left margin is 20 mm in both.
struct Orientation_case {
  const char* name;
  bool portrait;
  double paper_width_mm;
  double paper_height_mm;
  double top_margin_mm;
};

TEST_F(System_printer_driver_test, MeasuresThePageAndFitsTheColumns) {
  const Orientation_case cases[] = {
      {"landscape", false, 297, 210, 20},
      {"portrait", true, 210, 297, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Temp_folder folder;
    PostScript_jobs jobs(folder / "m.ps");
    System_printer_driver driver(132, c.portrait);
    ASSERT_TRUE(driver.is_open());
    EXPECT_EQ(jobs.asked(), std::vector<bool>{c.portrait});
    EXPECT_NEAR(driver.paper_width_mm(), c.paper_width_mm, 0.5);
    EXPECT_NEAR(driver.paper_height_mm(), c.paper_height_mm, 0.5);
    // FLTK's PostScript page keeps 18 points of its own around the printable
    // area; our 20 mm left and the top margin count from the paper's edge.
    EXPECT_EQ(driver.left_px(), 57 - 18);
    // In landscape 20 mm is 56.7 points, rounded to 57, which less 18 gives 39. In portrait 9 mm
    // is 25.5, rounded to 26, which gives 8.
    EXPECT_EQ(driver.top_px(), static_cast<int>(std::lround(72 * c.top_margin_mm / 25.4)) - 18);
    // In landscape this leaves 842 - 82 = 760 points for a line, and in portrait 595 - 82 = 513.
    const int width = static_cast<int>(std::lround(c.paper_width_mm / 25.4 * 72)) - 82;
    const int height = static_cast<int>(std::lround(c.paper_height_mm / 25.4 * 72));
    fl_font(FL_COURIER_BOLD, driver.font_size());
    EXPECT_LE(fl_width("0") * 132, width) << "132 characters fit the printable width";
    // fl_height() speaks of the font set last, so this check has to come before the larger size is
    // set.
    EXPECT_EQ(driver.line_height_px(), fl_height());
    // The two width checks together pin the largest whole size that fits. With characters 0.6 em
    // wide, 132 take about 713 points at size 9 and 792 at size 10, against the 760 in landscape.
    fl_font(FL_COURIER_BOLD, driver.font_size() + 1);
    EXPECT_GT(fl_width("0") * 132, width) << "and one size up they would not";
    // The height less the top margin and 9 mm, in whole lines. In landscape that is 595 - 82 = 513
    // points, so a line height of 11 would give 46 lines, with the rest of the division dropped.
    EXPECT_EQ(driver.lines_per_page(),
              (height - static_cast<int>(std::lround(72 * (c.top_margin_mm + 9) / 25.4))) / driver.line_height_px());
    EXPECT_EQ(driver.characters_per_line(), 132);
  }
}

TEST_F(System_printer_driver_test, WritesAPagedReportAsPostScript) {
  Temp_folder folder;
  const auto path = folder / "udskrift.ps";
  PostScript_jobs jobs(path);
  int lines_per_page = 0;
  int left = 0, top = 0, line_height = 0, baseline = 0;
  {
    auto driver = std::make_unique<System_printer_driver>(132, false);
    // The measures are read now because the driver is moved into the printer further down.
    lines_per_page = driver->lines_per_page();
    left = driver->left_px();
    top = driver->top_px();
    line_height = driver->line_height_px();
    fl_font(FL_COURIER_BOLD, driver->font_size());
    // From the top of a line to its baseline, valid for the font just set, which has to be the
    // driver's own.
    baseline = fl_height() - fl_descent();
    auto printer = make_text_printer(std::move(driver));
    ASSERT_TRUE(printer->good());
    {
      // The inner block destroys the formatter before finish(), while the job can still take
      // lines. The "af 2" in the heading needs the number of pages, which is not known until the
      // last line is in.
      Page_formatter report(*printer);
      report.add_heading("Kontokort 1000 Kasse");
      report.add_heading("Regnskabsår 2024, beløb i kr.");
      for (int i = 1; i <= 60; ++i) report << "Bilag " << i << "  Salg af æbler og pærer  1.250,00\n";
    }
    printer->finish();
  }
  EXPECT_EQ(Fl_Surface_Device::surface(), Fl_Display_Device::display_device()) << "the screen is drawn on again";
  const std::string ps = read_file(path);
  ASSERT_TRUE(ps.starts_with("%!PS-Adobe-3.0"));
  EXPECT_NE(ps.find("%%Pages: 2\n"), std::string::npos) << "the job was ended: trailer written";
  EXPECT_NE(ps.find("%%PageOrientation: Landscape"), std::string::npos);
  const auto pages = drawn_pages(ps);
  ASSERT_EQ(pages.size(), 2u);
  // Two lines of a page go to the headings and body is what remains. With 46 lines a page, body
  // would be 44 and the second page would hold 2 + 60 - 44 = 18 lines. The 60 report lines fill
  // two pages as long as body is from 30 to 59.
  const int body = lines_per_page - 2;
  ASSERT_EQ(static_cast<int>(pages[0].size()), lines_per_page);
  ASSERT_EQ(static_cast<int>(pages[1].size()), 2 + 60 - body);
  for (std::size_t p = 0; p < 2; ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    EXPECT_TRUE(pages[p][0].text.starts_with("Kontokort 1000 Kasse   "));
    EXPECT_TRUE(pages[p][0].text.ends_with("Side " + std::to_string(p + 1) + " af 2"));
    EXPECT_TRUE(pages[p][1].text.starts_with("Regnskabsår 2024, beløb i kr.   ")) << pages[p][1].text;
    // The gap between the heading and the page number must fill the line to exactly the 132
    // columns asked for.
    EXPECT_EQ(utf_convert::ucs_length(pages[p][0].text), 132u);
    for (std::size_t k = 0; k < pages[p].size(); ++k) {
      EXPECT_EQ(pages[p][k].x, left);
      EXPECT_EQ(pages[p][k].y, top + static_cast<int>(k) * line_height + baseline) << "line " << k;
    }
  }
  EXPECT_EQ(pages[0][2].text, "Bilag 1  Salg af æbler og pærer  1.250,00");
  EXPECT_EQ(pages[1].back().text, "Bilag 60  Salg af æbler og pærer  1.250,00");
}

TEST_F(System_printer_driver_test, EmptyLinesAdvanceButDrawNothing) {
  Temp_folder folder;
  const auto path = folder / "tom.ps";
  PostScript_jobs jobs(path);
  int line_height = 0;
  {
    auto driver = std::make_unique<System_printer_driver>(80, true);
    line_height = driver->line_height_px();
    auto printer = make_text_printer(std::move(driver));
    *printer << "første\n\n\ntredje\n";
    printer->finish();
  }
  const auto pages = drawn_pages(read_file(path));
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].size(), 2u);
  EXPECT_EQ(pages[0][0].text, "første");
  EXPECT_EQ(pages[0][1].text, "tredje");
  EXPECT_EQ(pages[0][1].y - pages[0][0].y, 3 * line_height);
}

TEST_F(System_printer_driver_test, ACancelledJobGivesABadPrinterWithoutAMessage) {
  set_print_job_opener([](bool) { return std::shared_ptr<Fl_Paged_Device>(); });
  // The user sees nothing of a cancel, but the text printer's constructor logs it once, so the
  // capture has to start before the printer is made.
  gui_test::Log_capture log;
  auto printer = make_text_printer(std::make_unique<System_printer_driver>(132, false));
  set_print_job_opener({});
  EXPECT_TRUE(printer->bad());
  EXPECT_EQ(log.count("Text_printer::Implementation ctor: printer not open"), 1u);
  EXPECT_EQ(Fl::modal(), nullptr);
}

// FLTK keeps its print panel's settings under HOME: a folder of the test's
// own while it runs.
class Home_folder {
 public:
  // saved_ is set before the body overwrites HOME. getenv gives null for an unset variable, from
  // which no std::string can be made, hence the check.
  Home_folder() : saved_(std::getenv("HOME") != nullptr ? std::getenv("HOME") : "") {
    ::setenv("HOME", folder_.path().c_str(), 1);
  }
  // Two objects would each put HOME back, the copy possibly while the first is still in use, so
  // copying is off.
  Home_folder(const Home_folder&) = delete;
  Home_folder& operator=(const Home_folder&) = delete;
  // Members are destroyed after this body, so HOME is put back before the temporary folder goes.
  ~Home_folder() { ::setenv("HOME", saved_.c_str(), 1); }
  std::filesystem::path operator/(const std::string& name) const { return folder_ / name; }
  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  Temp_folder folder_;
  std::string saved_;
};

TEST_F(System_printer_driver_test, FltksPrintPanelPrintsToAFileInTheTickedOrientationOnItsPaper) {
  // The user sets the panel's own orientation (in its properties) against
  // the tick, and its paper, and prints to a file, chosen in the program's
  // own chooser: the tick wins, the paper is the panel's.
  struct Case {
    const char* name;
    bool portrait;
    int panel_mode;  // the panel's output-mode buttons: 0 portrait, 1 landscape
    const char* paper;
    const char* orientation;
    double paper_width_mm;
    double paper_height_mm;
  };
  // In both cases the panel is set against the tick. The sizes are those of the turned paper: A5
  // is 148 by 210 mm, so landscape makes it 210 wide.
  const Case cases[] = {
      {"landscape ticked, panel in portrait on A5", false, 0, "A5", "Landscape", 210, 148},
      {"portrait ticked, panel in landscape on Letter", true, 1, "Letter", "Portrait", 215.9, 279.4},
  };
  Home_folder home;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Named by orientation, so the two cases print to different files in the one home folder.
    const auto path = home / (std::string(c.orientation) + ".ps");
    gui_test::Scripted_choosers choosers;
    choosers.choose(Chooser_kind::save_file, {path.string()});
    gui_test::Modal_driver driver;
    driver.dialogue("Udskriv")
        .press("Egenskaber...")
        .dialogue("Printeregenskaber")
        .then(
            [&](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
              std::vector<Fl_Button*> modes;
              std::function<void(Fl_Group&)> find = [&](Fl_Group& g) {
                for (int i = 0; i < g.children(); ++i) {
                  // The output-mode buttons are recognised by carrying an image. panel_mode
                  // indexes them in child order, so the count of 4 is checked before one is
                  // clicked.
                  if (auto* b = dynamic_cast<Fl_Button*>(g.child(i)); b != nullptr && b->image() != nullptr)
                    modes.push_back(b);
                  if (auto* sub = g.child(i)->as_group()) find(*sub);
                }
              };
              find(w);
              ASSERT_EQ(modes.size(), 4u);
              gui_test::click(*modes[static_cast<std::size_t>(c.panel_mode)]);
              auto* paper = gui_test::find_child<Fl_Choice>(w);
              ASSERT_NE(paper, nullptr);
              gui_test::pick_menu(*paper, c.paper);
            },
            "choose the panel's orientation and paper")
        .press("Brug")
        .dialogue("Udskriv")
        .press("Udskriv");
    double paper_width_mm = 0;
    double paper_height_mm = 0;
    {
      // FLTK's dialogue opens inside this constructor, so the script and the chooser's answer must
      // be in place by now. The paper size is read before the driver is moved away.
      auto system_driver = std::make_unique<System_printer_driver>(132, c.portrait);
      ASSERT_TRUE(system_driver->is_open());
      paper_width_mm = system_driver->paper_width_mm();
      paper_height_mm = system_driver->paper_height_mm();
      auto printer = make_text_printer(std::move(system_driver));
      *printer << "Saldobalance\n";
      printer->finish();
    }
    EXPECT_TRUE(driver.finished());
    ASSERT_EQ(choosers.requests().size(), 1u);
    EXPECT_EQ(choosers.requests()[0].request.title, "Udskriv til fil");
    EXPECT_EQ(Fl_Surface_Device::surface(), Fl_Display_Device::display_device()) << "the screen is drawn on again";
    EXPECT_NEAR(paper_width_mm, c.paper_width_mm, 0.5);
    EXPECT_NEAR(paper_height_mm, c.paper_height_mm, 0.5);
    const std::string ps = read_file(path);
    EXPECT_NE(ps.find(std::string("%%PageOrientation: ") + c.orientation + "\n"), std::string::npos) << ps.substr(0, 600);
    // The check above needs just one right mark. This one rules out the other orientation anywhere
    // in the file.
    EXPECT_EQ(ps.find(std::string("%%PageOrientation: ") + (c.portrait ? "Landscape" : "Portrait")), std::string::npos);
    const auto pages = drawn_pages(ps);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_FALSE(pages[0].empty());
    EXPECT_EQ(pages[0][0].text, "Saldobalance");
    for (const auto& entry : std::filesystem::directory_iterator(home.path()))
      EXPECT_FALSE(is_temporary_name(entry.path().filename().string())) << "left beside it: " << entry.path();
  }
}

TEST_F(System_printer_driver_test, FltksOwnPrintDialogueCanBeCancelled) {
  // Without an opener of our own the driver opens FLTK's print dialogue,
  // in Danish.
  gui_test::Modal_driver driver;
  driver.expect_title("Udskriv").press("Fortryd");
  // A cancel does not throw: the driver exists but is not open, and its user has to ask is_open().
  System_printer_driver printer(132, false);
  EXPECT_TRUE(driver.finished());
  EXPECT_FALSE(printer.is_open());
}

// FLTK's print dialogue speaks Danish, its own unexposed labels too, and a
// label left of a field lies inside the box around it ("Antal kopier:" inside
// "Kopier"), also when the dialogue, which FLTK keeps, opens again.
TEST_F(System_printer_driver_test, FltksPrintDialogueIsDanishWithItsLabelsInsideTheirBoxes) {
  Home_folder home;
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("opened " + std::to_string(round) + " time(s)");
    std::vector<std::string> texts;
    gui_test::Modal_driver driver;
    driver.dialogue("Udskriv")
        .then([&](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
          std::function<void(Fl_Group&)> walk = [&](Fl_Group& g) {
            for (int i = 0; i < g.children(); ++i) {
              Fl_Widget& child = *g.child(i);
              // visible() is the widget's own flag, so children of a hidden group are still
              // collected and measured.
              if (child.label() != nullptr && child.visible()) texts.emplace_back(child.label());
              const Fl_Align align = child.align();
              // FLTK draws a label outside its widget unless FL_ALIGN_INSIDE is set. FL_ALIGN_LEFT
              // alone puts it beside the left edge, but together with top or bottom it just shifts
              // the label along that edge, so those are left out.
              const bool left_label = (align & FL_ALIGN_INSIDE) == 0 && (align & FL_ALIGN_LEFT) != 0 &&
                                      (align & (FL_ALIGN_TOP | FL_ALIGN_BOTTOM)) == 0;
              if (left_label && child.label() != nullptr && child.visible() && &g != &w) {
                // fl_width measures in the font set last, so the label's own font comes first.
                fl_font(child.labelfont(), child.labelsize());
                // The label's left end: a field at x = 100 with a label 80.2 pixels wide gives 100
                // - 3 - 81 = 16. Widgets inside a window share its coordinates, so this can be
                // compared with the group's edge directly.
                const int label_left = child.x() - 3 - static_cast<int>(std::ceil(fl_width(child.label())));
                EXPECT_GT(label_left, g.x() + Fl::box_dx(g.box())) << "\"" << child.label() << "\" runs over the border of \""
                                                                    << (g.label() != nullptr ? g.label() : "") << '"';
              }
              if (child.visible() && &g != &w) {
                EXPECT_LE(child.x() + child.w(), g.x() + g.w()) << (child.label() != nullptr ? child.label() : "");
              }
              EXPECT_TRUE(gui_test::inside_window(w, child));
              if (Fl_Group* inner = child.as_group()) walk(*inner);
            }
          };
          walk(w);
        }, "read the dialogue")
        .press("Fortryd");
    System_printer_driver printer(132, false);
    EXPECT_TRUE(driver.finished());
    EXPECT_FALSE(printer.is_open());
    const auto has = [&](std::string_view text) { return std::find(texts.begin(), texts.end(), text) != texts.end(); };
    for (const char* danish : {"Antal kopier:", "Kopier", "Sortér", "Markering", "Udskriftsområde", "Alle", "Sider"})
      EXPECT_TRUE(has(danish)) << danish;
    // Finding the Danish labels does not prove the English ones gone, so both are looked for.
    // has() compares whole labels, so "Copies" would not be found within "# Copies:".
    for (const char* english : {"Collate", "Selection", "# Copies:", "Copies", "Print Range"})
      EXPECT_FALSE(has(english)) << english;
  }
}

// A printout to a file is written beside it and takes its place whole: a
// failure at any step says so in Danish (FLTK's own English message about
// its output never comes) and leaves the file as it was, without a
// temporary; an abandoned printout leaves it as well.
TEST_F(System_printer_driver_test, APrintoutToAFileThatFailsLeavesTheFileAsItWas) {
  struct Case {
    const char* name;
    // The file operation made to fail, or none for the printout that is dropped before finish().
    std::optional<File_operation> failing;
    bool finished;
    std::string error_start;
  };
  const Case cases[] = {
      {"disk full while the pages are written", File_operation::write, true, "Fejl ved skrivning af filen \""},
      {"disk full when the file is made durable", File_operation::sync, true, "Fejl ved skrivning af filen \""},
      {"the new file cannot take the old one's place", File_operation::rename, true, "Kunne ikke erstatte filen \""},
      {"the printout given up before its end", std::nullopt, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Temp_folder folder;
    const auto path = folder / "saldobalance.ps";
    // An earlier printout is put there first, so that a file left as it was can be told from one
    // emptied or half written.
    write_file(path, "forrige udskrift");
    set_print_job_opener([&](bool portrait) -> std::shared_ptr<Fl_Paged_Device> {
      return std::make_shared<Print_file_device>(path, Fl_Paged_Device::A4,
                                                 portrait ? Fl_Paged_Device::PORTRAIT : Fl_Paged_Device::LANDSCAPE);
    });
    Fault_injecting_file_system faults;
    Scoped_file_system scope(faults);
    // The old file is already written, so the operation that fails belongs to the printout.
    if (c.failing) faults.fail_call(*c.failing, 1, std::errc::no_space_on_device);
    if (c.finished) {
      auto printer = make_text_printer(std::make_unique<System_printer_driver>(132, false));
      for (int i = 0; i < 3000; ++i) *printer << "Linje " << i << " med lidt tekst, der fylder\n";
      try {
        // The lines are written outside the try block, so a fault must not throw there but come
        // out of finish(), with the file's name and the reason in Danish.
        printer->finish();
        ADD_FAILURE() << "a failed write was reported as done";
      } catch (const std::runtime_error& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with(c.error_start + path.string() + "\"")) << e.what();
        EXPECT_NE(std::string(e.what()).find("Der er ikke mere plads på disken"), std::string::npos) << e.what();
      }
      // Shows that the planned fault did strike and that the error was not some other one.
      EXPECT_TRUE(faults.failed());
    } else {
      // A page is begun but not ended and there is no finish(), so the driver's destructor at the
      // end of the block has to give up the printout.
      System_printer_driver driver(132, false);
      driver.begin_page();
      driver.line_out(0, "Halvt udskrevet");
    }
    // The opener refers to this round's path, so it must be cleared before the round ends.
    set_print_job_opener({});
    EXPECT_EQ(read_file(path), "forrige udskrift");
    // The folder's whole content is compared, so a temporary left behind would show as a second
    // name.
    EXPECT_EQ(folder.names(), std::set<std::string>{"saldobalance.ps"});
    // Holds for the failed and the abandoned job too, or later drawing would still go to the
    // printer device.
    EXPECT_EQ(Fl_Surface_Device::surface(), Fl_Display_Device::display_device());
  }
}

}  // namespace
}  // namespace sarnik
