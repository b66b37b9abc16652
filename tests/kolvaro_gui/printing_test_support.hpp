#pragma once
// Helpers of the printing tests: a driver that records what the pipeline asks
// of it, an opener of print jobs on FLTK's PostScript file device, and readers that check PDF files the way outside tools see them
// (qpdf for the structure, pdftotext for the text). Include after
// gui_test_kit.hpp.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <vector>

#include <FL/Fl_PostScript.H>

#include "kolvaro_gui/toolkit/printer_driver.hpp"
#include "kolvaro_gui/toolkit/system_printer_driver.hpp"

namespace sarnik::printing_test {

// Records every call as a short text: "begin_doc", "begin_page",
// "line 3 text", "end_page", "end_doc". Line calls can be made to throw.
class Recording_driver : public Printer_driver {
 public:
  Recording_driver(std::vector<std::string>* calls, int columns = 80, int lines = 30, bool open = true)
      : calls_(calls), columns_(columns), lines_(lines), open_(open) {}

  // The nth line_out (from 1) throws std::runtime_error(text).
  void fail_line(int n, std::string text) {
    fail_at_ = n;
    failure_ = std::move(text);
  }
  // end_doc throws std::runtime_error(text).
  void fail_end(std::string text) { end_failure_ = std::move(text); }

  bool is_open() override { return open_; }
  void line_out(int line, std::string_view text) override {
    if (++lines_written_ == fail_at_) throw std::runtime_error(failure_);
    calls_->push_back("line " + std::to_string(line) + " " + std::string(text));
  }
  int characters_per_line() override { return columns_; }
  int lines_per_page() override { return lines_; }
  void begin_doc() override { calls_->push_back("begin_doc"); }
  void begin_page() override { calls_->push_back("begin_page"); }
  void end_page() override { calls_->push_back("end_page"); }
  void end_doc() override {
    if (!end_failure_.empty()) throw std::runtime_error(end_failure_);
    calls_->push_back("end_doc");
  }

 private:
  std::vector<std::string>* calls_;
  int columns_;
  int lines_;
  bool open_;
  int lines_written_ = 0;
  int fail_at_ = 0;
  std::string failure_;
  std::string end_failure_;
};

// Answers print jobs with FLTK's PostScript file device writing to `path`,
// and records the orientations asked for.
class PostScript_jobs {
 public:
  explicit PostScript_jobs(std::filesystem::path path) : path_(std::move(path)) {
    set_print_job_opener([this](bool portrait) -> std::shared_ptr<Fl_Paged_Device> {
      asked_.push_back(portrait);
      FILE* file = std::fopen(path_.c_str(), "w");
      if (file == nullptr) throw std::runtime_error("cannot open " + path_.string());
      auto device = std::make_shared<Fl_PostScript_File_Device>();
      if (device->start_job(file, 0, Fl_Paged_Device::A4,
                            portrait ? Fl_Paged_Device::PORTRAIT : Fl_Paged_Device::LANDSCAPE) != 0)
        throw std::runtime_error("start_job failed");
      return device;
    });
  }
  PostScript_jobs(const PostScript_jobs&) = delete;
  PostScript_jobs& operator=(const PostScript_jobs&) = delete;
  ~PostScript_jobs() { set_print_job_opener({}); }
  const std::vector<bool>& asked() const { return asked_; }

