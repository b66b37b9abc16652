#pragma once
// The program's switches. An argument is a switch only when it equals one
// exactly; anything else is passed over without a word. The log switches act
// while the command line is read; the rest is returned for the start-up.
#include <filesystem>
#include <string>
#include <string_view>

namespace sarnik {

struct Command_line {
  enum class Stop { none, help, version };
  Stop stop = Stop::none;           // --help or --version: print and end
  bool size_switch = false;         // a size switch came: `zoom` holds for this run
  double zoom = 1.0;
  bool throw_requested = false;     // --throw
  bool trap_requested = false;      // --trap
  bool purge_requested = false;     // --purge-upload-data
  std::filesystem::path uploader_config;  // --uploader-config; empty: none
  // One line per switch that matters, in command-line order ("--log a\n",
  // "--trace\n", ...); the uploader's own lines are added by the start-up.
  std::string start_up_text;
};

// What --help prints after the version text: every switch on a line of its
// own with what it does, then how the data folder is found. Danish, UTF-8.
const std::string& usage_text();

// Reads argv[1] to argv[argc - 1]. --log <file> opens the log file at once
// (closing one opened before), --trace and --debug set the log level; a
// later switch overrides an earlier one of its kind. A switch that takes a
// value and stands last does nothing. --help and --version stop the reading.
// Throws the filesystem error of making a --log path absolute.
Command_line read_command_line(int argc, char** argv);

}  // namespace sarnik
