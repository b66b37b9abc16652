/*
 * Runs run_print_dialogue under scripted user input and checks what comes back: null, or a text
 * printer that the test writes to and finishes. The dialogue is modal, so a test queues its steps
 * on a Modal_driver before the call and asks finished() after it. File choosers and print jobs are
 * answered by scripted helpers, and the PDF or PostScript is then read back from a temporary
 * folder. The tests share the global pdf_output_folder, which the fixture saves and restores.
 */
#include "kolvaro_gui/gui_test_kit.hpp"
// The print dialogue: orientation, printer or PDF file, the remembered PDF
// folder, and failures shown as "Fejl ved udskrift".
#include <FL/Fl_Check_Button.H>

#include "kolvaro_gui/toolkit/print_dialogue.hpp"
#include "kolvaro_gui/printing_test_support.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

using namespace printing_test;
using sarnik::testing::Temp_folder;

// Searches depth first and returns the first check box in child order, or null when there is none.
// A group is searched before its later siblings, so with several boxes the widget order decides
// which one is found.
Fl_Check_Button* find_check_box(Fl_Group& group) {
  for (int i = 0; i < group.children(); ++i) {
    if (auto* box = dynamic_cast<Fl_Check_Button*>(group.child(i))) return box;
    if (auto* g = group.child(i)->as_group())
      if (Fl_Check_Button* box = find_check_box(*g)) return box;
  }
  return nullptr;
}

// A driver step that ticks the orientation box.
gui_test::Modal_driver::Action tick_portrait() {
  return [](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
    Fl_Check_Button* box = find_check_box(w);
    // Keeps the click from dereferencing null. ASSERT_NE returns from this lambda alone, not from
    // the test body.
    ASSERT_NE(box, nullptr);
    gui_test::click(*box);
    EXPECT_EQ(box->value(), 1);
  };
}

// A successful save changes the global folder, so it is put back after the test. Otherwise the
// order of the tests would decide where a chooser starts.
class Print_dialogue_test : public gui_test::Gui_test {
 protected:
  void SetUp() override {
    Gui_test::SetUp();
    saved_folder_ = pdf_output_folder;
  }
  void TearDown() override {
    pdf_output_folder = saved_folder_;
    Gui_test::TearDown();
  }

 private:
  std::string saved_folder_;
};

// The first round ends with the box ticked and the dialogue cancelled, so a dialogue that kept its
// state would show 1 in the second.
TEST_F(Print_dialogue_test, OpensInLandscapeEveryTime) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("opening " + std::to_string(round + 1));
    gui_test::Modal_driver driver;
    driver
        .then([](Fl_Window& w, const gui_test::Dialogue_snapshot& s) {
          EXPECT_EQ(s.title, "Kolvaro - udskrift");
          // The check box counts among the buttons, and the order matters. The ampersand and the
          // key names are part of the labels, so press() has to be given them too.
          EXPECT_EQ(s.buttons, (std::vector<std::string>{"Stående papirorientering", "Fortryd (Esc)", "&Udskriv",
                                                         "Gem som PDF (Enter)"}));
          Fl_Check_Button* box = find_check_box(w);
          ASSERT_NE(box, nullptr);
          EXPECT_EQ(box->value(), 0) << "landscape is the default";
          EXPECT_EQ(w.h(), 5 * look_and_feel.vertical_spacing_);
        })
        .then(tick_portrait())
        .press("Fortryd (Esc)");
    // 132 is the number of characters a line must hold. A cancelled dialogue returns null and not
    // a printer in a bad state.
    EXPECT_EQ(run_print_dialogue(132), nullptr);
    EXPECT_TRUE(driver.finished());
  }
}

