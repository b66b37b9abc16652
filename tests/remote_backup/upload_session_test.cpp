// One job sent over one upload session: the line protocol, the handshake's
// digests, the server's answers and failures while the archive is sent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

#include "remote_backup/upload_fixture.hpp"
#include "remote_backup/upload_session.hpp"

namespace sarnik::test {
namespace {

using ::testing::HasSubstr;
using testing::Upload_side_options;
using testing::Upload_step;

// The work folders are made once, in the constructor. The default initialiser of `uploader` has
// run by then, so the constructor body can use it. Tests that swap in a fresh uploader do not make
// the folders again.
class UploadSession : public Upload_test {
 protected:
  UploadSession() { uploader->create_work_folders(); }

  // Takes the stop test from the uploader held at the time of the call, so a test that replaces
  // `uploader` must do so before it opens a session.
  std::unique_ptr<TLS_client> session(const Upload_server& server) {
    return establish_session("127.0.0.1", server.server.port(), uploader->session_stop_test, tls_settings());
  }

  // Runs one transfer; the error text, empty when it returned.
  std::string transfer(const Upload_server& server, const fs::path& job) {
    // The connection and handshake sit inside the try block too, so their failures come back as
    // text just like those of the transfer. The client is destroyed on leaving the block, before
    // the caller looks at any result.
    try {
      auto client = session(server);
      uploader->transfer(*client, job);
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }

  std::unique_ptr<Uploader> uploader = make_uploader();
};

// Splits at tabs and keeps empty fields in the middle: "a\t\tb" gives three fields. A tab at the
// very end adds no field, and an empty line gives none, so callers check the size before they
// index.
std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

// The argument order differs: the constant comes first for the client's digest and last for the
// server's. The first digest is also the one the transfer test expects in the greeting, so
// changing the fixture's constant or certificate means changing both places.
TEST_F(UploadSession, HandshakeDigests) {
  EXPECT_EQ(client_digest("0123456789abcdefghijkl", "0A1B"), "5359b172ed65ee89afed542337e9f221");
  EXPECT_EQ(server_digest("123e4567-e89b-42d3-a456-426614174000", "0123456789abcdefghijkl"),
            "a2a98c1e2fcb1911c8bba7b7077b8908");
}

TEST_F(UploadSession, ATransferSendsTheJobWholeAndMovesItToD) {
  // One byte more than a block, 262144 + 1 = 262145, so the archive cannot go out as whole blocks
  // and a last piece of one byte has to follow.
  const std::string archive = random_bytes(upload_block_size + 1, 3);
  const Metadata metadata = loose_metadata("Bager");
  const fs::path job = make_job("q", metadata, archive, "");
  // Read before the transfer, which moves the job folder away and adds the time of the copy to its
  // `m`.
  const std::string sent_m = testing::read_bytes(job / "m");
  Upload_server server;

  const Simple_date_time before = now();
  std::string error;
  const auto lines = testing::captured_log(logging::severity_level::debug, [&] { error = transfer(server, job); });
  const Simple_date_time after = now();
  ASSERT_EQ(error, "");
  // The client can return before the server's script has ended, so the record is read after this
  // wait.
  ASSERT_TRUE(server.server.wait_for_scripts(1));
  const auto received = server.side.received();
  ASSERT_EQ(received.size(), 1u);
  const auto& upload = received[0];
  EXPECT_TRUE(upload.completed);
  // Each size announced must match the bytes that follow. The job was made with an empty lineage,
  // which is still announced, as length 0, rather than left out.
  EXPECT_EQ(upload.commands,
            (std::vector<std::string>{"META\t" + std::to_string(sent_m.size()) + "\n", "LINEAGE\t0\n",
                                      "FILE\t262145\n", "BYE\n"}));
  EXPECT_EQ(upload.meta, sent_m);
  EXPECT_EQ(upload.lineage, "");
  EXPECT_TRUE(upload.file == archive) << "262144 + 1 bytes, byte for byte";

  const auto hello = fields_of(upload.hello);
  ASSERT_EQ(hello.size(), 4u);
  EXPECT_EQ(hello[0], "HELLO2");
  EXPECT_TRUE(is_job_name(hello[1]) && hello[1].size() == 36) << hello[1];
  EXPECT_EQ(hello[2], "5359b172ed65ee89afed542337e9f221");
  EXPECT_EQ(hello[3], "20240305T140709 - Bager.kolbak");

  // Done: in d with the time of the copy, its state noted for this run.
  const fs::path done = work("d") / metadata.uuid2();
  EXPECT_FALSE(fs::exists(job));
  const Metadata recorded = read_metadata_file(done / "m");
  // The bounds are inclusive because the copy may be stamped with the same time as the reading
  // just before or just after it.
  EXPECT_GE(Simple_date_time(get_remote_copied(recorded)), before);
  EXPECT_LE(Simple_date_time(get_remote_copied(recorded)), after);
  Metadata expected = read_metadata_file(work("d") / metadata.uuid2() / "m");
  // With the time of the copy taken out again, the rest must equal the metadata that was sent,
  // which shows that the transfer changes no other entry.
  expected.metadata_map.erase("Fjernkopieret");
  EXPECT_EQ(expected.metadata_map, [&] {
    std::istringstream in(sent_m);
    return metadata_from_stream(in).metadata_map;
  }());
  EXPECT_EQ(uploader->uploaded_uuids, std::set<std::string>{metadata.uuid2()});
  EXPECT_TRUE(has_line(lines, "upload completed '20240305T140709 - Bager.kolbak', uuid " + metadata.uuid2() +
                                  ", upload timestamp " + get_remote_copied(recorded)));
  // Neither the shared constant nor a digest reaches the log.
  for (const auto& line : lines)
    for (const std::string& secret : {handshake_constant, hello[2], server_digest(hello[1], handshake_constant)})
      EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
}

// Both jobs go through the same uploader, so the nonce has to be new for each session and not for
// each uploader.
TEST_F(UploadSession, EachTransferHasItsOwnNonce) {
  Upload_server server;
  for (const char* name : {"Bager", "Slagter"}) ASSERT_EQ(transfer(server, make_job("q", loose_metadata(name), "f")), "");
  ASSERT_TRUE(server.server.wait_for_scripts(2));
  const auto received = server.side.received();
  ASSERT_EQ(received.size(), 2u);
  const auto first = fields_of(received[0].hello);
  const auto second = fields_of(received[1].hello);
  EXPECT_NE(first[1], second[1]);
  EXPECT_EQ(first[2], second[2]) << "same certificate, same client digest";
}

TEST_F(UploadSession, TheServersHandshakeAnswer) {
  struct Row {
    const char* name;
    std::function<std::string(const std::string&)> answer;
    bool accepted;
  };
  const auto upper = [](std::string digest) {
    // The cast to unsigned char is needed because `std::toupper` is undefined for negative values
    // other than EOF.
    for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return digest;
  };
  // Blanks and a carriage return around the digest are ignored, but the digest itself is compared
  // with regard to case, so the upper-case row is refused.
  const Row rows[] = {
      {"the digest", [](const std::string& d) { return d; }, true},
      {"with a carriage return", [](const std::string& d) { return d + "\r"; }, true},
      {"between blanks", [](const std::string& d) { return "  " + d + " "; }, true},
      {"in upper case", upper, false},
      {"an empty line", [](const std::string&) { return std::string(); }, false},
      {"an error text", [](const std::string&) { return std::string("ERROR"); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A refused handshake leaves `stop_flag` set, so every row starts with a fresh uploader.
    uploader = make_uploader();
    Upload_side_options options;
    // Changes the answer to the greeting alone. Later steps keep the server's own text, so the
    // outcome of a row depends on its handshake answer.
    options.rewrite = [&](Upload_step step, const std::string& text) {
      return step == Upload_step::hello ? row.answer(text) : text;
    };
    Upload_server server(options);
    const Metadata metadata = loose_metadata("Bager");
    const fs::path job = make_job("q", metadata, "archive");
    // A refusal is not thrown: the error text is empty in the refused rows too. It shows in the
    // queued problem and in `stop_flag` instead.
    EXPECT_EQ(transfer(server, job), "");
    const auto problems = uploader->take_problems();
    if (row.accepted) {
      EXPECT_TRUE(problems.empty());
      EXPECT_FALSE(uploader->stop_flag.load());
      EXPECT_TRUE(fs::exists(work("d") / metadata.uuid2()));
    } else {
      EXPECT_EQ(problems, std::deque<std::string>{
                              "Fjernsikkerhedskopiering blev afvist af serveren,\nhvilket tyder på et midlertidigt "
                              "serverproblem\n- Kolvaro prøver igen næste gang, Kolvaro startes"});
      EXPECT_TRUE(uploader->stop_flag.load());
      EXPECT_TRUE(fs::exists(job)) << "the job waits for the next run";
      EXPECT_TRUE(uploader->uploaded_uuids.empty());
    }
    // The job lies in `q` or in `d` depending on the row. `remove_all` accepts a path that does
    // not exist, so both can be cleared without asking which.
    fs::remove_all(job);
    fs::remove_all(work("d") / metadata.uuid2());
  }
}

TEST_F(UploadSession, EveryOtherAnswerMustBeOK) {
  struct Row {
    const char* name;
    Upload_step step;
    std::string answer;
    std::string error;
  };
  // The answer is trimmed and then compared exactly, so " OK " passes while "Ok" and "OK." fail.
  // The rows spread the bad answers over several steps to show that the check is not tied to one
  // of them.
  const Row rows[] = {
      {"OK with a carriage return", Upload_step::meta_command, "OK\r", ""},
      {"OK between blanks", Upload_step::file_bytes, " OK ", ""},
      {"Ok", Upload_step::meta_command, "Ok", "unexpected server response; expected \"OK\", received \"Ok\""},
      {"OK.", Upload_step::lineage_bytes, "OK.", "unexpected server response; expected \"OK\", received \"OK.\""},
      {"to BYE", Upload_step::bye, "NO", "unexpected server response; expected \"OK\", received \"NO\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Upload_side_options options;
    options.rewrite = [&](Upload_step step, const std::string& text) { return step == row.step ? row.answer : text; };
    Upload_server server(options);
    const fs::path job = make_job("q", loose_metadata("Bager"), "archive");
    EXPECT_EQ(transfer(server, job), row.error);
    // This holds for the BYE row as well: the whole archive has been sent by then, yet the job
    // moves to `d` only after the last OK.
    EXPECT_EQ(fs::exists(job), !row.error.empty()) << "a failed job stays queued";
    fs::remove_all(job);
    fs::remove_all(work("d"));
    // `d` was removed with its contents and has to exist for the next row, since the folders are
    // otherwise made only in the fixture's constructor.
    fs::create_directory(work("d"));
  }
}

TEST_F(UploadSession, StallOrStopWhileTheArchiveIsSent) {
  // Larger than what the sockets' buffers take in, so the sender must wait.
  const std::string archive = random_bytes(24 << 20, 5);
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stop" : "stall");
    uploader = make_uploader();
    parameters.network_wait = 1s;
    Upload_side_options options;
    options.file_bytes_before_stall = 1 << 20;
    Upload_server server(options);
    const fs::path job = make_job("q", loose_metadata("Bager"), archive);
    std::thread stopper;
    if (stop)
      stopper = std::thread([&] {
        // Waits for the server's note that it has stalled, so the stop arrives while the archive
        // is under way and not before the transfer has begun.
        eventually([&] { return !server.server.notes().empty(); });
        uploader->stop_flag.exchange(true);
      });
    const auto start = Clock::now();
    const std::string error = transfer(server, job);
    // Joined before the server goes out of scope, because the thread refers to it. Destroying a
    // thread that is still joinable would end the program.
    if (stopper.joinable()) stopper.join();
    EXPECT_EQ(error, "Fejl under overførsel af \"" + (job / "f").string() + "\": " + (stop ? "job stopped" : "timeout"));
    EXPECT_LT(seconds_since(start), 10.0);
    EXPECT_TRUE(fs::exists(job / "f"));
    EXPECT_EQ(server.server.notes(), std::vector<std::string>{"stalled in f"});
    fs::remove_all(job);
  }
}

}  // namespace
}  // namespace sarnik::test
