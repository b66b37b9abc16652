// The temporary settings, automatic backup, text size and about dialogues,
// driven as a user does.
#include "kolvaro_gui/gui_test_kit.hpp"

#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kolvaro_engine/book_files_batch.hpp"
#include "kolvaro_gui/books/about_dialogue.hpp"
#include "kolvaro_gui/books/autobackup_dialogue.hpp"
#include "kolvaro_gui/books/books_test_support.hpp"
#include "kolvaro_gui/books/temporary_settings_dialogue.hpp"
#include "kolvaro_gui/books/zoom_level_dialogue.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

using testing::Temp_folder;

// The order must be that of the dialogue's boxes, as the tests compare this array with boxes_of()
// index by index. Box 3, about vouchers older than 60 days, answers to allow_old_vouchers at index
// 3.
std::array<bool, 5> flags_of(const Temporary_settings& s) {
  return {s.allow_reused_voucher_number, s.allow_first_and_last_day, s.allow_closed_book_postings,
          s.allow_old_vouchers, s.allow_account_type_change};
}

std::array<bool, 5> boxes_of(const Edit_settings_dialogue& d) {
  std::array<bool, 5> ticked{};
  // Reads the first five boxes, so the dialogue must have at least that many. FLTK's value() is an
  // int, and anything but 0 counts as ticked.
  for (std::size_t i = 0; i < ticked.size(); ++i) ticked[i] = d.boxes()[i]->value() != 0;
  return ticked;
}

// Adds nothing to its base; it only gives these tests a group name of their own.
class Settings_dialogues_test : public gui_test::Gui_test {};

// ---- Temporary settings

TEST_F(Settings_dialogues_test, TemporarySettingsChangeOnlyWhenSaved) {
  const General_settings general;
  // Shared by the four blocks below, each with a new dialogue, so each one opens on what the
  // previous one left. They leave by Escape, by a click on "&Gem", by Alt+G and by the close box;
  // only the middle two may change it.
  Temporary_settings temporary;
  {
    Edit_settings_dialogue d(general, temporary);
    gui_test::show_and_draw(d);
    EXPECT_STREQ(d.label(), "Kolvaro - midlertidige indstillinger");
    // A value-initialised array is all false, so this says that no box is ticked.
    EXPECT_EQ(boxes_of(d), (std::array<bool, 5>{}));
    EXPECT_STREQ(d.boxes()[3]->label(), "Tillad postering af bilag ældre end 60 dage");
    gui_test::click(*d.boxes()[0]);
    gui_test::click(*d.boxes()[4]);
    EXPECT_EQ(boxes_of(d), (std::array<bool, 5>{true, false, false, false, true}));
    gui_test::press_key(d, FL_Escape);
    EXPECT_FALSE(d.shown());
  }
  // Checked after the block, when the dialogue is destroyed, so a save made as late as its
  // destructor would show too.
  EXPECT_EQ(flags_of(temporary), (std::array<bool, 5>{}));
  {
    Edit_settings_dialogue d(general, temporary);
    gui_test::show_and_draw(d);
    EXPECT_EQ(boxes_of(d), (std::array<bool, 5>{})) << "reopened with the old state";
    gui_test::click(*d.boxes()[1]);
    gui_test::click(*d.boxes()[2]);
    // Buttons are looked up by their whole label, with the "&" that FLTK turns into the Alt
    // shortcut used further down.
    gui_test::click(*gui_test::find_button(d, "&Gem"));
    EXPECT_FALSE(d.shown());
  }
  EXPECT_EQ(flags_of(temporary), (std::array<bool, 5>{false, true, true, false, false}));
  {
    Edit_settings_dialogue d(general, temporary);
    gui_test::show_and_draw(d);
    // Opening must carry the saved flags over to the boxes, here the second and the third.
    EXPECT_EQ(boxes_of(d), flags_of(temporary));
    gui_test::click(*d.boxes()[2]);  // cleared
    gui_test::press_key(d, 'g', FL_ALT);
    EXPECT_FALSE(d.shown());
  }
  EXPECT_EQ(flags_of(temporary), (std::array<bool, 5>{false, true, false, false, false}));
  {
    Edit_settings_dialogue d(general, temporary);
    gui_test::show_and_draw(d);
    // Ticked so that a save by mistake on closing would show as a true first flag.
    gui_test::click(*d.boxes()[0]);
    d.do_callback();  // the close box
  }
  EXPECT_EQ(flags_of(temporary), (std::array<bool, 5>{false, true, false, false, false}));
}

