/*
 * Points FLTK's global label pointers at Danish string literals, for the common buttons, the file
 * chooser and the print dialogue in turn. The literals last as long as the program, so nothing is
 * owned or freed and the pointers never dangle. No widget is touched: a file chooser that already
 * exists keeps the labels it was made with.
 */
#include "kolvaro_gui/toolkit/fltk_texts.hpp"

#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_PostScript.H>
#include <FL/Fl_Printer.H>
#include <FL/fl_ask.H>

namespace sarnik {

void use_danish_fltk_texts() {
  fl_no = "Nej";
  fl_yes = "Ja";
  fl_ok = "OK";
  fl_cancel = "Afbryd";
  fl_close = "Luk";

  // FLTK takes label texts as UTF-8, so this source must stay encoded that way for æ, ø and å to
  // show.
  Fl_File_Chooser::add_favorites_label = "Føj til favoritter";
  Fl_File_Chooser::all_files_label = "Alle filer (*)";
  Fl_File_Chooser::custom_filter_label = "Eget filter";
  Fl_File_Chooser::existing_file_label = "Vælg en fil, der findes.";
  Fl_File_Chooser::favorites_label = "Favoritter";
  Fl_File_Chooser::filename_label = "Filnavn:";
  Fl_File_Chooser::filesystems_label = "Filsystemer";
  Fl_File_Chooser::hidden_label = "Vis skjulte filer";
  Fl_File_Chooser::manage_favorites_label = "Redigér favoritter";
  Fl_File_Chooser::new_directory_label = "Navn på den nye mappe:";
  Fl_File_Chooser::new_directory_tooltip = "Opret en ny mappe";
  Fl_File_Chooser::preview_label = "Vis indhold";
  Fl_File_Chooser::save_label = "Gem";
  Fl_File_Chooser::show_label = "Vis:";

  Fl_Printer::dialog_title = "Udskriv";
  Fl_Printer::dialog_printer = "Printer:";
  Fl_Printer::dialog_range = "Udskriftsområde";
  Fl_Printer::dialog_copies = "Kopier";
  Fl_Printer::dialog_all = "Alle";
  Fl_Printer::dialog_pages = "Sider";
  Fl_Printer::dialog_from = "Fra:";
  Fl_Printer::dialog_to = "Til:";
  Fl_Printer::dialog_properties = "Egenskaber...";
  Fl_Printer::dialog_copyNo = "Antal kopier:";
  Fl_Printer::dialog_print_button = "Udskriv";
  Fl_Printer::dialog_cancel_button = "Fortryd";
  Fl_Printer::dialog_print_to_file = "Udskriv til fil";
  Fl_Printer::property_title = "Printeregenskaber";
  Fl_Printer::property_pagesize = "Papirstørrelse:";
  Fl_Printer::property_mode = "Udskriftstype:";
  Fl_Printer::property_use = "Brug";
  Fl_Printer::property_save = "Gem";
  Fl_Printer::property_cancel = "Fortryd";
  // This title belongs to the PostScript file device rather than to Fl_Printer, so it has to be
  // set separately; it repeats the wording of dialog_print_to_file.
  Fl_PostScript_File_Device::file_chooser_title = "Udskriv til fil";
}

}  // namespace sarnik