 private:
  std::filesystem::path path_;
  std::vector<bool> asked_;
};

// Runs a driver step's action from a zero timeout, after the step returned:
// a dialogue that the action opens (a message, a question) then runs its own
// loop, in which the driver goes on with the next step.
inline gui_test::Modal_driver::Action later(gui_test::Modal_driver::Action action) {
  struct Pending {
    gui_test::Modal_driver::Action action;
    Fl_Window* window;
    gui_test::Dialogue_snapshot seen;
  };
  return [action](Fl_Window& w, const gui_test::Dialogue_snapshot& s) {
    Fl::add_timeout(
        0.0,
        [](void* data) {
          std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
          pending->action(*pending->window, pending->seen);
        },
        new Pending{action, &w, s});
  };
}

inline gui_test::Modal_driver::Action press_later(std::string label) {
  return later([label](Fl_Window& w, const gui_test::Dialogue_snapshot&) {
    Fl_Button* button = gui_test::find_button(w, label);
    ASSERT_NE(button, nullptr) << label;
    gui_test::click(*button);
  });
}

inline gui_test::Modal_driver::Action key_later(int keysym) {
  return later([keysym](Fl_Window& w, const gui_test::Dialogue_snapshot&) { gui_test::press_key(w, keysym); });
}

struct Command_result {
  int status = -1;
  std::string output;  // stdout and stderr
};

inline std::string shell_quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline Command_result run_command(const std::string& command) {
  Command_result result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> chunk;
  std::size_t n;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) result.output.append(chunk.data(), n);
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// The page text pdftotext reads, in layout mode, as UTF-8.
inline std::string pdf_text(const std::filesystem::path& path) {
  const auto r = run_command("pdftotext -layout -enc UTF-8 " + shell_quoted(path.string()) + " -");
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output;
}

// The lines of a text with trailing blanks removed; form feeds end lines too.
inline std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  auto end_line = [&] {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
    line.clear();
  };
  for (char c : text) {
    if (c == '\n' || c == '\f')
      end_line();
    else
      line += c;
  }
  if (!line.empty()) end_line();
  return lines;
}

// Runs of blanks shortened to one.
inline std::string collapse_spaces(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  return out;
}

// qpdf's structural check passes without warnings.
inline void expect_qpdf_clean(const std::filesystem::path& path) {
  const auto r = run_command("qpdf --check " + shell_quoted(path.string()));
  EXPECT_EQ(r.status, 0) << "qpdf --check " << path << ":\n" << r.output;
  EXPECT_EQ(r.output.find("WARNING"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("No syntax or stream encoding errors found"), std::string::npos) << r.output;
}

inline int pdf_page_count(const std::filesystem::path& path) {
  const auto r = run_command("qpdf --show-npages " + shell_quoted(path.string()));
  return r.status == 0 ? std::stoi(r.output) : -1;
}

// The cross-reference table of a PDF as the file states it: the table sits
// where "startxref" says, has one 20-byte entry per object, entry 0 free with
// generation 65535, and every other entry's offset points at "<n> 0 obj".
inline void expect_valid_xref(const std::string& pdf) {
  const auto startxref = pdf.rfind("startxref\n");
  ASSERT_NE(startxref, std::string::npos);
  const std::size_t table = std::stoull(pdf.substr(startxref + 10));
  ASSERT_LT(table, pdf.size());
  ASSERT_EQ(pdf.compare(table, 7, "xref\n0 "), 0) << "no table at startxref";
  const std::size_t count_end = pdf.find('\n', table + 7);
  const std::size_t count = std::stoull(pdf.substr(table + 7, count_end - table - 7));
  const std::size_t entries = count_end + 1;
  ASSERT_EQ(pdf.compare(entries, 20, "0000000000 65535 f\r\n"), 0);
  for (std::size_t i = 1; i < count; ++i) {
    const std::string entry = pdf.substr(entries + 20 * i, 20);
    ASSERT_EQ(entry.size(), 20u);
    ASSERT_EQ(entry.substr(10), " 00000 n\r\n") << "entry " << i;
    const std::size_t offset = std::stoull(entry.substr(0, 10));
    const std::string header = std::to_string(i) + " 0 obj\n";
    EXPECT_EQ(pdf.compare(offset, header.size(), header), 0) << "object " << i << " not at " << offset;
  }
  EXPECT_EQ(pdf.compare(entries + 20 * count, 8, "trailer\n"), 0);
  const std::string size = " /Size " + std::to_string(count) + "\n";
  EXPECT_NE(pdf.find(size, entries + 20 * count), std::string::npos);
}

}  // namespace sarnik::printing_test
