#pragma once
// The remote backup's settings (Uploader::parameters): where the backup
// server's address is looked up, the fixed server pair that replaces the
// lookup, the extra trusted root certificates, the upload handshake's shared
// constant, and the network waits. The start-up code makes one record with the
// built-in values, lets the uploader configuration file (--uploader-config)
// change the eight file keys, lists the six public ones in its start-up text,
// and hands the record to the Uploader, which keeps a reference for its life
// and checks it on construction (uploader.hpp).
//
// No network code behind this header: it pulls in neither Asio nor OpenSSL.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>

namespace sarnik {

class Config_file;

struct Uploader_parameters {
  // The built-in values: the lookup host and the handshake constant are build
  // settings (KOLVARO_LOOKUP_HOST, KOLVARO_HANDSHAKE_CONSTANT; empty unless the
  // build names them), resource_path "/backup.cfg", user_agent_string
  // "Kolvaro regnskab/" and the program version, the rest empty, and the
  // network values below.
  Uploader_parameters();

  // ---- Keys of the uploader configuration file, each under its own name.
  std::string website_ip_target;   // host the server-address lookup connects to
  std::string website_name;        // host name sent in the lookup's Host header
  std::string resource_path;       // resource that holds the server's address
  std::string user_agent_string;   // User-Agent of the lookup; must not be empty
  std::string target_override;     // fixed upload server host; empty: looked up
  std::string port_override;       // fixed upload server port; set together with target_override
  std::string ca_file;             // PEM file of roots trusted beside the system's; empty: none
  // The 22 characters shared with the backup server and mixed into both
  // digests of the upload handshake; never sent, logged or shown. Empty: no
  // uploads.
  std::string handshake_constant;

  // Why the configuration file could not be used (read_uploader_config_file),
  // in Danish; empty when it was read or none was named.
  std::string config_file_problem;

  // ---- Fixed network values; only tests change them.
  std::string lookup_port = "443";
  int lookup_attempts = 5;                               // lookups in a row before giving up for a while
  std::chrono::milliseconds network_wait{10'000};        // limit of every network wait of a session
  std::chrono::milliseconds close_wait{2'000};           // limit of a session's closing handshake
  std::chrono::milliseconds stop_poll_interval{100};     // how often killable_wait looks at the flags
  std::chrono::milliseconds authority_wait{20'000};      // between tries at the upload authority
  std::chrono::milliseconds idle_wait{60'000};           // idle pass with nothing queued
  std::chrono::milliseconds address_retry_wait{10'000};  // after a failed server-address lookup
  std::chrono::milliseconds failure_wait{40'000};        // after a failed session or transfer
  std::chrono::milliseconds done_handback_interval{60'000};  // finished jobs looked at again
  // The most a whole answer line (or counted answer) of a server may take,
  // however it trickles in.
  std::chrono::milliseconds answer_deadline{60'000};
  // How long the exit waits for the upload thread once the user broke the
  // wait off, before the program ends without it.
  std::chrono::milliseconds abandon_wait{1'500};

  // Why a mistyped setting keeps the remote backup off for this run, for the
  // user: the configuration file's problem, else a handshake constant that is
  // neither empty nor handshake_constant_length characters (the constant is
  // never shown); each followed by remote_backup_off_text. Empty when the
  // settings can be used.
  std::string settings_problem() const;

  // True when uploads can happen: no settings problem, a handshake constant,
  // and a fixed server pair or a lookup host. Otherwise Kolvaro runs
  // offline: the address stays unknown and jobs stay queued.
  bool can_find_server() const;
};

// Length in characters (code points of its UTF-8 text) of a usable
// handshake constant.
inline constexpr std::size_t handshake_constant_length = 22;

// The end of every text that tells of a setting that cannot work.
inline constexpr const char* remote_backup_off_text =
    "\n\nFjernsikkerhedskopiering er slået fra, indtil Kolvaro startes igen.";

// Takes the eight keys from the unnamed section of `file` (the lines before
// the first section line), each under its own field name: a key that is
// present replaces the field, an empty value too; an absent key keeps it.
// Keys under named sections and other keys are ignored. Never throws.
void read_uploader_parameters(const Config_file& file, Uploader_parameters& parameters);

// Reads the uploader configuration file at `path` ('=' between key and value)
// into `parameters` as above. A file that cannot be used changes no field and
// sets config_file_problem: one that is missing, unreadable or larger than
// 1 MiB, a folder, pipe, socket or device (refused at once, never waited
// on; the texts of open_regular_file), or one with a section line without
// its closing bracket ("konfigurationsfil \"<path>\", linje <n>: forventede
// afsluttende ']'"). Never throws for the file's sake.
void read_uploader_config_file(const std::filesystem::path& path, Uploader_parameters& parameters);

// The six lines of the start-up text that show the effective settings:
// "<field> <value>\n" for website_ip_target, website_name, resource_path,
// user_agent_string, target_override and port_override, in that order. The
// handshake constant never appears.
std::string uploader_startup_lines(const Uploader_parameters& parameters);

}  // namespace sarnik
