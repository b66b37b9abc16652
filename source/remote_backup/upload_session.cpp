/*
 * Carries out the client side of one upload, from the handshake on an open TLS connection to the
 * finished job's move into d. Uploader::transfer drives it: it reads the job's metadata, exchanges
 * digests, then announces and sends three parts with send_line, send_file and expect_ok, which
 * share only the connection passed in. A reply is awaited after each command line and after each
 * part's bytes, so the steps cannot change places. Failures before the move are thrown and leave
 * the job folder where it was; a refused handshake returns normally instead, with the stop flag
 * set.
 */
#include "remote_backup/upload_session.hpp"

#include <fstream>
#include <stdexcept>
#include <system_error>

#include "foundation/logging.hpp"
#include "foundation/md5.hpp"
#include "foundation/os_error.hpp"
#include "foundation/quoting.hpp"
#include "foundation/regular_file.hpp"
#include "foundation/uuid.hpp"
#include "remote_backup/upload_jobs.hpp"
#include "remote_backup/uploader.hpp"

namespace sarnik {
namespace {

namespace fs = std::filesystem;

std::uintmax_t size_of(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  if (error) throw fs::filesystem_error("file_size", path, error);
  return size;
}

}  // namespace

std::string client_digest(const std::string& handshake_constant, const std::string& serial) {
  return MD5Sum(handshake_constant + serial).hexdigest();
}

std::string server_digest(const std::string& nonce, const std::string& handshake_constant) {
  return MD5Sum(nonce + handshake_constant).hexdigest();
}

std::unique_ptr<TLS_client> establish_session(const std::string& host, const std::string& port,
                                              TLS_client::Poll poll, const Tls_settings& settings) {
  // The null return means only that an address is missing; a failed connection leaves as an
  // exception, so callers must handle both.
  if (host.empty() || port.empty()) {
    logging::log_warning() << "Session not established: server " << host << ", port " << port;
    return nullptr;
  }
  auto client = std::make_unique<TLS_client>(host, port, std::move(poll), settings);
  logging::log_info() << "Session established with " << host << ", port " << port;
  return client;
}

void send_line(TLS_client& client, const std::string& text) { client.transmit(text + "\n"); }

void send_file(TLS_client& client, const fs::path& path) {
  Regular_ifstream in(path);
  // Opened outside the try, so that this message is not wrapped in the transfer error below.
  in.require_open("Kunne ikke åbne filen " + in_quotes(path.string()));
  try {
    std::string block(upload_block_size, '\0');
    for (;;) {
      block.resize(upload_block_size);  // within its capacity: no new allocation
      in.read(block.data(), static_cast<std::streamsize>(block.size()));
      const auto got = in.gcount();
      if (in.bad()) throw std::runtime_error("error reading file");
      // The last read is usually short: 600000 bytes go out as 262144, 262144 and 75712. A file of
      // exactly 524288 bytes ends with a read of 0 bytes, and an empty file sends nothing at all.
      if (got > 0) {
        block.resize(static_cast<std::size_t>(got));
        client.transmit(block);
      }
      if (in.eof()) break;
    }
  } catch (const std::exception& e) {
    throw std::runtime_error("Fejl under overførsel af " + in_quotes(path.string()) + ": " + user_error_text(e));
  }
}

void expect_ok(TLS_client& client) {
  const std::string line = client.read_line();
  if (line != "OK")
    throw std::runtime_error("unexpected server response; expected \"OK\", received \"" + line + "\"");
}

void Uploader::transfer(TLS_client& client, const fs::path& job) {
  const fs::path metadata_path = job / job_metadata_file;
  Metadata metadata = read_metadata_file(metadata_path);
  const std::string file_name = get_upload_file_name(metadata);
  // The job was looked over before the session; a job changed since then is
  // refused like any failed transfer, never fatally.
  if (file_name.empty()) throw std::runtime_error("filnavn mangler i filen " + in_quotes(metadata_path.string()));
  logging::log_trace() << "prepare transfer of " << file_name;
  logging::log_debug() << "metadata for transfer job";
  metadata.log();

  const std::string nonce = new_uuid_string();
  send_line(client, "HELLO2\t" + nonce + "\t" + client_digest(settings.handshake_constant, client.serial) + "\t" +
                        file_name);
  // Read here and not through expect_ok, whose error text would quote the received line and so
  // could expose a digest.
  const std::string answer = client.read_line();
  if (answer != server_digest(nonce, settings.handshake_constant)) {
    push_problem(
        "Fjernsikkerhedskopiering blev afvist af serveren,\nhvilket tyder på et midlertidigt serverproblem\n"
        "- Kolvaro prøver igen næste gang, Kolvaro startes");
    // Set on the upload thread itself, so wake need not be released.
    stop_flag.exchange(true);
    logging::log_error() << "upload of '" << file_name << "' refused by the server at the handshake";
    return;
  }

  struct Part {
    std::string_view file;
    const char* command;
    const char* sending;
    const char* sent;
  };
  const Part parts[] = {
      {job_metadata_file, "META", "sending meta", "meta sent"},
      {job_lineage_file, "LINEAGE", "sending lineage", "lineage sent"},
      {job_archive_file, "FILE", "sending file", "file sent"},
  };
  for (const Part& part : parts) {
    const fs::path path = job / part.file;
    // The size is taken while the line is being built, so a missing part throws before its command
    // is sent.
    send_line(client, std::string(part.command) + "\t" + std::to_string(size_of(path)));
    expect_ok(client);
    logging::log_debug() << part.sending;
    send_file(client, path);
    expect_ok(client);
    logging::log_debug() << part.sent;
  }
  send_line(client, "BYE");
  expect_ok(client);

  metadata.set_remote_copied();
  // Written before the move, while metadata_path still exists, so the job reaches d with its
  // upload time already recorded.
  write_job_metadata(metadata, metadata_path);
  const std::string state = metadata.uuid2();
  logging::log_info() << "upload completed '" << file_name << "', uuid " << state << ", upload timestamp "
                      << get_remote_copied(metadata);
  move_job(job, d / job.filename());
  // Noted only after the move has succeeded; a job whose move threw does not count as uploaded in
  // this run.
  uploaded_uuids.insert(state);
}

}  // namespace sarnik