TEST_F(Settings_dialogues_test, F12TicksAllAndSavesWhereverTheFocusIs) {
  const General_settings general;
  // Targets 0 to 4 are the boxes, 5 is "Fortryd (Esc)" and 6 is "&Gem". The cancel button is the
  // telling case: F12 must save even from there.
  for (int target = 0; target < 7; ++target) {
    SCOPED_TRACE(target);
    Temporary_settings temporary;
    // One box opens ticked, so an F12 that flipped the boxes instead of ticking them would leave
    // this flag false.
    temporary.allow_old_vouchers = true;
    Edit_settings_dialogue d(general, temporary);
    gui_test::show_and_draw(d);
    // A box (ticked or not), or one of the two buttons.
    Fl_Widget* focus = target < 5 ? static_cast<Fl_Widget*>(d.boxes()[target])
                                  : gui_test::find_button(d, target == 5 ? "Fortryd (Esc)" : "&Gem");
    ASSERT_NE(focus, nullptr);
    focus->take_focus();
    // Makes sure that the widget really took the focus; otherwise the round would test the key
    // from somewhere else.
    ASSERT_EQ(Fl::focus(), focus);
    gui_test::press_key(d, FL_F + 12);
    EXPECT_FALSE(d.shown());
    EXPECT_EQ(flags_of(temporary), (std::array<bool, 5>{true, true, true, true, true}));
  }
}

// ---- Automatic backup

class Autobackup_dialogue_test : public gui_test::Gui_test {
 protected:
  // Packs what the dialogue shows into one string: the state text, the folder, then "A" and "D"
  // for the buttons that can be pressed, or "-". Switched off with no folder it ends in "||A-",
  // and switched on in "|-D".
  std::string status(const Edit_autobackup_dialogue& d) const {
    // FLTK gives a null pointer for a widget without a label, and a std::string must not be built
    // from null.
    auto text = [](const Label* l) { return std::string(l->label() != nullptr ? l->label() : ""); };
    return text(d.state_label()) + "|" + d.folder_text() + "|" + (d.activate_button()->active() ? "A" : "-") +
           (d.deactivate_button()->active() ? "D" : "-");
  }
  // Reads the file itself, so the tests see what was written to disk and not only what files holds
  // in memory.
  std::string stored_settings() const { return testing::read_bytes(data / "indstillinger.csv"); }
  Temp_folder data;
  // Must stay below data, whose path it is built from.
  Kolvaro_user_files files{data.path(), "Kolvaro version 1.0.22\n", "v1.0.22"};
};

TEST_F(Autobackup_dialogue_test, AFolderThatIsGoneReadsAsOff) {
  const std::filesystem::path gone = data / "kopier";
  // The folder exists while the setting is stored and is removed before the dialogue is built, so
  // the dialogue opens on a setting that names a missing folder.
  std::filesystem::create_directory(gone);
  files.set_folder_setting("autokopi", gone);
  std::filesystem::remove(gone);
  Edit_autobackup_dialogue d(files);
  gui_test::show_and_draw(d);
  EXPECT_STREQ(d.label(), "Kolvaro - opsætning af automatisk sikkerhedskopiering");
  EXPECT_EQ(status(d), "Automatisk sikkerhedskopiering er deaktiveret||A-");
  const gui_test::Dialogue_snapshot s = gui_test::snapshot(d);
  // Sorted by their left edges: "OK (Enter)" stands under the first one.
  EXPECT_EQ(s.buttons, (std::vector<std::string>{"&Aktivér automatisk sikkerhedskopiering", "OK (Enter)",
                                                  "&Deaktivér automatisk sikkerhedskopiering"}));
  EXPECT_NE(s.text().find("hvori sikkerhedskopierne skal placeres"), std::string::npos);
  // Enter closes the dialogue here, in keeping with the label "OK (Enter)".
  gui_test::press_key(d, FL_Enter);
  EXPECT_FALSE(d.shown());
}

