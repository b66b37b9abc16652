/*
 * Turns the argument list into a Command_line in one pass from left to right. The log switches act
 * on the logger as they are met, so logging is set up before the start-up uses the rest of the
 * result. The other switches only set fields, and some also add a line to the start-up text. The
 * help text is built separately from a table, so a switch needs an entry there as well as a branch
 * in the reader.
 */
#include "kolvaro_gui/main_window/command_line.hpp"

#include <algorithm>

#include "foundation/logging_control.hpp"

namespace sarnik {
namespace {

// The switches as --help lists them: the switch, its value (empty: none) and
// what it does.
struct Switch_help {
  std::string_view name;
  std::string_view value;
  std::string_view effect;
};

// Feeds the help text alone: read_command_line compares with its own literals, so an entry here
// does not make a switch work.
constexpr Switch_help switch_help[] = {
    {"--help", "", "viser denne tekst og slutter"},
    {"--version", "", "viser programmets version og slutter"},
    {"--log", "<fil>", "skriver programmets log i filen (føjer til, hvis den findes)"},
    {"--trace", "", "logger flere detaljer end normalt (sammen med --log)"},
    {"--debug", "", "logger alle detaljer, til fejlsøgning (sammen med --log)"},
    {"--tiny", "", "forsikringspoliceskrift (80 %) i denne kørsel"},
    {"--small", "", "lille tekst (90 %) i denne kørsel"},
    {"--normal", "", "almindelig tekst (100 %) i denne kørsel"},
    {"--large", "", "stor tekst (120 %) i denne kørsel"},
    {"--very_large", "", "endnu større tekst (140 %) i denne kørsel"},
    {"--purge-upload-data", "", "glemmer, hvad der er sendt til fjernsikkerhedskopien, så alt sendes igen"},
    {"--uploader-config", "<fil>", "læser opsætningen af fjernsikkerhedskopieringen fra filen"},
    {"--throw", "", "til afprøvning: starten fejler med en fejlmeddelelse"},
    {"--trap", "", "til afprøvning: starten fejler som ved et programnedbrud"},
};

std::string make_usage_text() {
  const auto shown = [](const Switch_help& s) {
    return std::string(s.name) + (s.value.empty() ? "" : " " + std::string(s.value));
  };
  // The widest switch sets the column: "--uploader-config <fil>" has 23 characters, so "--help"
  // with its 6 is followed by 23 + 2 - 6 = 19 spaces. Bytes count as characters here because the
  // switches and their values are plain ASCII.
  std::size_t column = 0;
  for (const Switch_help& s : switch_help) column = std::max(column, shown(s).size());
  std::string text = "\nBrug: kolvaro [tilvalg ...]\n\nTilvalg (skrives præcis som her; andre argumenter overses):\n";
  for (const Switch_help& s : switch_help) {
    const std::string name = shown(s);
    text += "  " + name + std::string(column + 2 - name.size(), ' ') + std::string(s.effect) + "\n";
  }
  text +=
      "\nDatamappen med regnskaber og indstillinger er $APPDATA/Kolvaro, når APPDATA er sat,\n"
      "ellers $XDG_DATA_HOME/Kolvaro, når XDG_DATA_HOME er en absolut sti,\n"
      "ellers ~/.local/share/Kolvaro.\n";
  return text;
}

}  // namespace

const std::string& usage_text() {
  // Built at the first call and kept, so the returned reference stays valid until the program
  // ends.
  static const std::string text = make_usage_text();
  return text;
}

Command_line read_command_line(int argc, char** argv) {
  Command_line options;
  // Moves the loop's own index on, so the value is not read as a switch afterwards. It is taken as
  // it stands: in "--log --trace" the file is named "--trace" and no level is set.
  const auto value_after = [&](int& i) -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--log") {
      if (const char* value = value_after(i)) {
        logging::control().open_log_file(value);
        options.start_up_text += "--log " + std::string(value) + "\n";
      }
    } else if (argument == "--trace") {
      logging::control().set_level(logging::severity_level::trace);
      options.start_up_text += "--trace\n";
    } else if (argument == "--debug") {
      logging::control().set_level(logging::severity_level::debug);
      options.start_up_text += "--debug\n";
    } else if (argument == "--help") {
      // Switches before this one have already acted, so a log file named earlier is open by now;
      // those after it are not looked at.
      options.stop = Command_line::Stop::help;
      break;
    } else if (argument == "--normal" || argument == "--tiny" || argument == "--small" || argument == "--large" ||
               argument == "--very_large") {
      // Tells --normal apart from no size switch at all, as zoom is 1.0 in both cases; without the
      // flag the start-up takes the user's stored zoom.
      options.size_switch = true;
      options.zoom = argument == "--normal" ? 1.0
                     : argument == "--tiny" ? 0.8
                     : argument == "--small" ? 0.9
                     : argument == "--large" ? 1.2
                                             : 1.4;
    } else if (argument == "--throw") {
      options.throw_requested = true;
    } else if (argument == "--trap") {
      options.trap_requested = true;
    } else if (argument == "--purge-upload-data") {
      options.purge_requested = true;
      options.start_up_text += "--purge-upload-data\n";
    } else if (argument == "--uploader-config") {
      if (const char* value = value_after(i)) {
        options.uploader_config = std::filesystem::path(value);
        options.start_up_text += "--uploader-config " + options.uploader_config.string() + "\n";
      }
    } else if (argument == "--version") {
      options.stop = Command_line::Stop::version;
      break;
    }
  }
  return options;
}

}  // namespace sarnik