TEST_F(Print_dialogue_test, EscapeOrClosingTheWindowChoosesNothing) {
  // No answer is queued: it is here to record requests, so that a chooser opened by mistake would
  // be seen.
  gui_test::Scripted_choosers choosers;
  {
    gui_test::Modal_driver driver;
    driver.key(FL_Escape);
    EXPECT_EQ(run_print_dialogue(132), nullptr);
    EXPECT_TRUE(driver.finished());
  }
  {
    gui_test::Modal_driver driver;
    driver.close();
    EXPECT_EQ(run_print_dialogue(132), nullptr);
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_TRUE(choosers.requests().empty());
  EXPECT_EQ(Fl::modal(), nullptr) << "no message";
}

TEST_F(Print_dialogue_test, SavesAsPdfAndRemembersTheFolder) {
  Temp_folder start, chosen;
  // Differs from the folder chosen below, so the checks can tell the preset folder from the
  // remembered one.
  pdf_output_folder = start.path().string();
  gui_test::Scripted_choosers choosers;
  // The name has no ending, yet the file is looked for as saldobalance.pdf, so the ending must
  // have been added on the way.
  choosers.choose(Chooser_kind::save_file, {(chosen / "saldobalance").string()});
  {
    gui_test::Modal_driver driver;
    driver.key(FL_Enter);  // "Gem som PDF (Enter)"
    auto printer = run_print_dialogue(132);
    EXPECT_TRUE(driver.finished());
    ASSERT_NE(printer, nullptr);
    ASSERT_TRUE(printer->good());
    *printer << "Saldobalance 31.12.2024: 12.345,67 kr.\n";
    // The file is read after this call and after the printer is gone at the end of the block.
    printer->finish();
  }
  ASSERT_EQ(choosers.requests().size(), 1u);
  const Chooser_request& asked = choosers.requests()[0].request;
  EXPECT_EQ(asked.title, "Vælg destinationsfil");
  EXPECT_EQ(asked.filter, "pdf-fil\t*.pdf");
  EXPECT_EQ(asked.preset_file, "");
  EXPECT_EQ(asked.start_folder, start.path());
  EXPECT_EQ(pdf_output_folder, chosen.path().string());

  const auto file = chosen / "saldobalance.pdf";
  expect_qpdf_clean(file);
  const std::string pdf = read_file(file);
  // A4 in points with the long side first: 297 / 25.4 * 72 = 841.89, and 210 mm gives 595.276. The
  // portrait file further down has the two swapped.
  EXPECT_NE(pdf.find("/MediaBox [0 0 841.89 595.276]"), std::string::npos) << "landscape";
  // With characters 0.6 em wide, as Courier's are, 132 of them at this size take 132 * 0.6 *
  // 9.59198 = 759.7 points, which leaves 82.2 points, or 29 mm, of the page width.
  EXPECT_NE(pdf.find("/F1 9.59198 Tf"), std::string::npos) << "132 characters a line";
  EXPECT_NE(pdf_text(file).find("Saldobalance 31.12.2024: 12.345,67 kr."), std::string::npos);

  // The next dialogue starts in the remembered folder; portrait when ticked.
  choosers.choose(Chooser_kind::save_file, {(chosen / "stående.pdf").string()});
  {
    gui_test::Modal_driver driver;
    driver.then(tick_portrait()).press("Gem som PDF (Enter)");
    auto printer = run_print_dialogue(132);
    ASSERT_NE(printer, nullptr);
    *printer << "x\n";
    printer->finish();
  }
  // The same recorder has been in use since the first save, so the new request is at index 1.
  ASSERT_EQ(choosers.requests().size(), 2u);
  EXPECT_EQ(choosers.requests()[1].request.start_folder, chosen.path());
  // This name was given with its ending and is found unchanged, so .pdf is not added twice.
  EXPECT_NE(read_file(chosen / "stående.pdf").find("/MediaBox [0 0 595.276 841.89]"), std::string::npos);
}

// FLTK's own chooser for the PDF file opens in the folder used last, not in
// the working folder.
TEST_F(Print_dialogue_test, TheFileChooserOpensInTheFolderUsedLast) {
  Temp_folder start;
  // Guards the test itself: if the folders were the same, a chooser that opened in the working
  // folder would pass too.
  ASSERT_NE(std::filesystem::current_path(), start.path());
  pdf_output_folder = start.path().string();
  std::string shown;
  // No Scripted_choosers here, so a real chooser window opens and the driver follows it with
  // dialogue().
  gui_test::Modal_driver driver;
  driver.press("Gem som PDF (Enter)")
      .dialogue("Vælg destinationsfil")
      .then([&shown](Fl_Window&, const gui_test::Dialogue_snapshot& s) { shown = s.input("Filnavn"); },
            "the chooser's file name")
      .close();
  EXPECT_EQ(run_print_dialogue(132), nullptr);
  EXPECT_TRUE(driver.finished());
  // Nothing after the slash: the folder is shown with no file name proposed.
  EXPECT_EQ(shown, start.path().string() + "/");
  EXPECT_EQ(pdf_output_folder, start.path().string());
}

TEST_F(Print_dialogue_test, NoFileChosenPrintsNothingAndKeepsTheFolder) {
  pdf_output_folder = "/tmp";
  gui_test::Scripted_choosers choosers;
  // The chooser is opened and then cancelled, unlike a cancel in the print dialogue itself, where
  // no chooser is asked for.
  choosers.cancel(Chooser_kind::save_file);
  gui_test::Modal_driver driver;
  driver.press("Gem som PDF (Enter)");
  EXPECT_EQ(run_print_dialogue(132), nullptr);
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(pdf_output_folder, "/tmp");
  EXPECT_EQ(Fl::modal(), nullptr);
}

TEST_F(Print_dialogue_test, AFileThatCannotBeCreatedIsReported) {
  Temp_folder folder;
  // The folder "mangler" is not created, so the file cannot be either.
  const auto missing = folder / "mangler" / "rapport.pdf";
  gui_test::Scripted_choosers choosers;
  choosers.choose(Chooser_kind::save_file, {missing.string()});
  gui_test::Log_capture log(logging::severity_level::error);
  gui_test::Modal_driver driver;
  // The message is a window of its own that comes up while run_print_dialogue is still running, so
  // the script waits for its title before reading the text.
  driver.then(press_later("Gem som PDF (Enter)")).wait_for_title("Fejl ved udskrift").then(
      [&](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
        EXPECT_NE(s.text().find("Filen '" + missing.string() + "' kunne ikke åbnes"), std::string::npos) << s.text();
        EXPECT_EQ(s.buttons, std::vector<std::string>{"Luk"});
      });
  // The script has no step after this one, so closing the message must be enough for the call to
  // return null.
  driver.press("Luk");
  EXPECT_EQ(run_print_dialogue(132), nullptr);
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(log.count("pdf_selected exception Filen '" + missing.string() +
                      "' kunne ikke åbnes:\nFilen eller mappen findes ikke"),
            1u);
}

TEST_F(Print_dialogue_test, PrintsOnThePrinterChosenInThePrintJobDialogue) {
  Temp_folder folder;
  const auto path = folder / "job.ps";
  // Print jobs go to this file, and asked() keeps the orientation flag of the jobs opened, true
  // for portrait.
  PostScript_jobs jobs(path);
  {
    gui_test::Modal_driver driver;
    driver.then(tick_portrait()).press("&Udskriv");
    auto printer = run_print_dialogue(132);
    EXPECT_TRUE(driver.finished());
    ASSERT_NE(printer, nullptr);
    ASSERT_TRUE(printer->good());
    *printer << "Momskoder\n";
    printer->finish();
  }
  EXPECT_EQ(jobs.asked(), std::vector<bool>{true});
  const std::string ps = read_file(path);
  EXPECT_NE(ps.find("%%Pages: 1"), std::string::npos);
  // Here npos is the wanted answer: the file must not be marked as landscape.
  EXPECT_EQ(ps.find("%%PageOrientation: Landscape"), std::string::npos);
}

TEST_F(Print_dialogue_test, AltUChoosesThePrinter) {
  Temp_folder folder;
  PostScript_jobs jobs(folder / "alt.ps");
  gui_test::Modal_driver driver;
  // The ampersand in "&Udskriv" makes Alt+U its shortcut, while Enter belongs to the PDF button.
  driver.key('u', FL_ALT);
  auto printer = run_print_dialogue(132);
  EXPECT_TRUE(driver.finished());
  ASSERT_NE(printer, nullptr);
  EXPECT_TRUE(printer->good());
  EXPECT_EQ(jobs.asked(), std::vector<bool>{false});
}

TEST_F(Print_dialogue_test, ACancelledPrintJobGivesABadPrinterWithoutAMessage) {
  // An empty pointer from the opener means that the user cancelled the job.
  set_print_job_opener([](bool) { return std::shared_ptr<Fl_Paged_Device>(); });
  gui_test::Modal_driver driver;
  driver.press("&Udskriv");
  auto printer = run_print_dialogue(132);
  // The opener is global, so it is cleared before the first ASSERT, which could leave the test
  // early and let it into the next one.
  set_print_job_opener({});
  EXPECT_TRUE(driver.finished());
  ASSERT_NE(printer, nullptr);
  // Unlike a cancelled dialogue, a cancelled job still gives a printer, so a caller has to check
  // its state as well as the pointer.
  EXPECT_TRUE(printer->bad());
  EXPECT_EQ(Fl::modal(), nullptr);
}

TEST_F(Print_dialogue_test, APrinterThatCannotBeOpenedIsReported) {
  // Throwing means a failure, where an empty pointer means a cancel: this gives a message, a log
  // entry and no printer.
  set_print_job_opener([](bool) -> std::shared_ptr<Fl_Paged_Device> {
    throw std::runtime_error("Kunne ikke åbne printeren: ingen forbindelse");
  });
  gui_test::Log_capture log(logging::severity_level::error);
  gui_test::Modal_driver driver;
  driver.then(press_later("&Udskriv"))
      .wait_for_title("Fejl ved udskrift")
      .then([](Fl_Window&, const gui_test::Dialogue_snapshot& s) {
        EXPECT_NE(s.text().find("Kunne ikke åbne printeren: ingen forbindelse"), std::string::npos);
      });
  driver.press("Luk");
  auto printer = run_print_dialogue(132);
  set_print_job_opener({});
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(printer, nullptr);
  EXPECT_EQ(log.count("print_selected exception Kunne ikke åbne printeren: ingen forbindelse"), 1u);
}

}  // namespace
}  // namespace sarnik