// A chosen folder that cannot be looked at now (here a loop of links above
// it; a share whose rights changed or a failing stick alike) is still the
// folder chosen: the backup at exit tells what stops it.
TEST_F(Autobackup_dialogue_test, AFolderThatCannotBeLookedAtStaysOn) {
  const Temp_folder elsewhere;
  const std::filesystem::path inner = elsewhere / "delt" / "inner";
  std::filesystem::create_directories(inner);
  // Stored while the folder can still be reached; the lines below then break the path above it.
  files.set_folder_setting("autokopi", inner);
  std::filesystem::rename(elsewhere / "delt", elsewhere / "flyttet");
  // The target is relative to the link's own folder, so "delt" points to itself. Following it
  // fails with an error about too many links, which is not the answer for a folder that does not
  // exist, and the dialogue has to tell the two apart.
  std::filesystem::create_directory_symlink("delt", elsewhere / "delt");
  Edit_autobackup_dialogue d(files);
  gui_test::show_and_draw(d);
  EXPECT_EQ(status(d), "Automatisk sikkerhedskopiering er aktiveret; valgt mappe er:|" + path_text(inner) + "|-D");
}

// A folder whose path the settings file would give back as another is
// refused when chosen, saying why and what to do; automatic backup stays off.
TEST_F(Autobackup_dialogue_test, AFolderTheSettingsCannotHoldIsRefused) {
  const Temp_folder elsewhere;
  // A real line break in the name, which the file systems of Linux allow. The message shows it as
  // <U+000A>, so that it does not break the line there.
  const std::filesystem::path chosen = elsewhere / "to\nlinjer";
  std::filesystem::create_directory(chosen);
  gui_test::Scripted_choosers choosers;
  choosers.choose(Chooser_kind::folder, {chosen.string()});
  Edit_autobackup_dialogue d(files);
  gui_test::show_and_draw(d);
  gui_test::Modal_driver driver;
  // Queued before the click, because the message runs its own loop and the click returns only when
  // it is closed.
  driver.dialogue("Automatisk sikkerhedskopiering")
      .expect_text("Navnet på den valgte mappe, \"" + elsewhere.path().string() +
                   "/to<U+000A>linjer\", indeholder tegn (fx et linjeskift eller en tabulator), som Kolvaro ikke "
                   "kan gemme i sine indstillinger.\nOmdøb mappen, eller vælg en anden mappe.")
      .press("Luk");
  gui_test::click(*d.activate_button());
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(status(d), "Automatisk sikkerhedskopiering er deaktiveret||A-");
  // The refused folder must be neither among the settings in memory nor on disk, where the
  // settings file is not even created.
  EXPECT_EQ(files.get_settings().count("autokopi"), 0u);
  EXPECT_FALSE(std::filesystem::exists(data / "indstillinger.csv")) << "nothing written";
}

TEST_F(Autobackup_dialogue_test, ActivateCancelAndDeactivate) {
  const Temp_folder chosen;
  gui_test::Scripted_choosers choosers;
  // Two answers in order: the click on the activate button gets the folder, and the later call of
  // activate_handler() gets the cancel.
  choosers.choose(Chooser_kind::folder, {chosen.path().string()});
  choosers.cancel(Chooser_kind::folder);
  Edit_autobackup_dialogue d(files);
  gui_test::show_and_draw(d);

  gui_test::click(*d.activate_button());
  // Asserted first, as the two lines below read the request at index 0.
  ASSERT_EQ(choosers.requests().size(), 1u);
  EXPECT_EQ(choosers.requests()[0].request.title, "Vælg mappe til automatiske sikkerhedskopier");
  // No folder has been chosen yet, so the chooser is given none to start in.
  EXPECT_TRUE(choosers.requests()[0].request.start_folder.empty());
  // Kept in a variable because the same state is expected again after the cancelled chooser.
  const std::string on = "Automatisk sikkerhedskopiering er aktiveret; valgt mappe er:|" + path_text(chosen.path());
  EXPECT_EQ(status(d), on + "|-D");
  EXPECT_EQ(files.get_folder_setting("autokopi"), chosen.path());
  // The setting must reach the file at once, while the dialogue is still open, as a quoted key and
  // value with a semicolon between.
  EXPECT_NE(stored_settings().find("\"autokopi\";\"" + path_text(chosen.path()) + "\""), std::string::npos)
      << stored_settings();

  // A cancelled chooser changes nothing (the button is pressed through its
  // action: a switched-off button takes no click).
  d.activate_handler();
  // The second request proves that the chooser did open and was cancelled; without it an unchanged
  // state would say nothing.
  EXPECT_EQ(choosers.requests().size(), 2u);
  EXPECT_EQ(status(d), on + "|-D");

  gui_test::click(*d.deactivate_button());
  EXPECT_EQ(status(d), "Automatisk sikkerhedskopiering er deaktiveret||A-");
  EXPECT_TRUE(files.get_folder_setting("autokopi").empty());
  // The path must be gone from the file as well as from memory, or a later start would find
  // automatic backup switched on again.
  EXPECT_EQ(stored_settings().find(path_text(chosen.path())), std::string::npos) << stored_settings();
  gui_test::click(*gui_test::find_button(d, "OK (Enter)"));
  EXPECT_FALSE(d.shown());
}

