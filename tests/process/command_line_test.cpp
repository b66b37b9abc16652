// The built program's --help and --version: the texts on standard output and
// exit status 1, whatever else the command line holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <sys/wait.h>

#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

struct Program_run {
  std::string output;
  int status = -1;
};

enum class Stream { output, errors };

// `environment` goes before the program, as env(1) takes it ("-u DISPLAY");
// `read` is the stream whose text is kept, the other is dropped.
Program_run run_program(const std::string& arguments, const std::string& environment = {},
                        Stream read = Stream::output) {
  Program_run run;
  const std::string command = "env " + environment + " '" + std::string(KOLVARO_PROGRAM) + "' " + arguments +
                              (read == Stream::output ? " 2>/dev/null" : " 2>&1 >/dev/null");
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

const std::string version_text = "Kolvaro version 1.0.22, Linux 64bit\nCopyright (c) Kolvaro. Alle rettigheder forbeholdes.\n";

// The usage --help prints after the version text.
std::string usage_text() {
  static const std::string text = [] {
    const Program_run run = run_program("--help");
    return run.output.starts_with(version_text) ? run.output.substr(version_text.size()) : std::string();
  }();
  return text;
}

TEST(CommandLine, HelpAndVersion) {
  ASSERT_FALSE(usage_text().empty());
  struct Case {
    const char* arguments;
    std::string output;
  };
  const Case cases[] = {
      {"--version", version_text},
      {"--help", version_text + usage_text()},
      {"--help --version", version_text + usage_text()},
      {"--Version --version --help", version_text},
      {"-geometry 10x10 --large --throw --help", version_text + usage_text()},
  };
  for (const Case& c : cases) {
    const Program_run run = run_program(c.arguments);
    EXPECT_EQ(run.output, c.output) << c.arguments;
    EXPECT_EQ(run.status, 1) << c.arguments;
  }
}

// --help lists every switch the program takes, each on a line of its own
// with what it does, and says where the data folder is.
TEST(CommandLine, HelpNamesEverySwitchAndTheDataFolder) {
  const std::string usage = usage_text();
  std::vector<std::string> lines;
  std::istringstream in(usage);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const char* const switches[] = {"--log <fil>", "--trace", "--debug", "--help", "--version",
                                  "--normal", "--tiny", "--small", "--large", "--very_large",
                                  "--throw", "--trap", "--purge-upload-data", "--uploader-config <fil>"};
  for (const std::string name : switches) {
    SCOPED_TRACE(name);
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.starts_with("  " + name + " ");
    });
    ASSERT_NE(line, lines.end()) << usage;
    // What it does follows on the same line, in words.
    const std::string effect = line->substr(line->find_first_not_of(' ', name.size() + 2));
    EXPECT_GE(effect.size(), 10u) << *line;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
                return l.starts_with("  " + name + " ");
              }),
              1);
  }
  for (const char* folder : {"$APPDATA/Kolvaro", "$XDG_DATA_HOME/Kolvaro", "~/.local/share/Kolvaro"})
    EXPECT_NE(usage.find(folder), std::string::npos) << folder << "\n" << usage;
  EXPECT_LT(usage.find("$APPDATA"), usage.find("$XDG_DATA_HOME")) << "tried in this order";
  EXPECT_LT(usage.find("$XDG_DATA_HOME"), usage.find("~/.local/share")) << "tried in this order";
}

// A terminal without an X display (ssh, a script, a package check): the two
// switches answer all the same, before anything opens the display.
TEST(CommandLine, HelpAndVersionWithoutADisplay) {
  for (const char* arguments : {"--version", "--help"}) {
    const Program_run run = run_program(arguments, "-u DISPLAY -u WAYLAND_DISPLAY");
    EXPECT_EQ(run.output, version_text + (std::string_view(arguments) == "--help" ? usage_text() : std::string()))
        << arguments;
    EXPECT_EQ(run.status, 1) << arguments;
  }
}

// Started without a display, the program says in Danish that it needs a
// graphical display and which variable names one, and ends with a failure
// status.
TEST(CommandLine, WithoutADisplayTheProgramSaysSoInDanish) {
  const Program_run run = run_program("", "-u DISPLAY -u WAYLAND_DISPLAY", Stream::errors);
  EXPECT_EQ(run.output,
            "Kolvaro kan ikke starte: programmet skal bruge en grafisk skærm, og miljøvariablen DISPLAY er ikke "
            "sat.\n");
  EXPECT_EQ(run.status, 1);
}

TEST(CommandLine, LogNamedBeforeHelpIsClosedAgain) {
  testing::Temp_folder folder;
  const std::string log = (folder / "kolvaro.log").string();
  const Program_run run = run_program("--log '" + log + "' --help --debug");
  EXPECT_EQ(run.status, 1);
  std::ifstream in(log);
  std::string first, line, last;
  std::getline(in, first);
  while (std::getline(in, line)) last = line;
  EXPECT_NE(first.find("log file '" + log + "' opened"), std::string::npos) << first;
  EXPECT_NE(last.find("logfile '" + log + "' closed"), std::string::npos) << last;
}

}  // namespace
}  // namespace sarnik
