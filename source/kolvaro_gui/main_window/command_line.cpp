#include "kolvaro_gui/main_window/command_line.hpp"

#include "foundation/logging_control.hpp"

namespace sarnik {

Command_line read_command_line(int argc, char** argv) {
  Command_line options;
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
      options.stop = Command_line::Stop::help;
      break;
    } else if (argument == "--normal" || argument == "--tiny" || argument == "--small" || argument == "--large" ||
               argument == "--very_large") {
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