// ---- At the largest text size

// The scroll bars under the group that show.
int scroll_bars_shown(Fl_Group& group) {
  int shown = 0;
  for (int i = 0; i < group.children(); ++i) {
    Fl_Widget* child = group.child(i);
    // A hidden child is passed over with everything inside it, so a scroll bar that is visible
    // itself but sits in a hidden group is not counted.
    if (!child->visible()) continue;
    if (dynamic_cast<Fl_Scrollbar*>(child) != nullptr) ++shown;
    // as_group() is null for a widget that is no group, which ends the recursion.
    if (Fl_Group* inner = child->as_group(); inner != nullptr) shown += scroll_bars_shown(*inner);
  }
  return shown;
}

// Where a label's text ends: FLTK draws it 3 pixels in from the edge (a
// check box's after its box).
int text_end(Fl_Widget& widget) {
  // fl_width() measures in the current font, so the label's own font must be set first. The widget
  // must have a label, since a string_view cannot be built from null; the caller below passes only
  // widgets with text.
  fl_font(widget.labelfont(), widget.labelsize());
  int end = widget.x() + Fl::box_dx(widget.box()) + 3;
  // Check boxes derive from Fl_Light_Button. At a label size of 14 their text starts 18 pixels
  // further in.
  if (dynamic_cast<Fl_Light_Button*>(&widget) != nullptr) end += widget.labelsize() + 4;
  int widest = 0;
  std::string_view text = widget.label();
  while (!text.empty()) {
    // find() gives npos on the last line, and min() turns that into the length of the rest. For
    // "ab\ncd" the lines measured are "ab" and "cd"; three bytes go after the first, and after the
    // second the removal is held at the two that remain.
    const std::size_t line_end = std::min(text.find('\n'), text.size());
    widest = std::max(widest, static_cast<int>(fl_width(text.data(), static_cast<int>(line_end))));
    text.remove_prefix(std::min(line_end + 1, text.size()));
  }
  return end + widest;
}

