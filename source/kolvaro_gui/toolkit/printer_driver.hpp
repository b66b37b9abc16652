#pragma once
// The back end of all printing: a device that knows how many characters fit
// on a line and how many lines on a page, and puts one line of text at a line
// number of the current page. Text_printer drives it. Toolkit-free.
#include <string_view>

namespace sarnik {

class Printer_driver {
 public:
  Printer_driver() = default;
  Printer_driver(const Printer_driver&) = delete;
  Printer_driver& operator=(const Printer_driver&) = delete;
  virtual ~Printer_driver();

  // Whether the back end can print (base: true).
  virtual bool is_open();
  // Releases the device or file (base: nothing).
  virtual void close();
  // Puts one line of UTF-8 text at `line` of the current page, 0 being the
  // page's first line (base: nothing). Errors are thrown as std::exception.
  virtual void line_out(int line, std::string_view text);
  // Positive; base: 80.
  virtual int characters_per_line();
  // Base: 30.
  virtual int lines_per_page();
  // Document and page brackets (base: nothing). Errors are thrown as
  // std::exception.
  virtual void begin_doc();
  virtual void begin_page();
  virtual void end_page();
  virtual void end_doc();
};

}  // namespace sarnik
