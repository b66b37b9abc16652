/*
 * Plays the server end of the backup service for tests, as scripts that act on a
 * Server_connection. The lookup script answers one request with a fixed body. An upload session
 * runs through serve, which reads and checks each message and passes the regular replies to
 * answer, where a configured fault or rewritten text can replace them. The record of a session is
 * stored under the mutex when serve returns, and received copies the list under the same mutex.
 */
#include "support/backup_service_scripts.hpp"

#include <algorithm>
#include <charconv>
#include <thread>
#include <utility>

#include "foundation/md5.hpp"

namespace sarnik::testing {
namespace {

std::string without_line_end(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const auto tab = line.find('\t', start);
    // Empty fields are kept, so an empty line gives one empty field. Without a further tab the
    // length becomes very large, and substr cuts it to the rest of the line.
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// The size of "<command>\t<size>", or -1 when the line is not that command.
long long announced_size(const std::string& line, const std::string& command) {
  const auto fields = fields_of(line);
  long long size = -1;
  if (fields.size() != 2 || fields[0] != command) return -1;
  const auto [end, error] = std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), size);
  // Comparing the end rejects trailing characters such as "12x", and the error code covers empty
  // and overflowing numbers. A negative number is returned as it is, which the caller's test for
  // below zero also refuses.
  if (error != std::errc() || end != fields[1].data() + fields[1].size()) return -1;
  return size;
}

}  // namespace

std::string handshake_digest(const std::string& first, const std::string& second) {
  return MD5Sum(first + second).hexdigest();
}

Tls_test_server::Script lookup_side(const std::string& target, const std::string& port) {
  const std::string body = "target = " + target + "\nport = " + port + "\n";
  // The body is captured by value, since the script runs after this function has returned.
  return [body](Server_connection& c) {
    c.note(c.read_request_head());
    c.send(http_head("HTTP/1.1 200 OK", {"Content-Length: " + std::to_string(body.size())}) + body);
    c.close();
  };
}

Upload_side::Upload_side(Upload_side_options options_in) : options(std::move(options_in)) {}

Tls_test_server::Script Upload_side::script() {
  return [this](Server_connection& c) { serve(c); };
}

std::vector<Received_upload> Upload_side::received() const {
  const std::lock_guard lock(mutex);
  return sessions;
}

bool Upload_side::answer(Server_connection& c, Upload_step step, const std::string& text) const {
  if (step == options.fault_step) {
    switch (options.fault) {
      case Upload_fault::stall:
        c.stall();
        break;
      case Upload_fault::close:
        c.close();
        break;
      case Upload_fault::drop:
        c.drop();
        break;
      case Upload_fault::wrong_answer:
        c.send("WRONG\n");
        break;
    }
    // False tells serve to end the session, whatever the fault was.
    return false;
  }
  const std::string line = (options.rewrite ? options.rewrite(step, text) : text) + "\n";
  // Half of "OK\n" is 3 / 2 = 1 byte, so the pieces are "O" and "K\n" and the client has to join
  // them.
  if (options.split_pause.count() > 0)
    c.send_in_pieces({line.substr(0, line.size() / 2), line.substr(line.size() / 2)}, options.split_pause);
  else
    c.send(line);
  return true;
}

void Upload_side::serve(Server_connection& c) {
  Received_upload upload;
  // The record is captured by reference, so each early return stores what had been received up to
  // then.
  const auto keep = [&] {
    const std::lock_guard lock(mutex);
    sessions.push_back(upload);
  };

  upload.hello = without_line_end(c.read_line());
  const auto hello = fields_of(upload.hello);
  // The field count is tested first; the later operands may index the fields only because of that.
  if (hello.size() != 4 || hello[0] != "HELLO2" ||
      hello[2] != handshake_digest(options.handshake_constant, options.certificate_serial)) {
    c.send("ERROR\n");
    c.close();
    return keep();
  }
  upload.file_name = hello[3];
  if (!answer(c, Upload_step::hello, handshake_digest(hello[1], options.handshake_constant))) return keep();

  struct Part {
    const char* command;
    Upload_step command_step;
    Upload_step bytes_step;
    std::string Received_upload::*contents;
  };
  const Part parts[] = {
      {"META", Upload_step::meta_command, Upload_step::meta_bytes, &Received_upload::meta},
      {"LINEAGE", Upload_step::lineage_command, Upload_step::lineage_bytes, &Received_upload::lineage},
      {"FILE", Upload_step::file_command, Upload_step::file_bytes, &Received_upload::file},
  };
  for (const Part& part : parts) {
    upload.commands.push_back(c.read_line());
    const long long size = announced_size(without_line_end(upload.commands.back()), part.command);
    if (size < 0) {
      c.send("ERROR\n");
      c.close();
      return keep();
    }
    if (!answer(c, part.command_step, "OK")) return keep();
    const auto wanted = static_cast<std::size_t>(size);
    if (part.bytes_step == Upload_step::file_bytes) {
      // With no limit set, the minimum is the full size and the stall below cannot happen. With a
      // size of 1000 and a limit of 300, 300 bytes are read, the stall is noted, and the session
      // is stored unfinished.
      const std::size_t before_stall = std::min(wanted, options.file_bytes_before_stall);
      upload.file_size = c.read_bytes_into(before_stall, [&](std::string_view bytes) {
        if (options.keep_file) upload.file.append(bytes);
      });
      if (before_stall < wanted && upload.file_size == before_stall) {
        c.note("stalled in f");
        c.stall();
      }
      if (upload.file_size != wanted) return keep();
    } else {
      upload.*part.contents = c.read_bytes(wanted);
      if ((upload.*part.contents).size() != wanted) return keep();
    }
    if (!answer(c, part.bytes_step, "OK")) return keep();
  }
  upload.commands.push_back(c.read_line());
  if (without_line_end(upload.commands.back()) != "BYE") {
    c.send("ERROR\n");
    c.close();
    return keep();
  }
  if (!answer(c, Upload_step::bye, "OK")) return keep();
  // Set only after the last reply went out, so a fault at BYE leaves it false.
  upload.completed = true;
  keep();
}

}  // namespace sarnik::testing