// At the largest text size on a screen from 1024x768 up, the temporary
// settings and the automatic backup fit their windows without scroll bars:
// every text shows whole inside the window (a label made as wide as the
// dialogue was is no reason to scroll), and a chosen folder's long path
// wraps with its end in sight.
TEST_F(Autobackup_dialogue_test, SettingsDialoguesFitWithoutScrollBarsAtTheLargestTextSize) {
  const Scoped_look_and_feel_change keep;
  // Set before the dialogues are built, so that they are laid out at this size.
  look_and_feel.set_zoom(1.4);
  const General_settings general;
  Temporary_settings temporary;
  Edit_settings_dialogue settings(general, temporary);
  Edit_autobackup_dialogue backup(files);
  const Temp_folder elsewhere;
  // 150 characters without a place to break make a path too long for one line, while a single name
  // stays within the usual limit of 255 bytes.
  const std::filesystem::path deep = elsewhere / std::string(150, 'x') / "sikkerhedskopier";
  std::filesystem::create_directories(deep);
  // Settings of its own, so that files keeps no chosen folder: backup shows the dialogue switched
  // off and chosen shows it switched on.
  Kolvaro_user_files chosen_files{elsewhere.path(), "Kolvaro version 1.0.22\n", "v1.0.22"};
  chosen_files.set_folder_setting("autokopi", deep);
  Edit_autobackup_dialogue chosen(chosen_files);
  EXPECT_EQ(chosen.folder_text(), path_text(deep));
  // The casts give the three pointers one common type, which a braced list in a range-for needs.
  for (Dialogue_window* d : {static_cast<Dialogue_window*>(&settings), static_cast<Dialogue_window*>(&backup),
                             static_cast<Dialogue_window*>(&chosen)}) {
    SCOPED_TRACE(d->label());
    gui_test::show_and_draw(*d);
    EXPECT_EQ(scroll_bars_shown(*d), 0);
    // A std::function, because the lambda calls itself for inner groups and a lambda has no name
    // to do so by.
    std::function<void(Fl_Group&)> check = [&](Fl_Group& group) {
      for (int i = 0; i < group.children(); ++i) {
        Fl_Widget& child = *group.child(i);
        // Widgets without a width or height draw nothing, so they cannot have a text that is cut.
        if (!child.visible() || child.w() == 0 || child.h() == 0) continue;
        if (Fl_Group* inner = child.as_group(); inner != nullptr) {
          check(*inner);
          continue;
        }
        const std::string label = child.label() != nullptr ? child.label() : "";
        SCOPED_TRACE(label);
        EXPECT_TRUE(gui_test::inside_window(*d, child));
        // Check boxes are Fl_Buttons too, but their text runs from the left. They are kept out of
        // this exemption and measured like the labels.
        if (!label.empty() && dynamic_cast<Fl_Button*>(&child) != nullptr &&
            dynamic_cast<Fl_Light_Button*>(&child) == nullptr)
          continue;  // a button's text is centred in it
        if (!label.empty()) {
          EXPECT_LE(text_end(child), child.x() + child.w()) << "the text is cut";
        }
      }
    };
    check(*d);
    if (d == &chosen) {
      int x = 0;
      int y = 0;
      const int end = static_cast<int>(path_text(deep).size());
      // position_to_xy() returns 0 for a position that is not on display. The position is a byte
      // offset, so the size of the path is the place right after its last character.
      EXPECT_NE(chosen.folder_display()->position_to_xy(end, &x, &y), 0) << "the path's end shows";
    }
    d->hide();
  }
}

// ---- Text size

std::string chosen_label(const Edit_zoom_level_dialogue& d) {
  // Returns the first choice that is on. "(none)" is no label in the list, so a dialogue with
  // nothing chosen fails the comparison.
  for (const auto& choice : d.choices())
    if (choice.button->value() != 0) return choice.label;
  return "(none)";
}

TEST_F(Settings_dialogues_test, TextSizeOpensOnThePresentSize) {
  // 1.1 is not among the sizes that the tests save; it lies between 1.0 and 1.2 and opens on
  // "&almindelig", just as 1.0 does.
  const struct Case {
    double zoom;
    const char* opens_on;
  } cases[] = {{1.2, "&stor"}, {0.8, "&forsikringspoliceskrift"}, {1.1, "&almindelig"}, {1.0, "&almindelig"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    // Must come before the dialogue is built, as this is the size it opens on.
    look_and_feel.set_zoom(c.zoom);
    Edit_zoom_level_dialogue d;
    gui_test::show_and_draw(d);
    EXPECT_STREQ(d.label(), "Kolvaro - Større/mindre tekst");
    EXPECT_EQ(chosen_label(d), c.opens_on);
    for (const auto& choice : d.choices()) {
      if (choice.label == c.opens_on) {
        EXPECT_EQ(Fl::focus(), choice.button) << "focused";
      }
    }
    d.hide();
  }
  // look_and_feel outlives the test, so the size is set back for what runs after it.
  look_and_feel.set_zoom(1.0);
}

TEST_F(Settings_dialogues_test, TextSizeChangesTheZoomOnlyWhenSaved) {
  look_and_feel.set_zoom(1.1);
  const int size_at_1_1 = look_and_feel.label_size_;
  {
    Edit_zoom_level_dialogue d;
    gui_test::show_and_draw(d);
    // The largest size is picked and then left with Escape, so a change that took effect on the
    // click would show below.
    gui_test::click(*d.choices()[4].button);
    gui_test::press_key(d, FL_Escape);
    EXPECT_FALSE(d.shown());
  }
  // Exact comparison of doubles is right here: the value must be the very one that was set,
  // untouched by any arithmetic.
  EXPECT_EQ(look_and_feel.zoom_, 1.1);
  EXPECT_EQ(look_and_feel.label_size_, size_at_1_1);
  {
    // "&almindelig" is on: saving sets 1.0.
    Edit_zoom_level_dialogue d;
    gui_test::show_and_draw(d);
    // Nothing is clicked but "&Gem", and still the zoom goes from 1.1 to 1.0, because saving
    // stores the choice that is on and not the size that was there.
    gui_test::click(*gui_test::find_button(d, "&Gem"));
  }
  EXPECT_EQ(look_and_feel.zoom_, 1.0);
  {
    Edit_zoom_level_dialogue d;
    gui_test::show_and_draw(d);
    // Index 3 is the choice for 1.2, one step above "&almindelig" at index 2.
    gui_test::click(*d.choices()[3].button);
    gui_test::click(*gui_test::find_button(d, "&Gem"));
  }
  EXPECT_EQ(look_and_feel.zoom_, 1.2);
  // The zoom must also reach the derived sizes, not just its own field.
  EXPECT_GT(look_and_feel.label_size_, size_at_1_1);
}

// Enter saves ("&Gem") in both settings dialogues, wherever the focus is.
TEST_F(Settings_dialogues_test, EnterSavesTheTemporarySettingsAndTheTextSize) {
  const General_settings general;
  Temporary_settings temporary;
  {
    Edit_settings_dialogue d(general, temporary);
    gui_test::show_and_draw(d);
    gui_test::click(*d.boxes()[3]);
    gui_test::press_key(d, FL_Enter);
    EXPECT_FALSE(d.shown());
  }
  EXPECT_EQ(flags_of(temporary), (std::array<bool, 5>{false, false, false, true, false}));
  // Starts from 1.0, so that finding 1.2 afterwards can only come from the save by Enter.
  look_and_feel.set_zoom(1.0);
  {
    Edit_zoom_level_dialogue d;
    gui_test::show_and_draw(d);
    gui_test::click(*d.choices()[3].button);
    gui_test::press_key(d, FL_Enter);
    EXPECT_FALSE(d.shown());
  }
  EXPECT_EQ(look_and_feel.zoom_, 1.2);
}

TEST_F(Settings_dialogues_test, EachSizeIsDrawnInItsOwnSizeOnRowsOfThePresentOne) {
  look_and_feel.set_zoom(1.0);
  // A copy taken before the dialogue is built, as its constructor must leave the shared look and
  // feel as it found it.
  const Look_and_feel before = look_and_feel;
  Edit_zoom_level_dialogue d;
  EXPECT_EQ(look_and_feel.zoom_, 1.0) << "the look and feel is put back";
  EXPECT_EQ(look_and_feel.label_size_, before.label_size_);
  const auto& choices = d.choices();
  ASSERT_EQ(choices.size(), 5u);
  for (std::size_t i = 1; i < choices.size(); ++i) {
    // Each label is larger than the one before, while the distance between rows stays that of the
    // present size, so the rows do not spread with their texts.
    EXPECT_GT(choices[i].button->labelsize(), choices[i - 1].button->labelsize()) << choices[i].label;
    EXPECT_EQ(choices[i].button->y() - choices[i - 1].button->y(), before.vertical_spacing_);
  }
  // At zoom 1.0 the middle choice is the present size, so its label must match the ordinary one.
  EXPECT_EQ(choices[2].button->labelsize(), before.label_size_);
  // The tallest size does not reach into the buttons.
  const Fl_Widget& last = *choices.back().button;
  // The last choice has the largest text, so if its lower edge is clear of the button row the ones
  // above it are too.
  EXPECT_GE(gui_test::find_button(d, "Fortryd (Esc)")->y(), last.y() + last.h());
  EXPECT_LE(gui_test::find_button(d, "&Gem")->y() + before.widget_height_, d.h());
}

// ---- About

class About_dialogue_test : public gui_test::Gui_test {
 protected:
  Temp_folder data;
  // Built from the path of data, which must therefore be declared first. The version text ends in
  // a line break, which the expected texts below count on.
  Kolvaro_installation_files installation{books_test::installation_folder() / "kolvaro", data.path(),
                                          "Kolvaro version 1.0.22, Linux 64bit\nCopyright (c) Kolvaro.\n",
                                          "v1.0.22"};
};

std::string text_of(const Fl_Text_Buffer& buffer) {
  // FLTK's text() returns a copy allocated with malloc that the caller owns, so it is moved into a
  // string and released with std::free and not with delete.
  char* t = const_cast<Fl_Text_Buffer&>(buffer).text();
  std::string text(t);
  std::free(t);
  return text;
}

TEST_F(About_dialogue_test, TheTwoTexts) {
  // The version text, two empty lines, a line of dashes and one empty line. Both texts must begin
  // with exactly this.
  const std::string head = "Kolvaro version 1.0.22, Linux 64bit\nCopyright (c) Kolvaro.\n\n\n-----------\n\n";
  const std::string terms = testing::read_bytes(installation.get_terms_file());
  const std::string notices = testing::read_bytes(installation.get_notices_file());
  const std::string history = testing::read_bytes(installation.get_version_history_file());
  // With an empty terms file the comparison below could hold without showing that the terms are
  // included.
  ASSERT_FALSE(terms.empty());
  EXPECT_EQ(compose_about_text(installation, true), head + terms + "\n-----------\n\n" + notices);
  EXPECT_EQ(compose_version_history_text(installation), head + history);
  // Kolvaro names no address for updates and makes no claim about how it
  // was written.
  EXPECT_EQ(compose_about_text(installation, true).find("Find opdateringer"), std::string::npos);
  EXPECT_EQ(compose_about_text(installation, true).find("AI-teknologi"), std::string::npos);
}

// Without remote-backup settings the about box says so below the version
// text; with them it says nothing about it.
TEST_F(About_dialogue_test, SaysWhenRemoteBackupIsNotSetUp) {
  const std::string version = "Kolvaro version 1.0.22, Linux 64bit\nCopyright (c) Kolvaro.\n";
  const std::string not_set_up = "Fjernsikkerhedskopiering er ikke sat op.";
  // rfind() with position 0 can match only at the very start, so the result is 0 when the text
  // begins with this and npos otherwise. Unlike find(), it does not search the rest of the text.
  EXPECT_EQ(compose_about_text(installation, false).rfind(version + "\n" + not_set_up + "\n\n\n-----------\n\n", 0),
            0u);
  EXPECT_EQ(compose_about_text(installation, true).find(not_set_up), std::string::npos);
  EXPECT_EQ(compose_version_history_text(installation).find(not_set_up), std::string::npos);
  // Never shown: the text must be in the buffer once the dialogue is built, and the false given
  // here must reach it.
  Help_about_dialogue d(installation, false);
  EXPECT_EQ(text_of(d.about_buffer()), compose_about_text(installation, false));
}

TEST_F(About_dialogue_test, ButtonsSwapTheTextAndClosingDetachesTheDisplay) {
  Help_about_dialogue d(installation, true);
  gui_test::show_and_draw(d);
  EXPECT_STREQ(d.label(), "Kolvaro - Om Kolvaro");
  EXPECT_EQ(gui_test::snapshot(d).buttons, (std::vector<std::string>{"Om Kolvaro", "Versionshistorik", "OK (Enter)"}));
  // Each text has a buffer of its own, and the buttons only change which one the display points
  // to. Comparing addresses proves the swap; comparing the contents would not.
  EXPECT_EQ(d.display()->buffer(), &d.about_buffer());
  EXPECT_EQ(text_of(d.about_buffer()), compose_about_text(installation, true));
  gui_test::click(*gui_test::find_button(d, "Versionshistorik"));
  EXPECT_EQ(d.display()->buffer(), &d.version_history_buffer());
  EXPECT_EQ(text_of(d.version_history_buffer()), compose_version_history_text(installation));
  gui_test::click(*gui_test::find_button(d, "Om Kolvaro"));
  EXPECT_EQ(d.display()->buffer(), &d.about_buffer());
  // The display fills the dialogue above the button row.
  EXPECT_EQ(d.display()->y() + d.display()->h() + look_and_feel.button_area_height_, d.h());
  gui_test::press_key(d, FL_Enter);
  EXPECT_FALSE(d.shown());
  // A display still attached would take its callbacks off the buffer in its own destructor, so
  // closing has to part the two before either is destroyed.
  EXPECT_EQ(d.display()->buffer(), nullptr);
}

}  // namespace
}  // namespace sarnik
