#pragma once
// How every creator makes widgets: under FLTK's current group, at absolute
// coordinates, with the look and feel's label font, size and colour; forms are
// laid out with a Place that walks from the current group's top-left corner
// inside the margins.
#include <FL/Fl_Group.H>
#include <FL/Fl_Widget.H>

#include <ostream>
#include <utility>

#include "foundation/contract.hpp"
#include "foundation/internal_error.hpp"

namespace sarnik {

// Gives a new widget the look and feel's label font, size and colour.
void apply_label_style(Fl_Widget* widget);

// Top-left corner of a group in the coordinates its children use: a window's
// children are placed relative to the window, so its origin counts as (0,0).
int group_origin_x(const Fl_Group& group);
int group_origin_y(const Fl_Group& group);

// Makes a T under the current FLTK group with T's constructor arguments and
// the look and feel's label style. Precondition: a current group.
template <class T, class... Args>
T* add_widget(Args&&... args) {
  PRECONDITION(Fl_Group::current() != nullptr);
  T* widget = new T(std::forward<Args>(args)...);
  if (widget == nullptr) fatal_internal_error("add_widget");
  apply_label_style(widget);
  return widget;
}

// The layout cursor: (x0,y0) starts the first row, (x,y) is where the next
// widget goes, dx the horizontal gap, dy the row pitch. Made while a group is
// current, it starts at that group's corner plus margin_ and vertical_margin_
// with spacing_ and vertical_spacing_ (fatal without a current group).
struct Place {
  Place();
  Place(int x0_, int y0_, int dx_, int dy_) : x0(x0_), y0(y0_), x(x0_), y(y0_), dx(dx_), dy(dy_) {}
  // Back to x0 and down by dy, or by `height` when that is taller.
  void new_row(int height = 0);
  // Starts a new row when a widget `width` wide would reach past `right`
  // here and the row holds something already: a form too wide for the
  // screen wraps its rows.
  void wrap(int width, int right);

  int x0;
  int y0;
  int x;
  int y;
  int dx;
  int dy;
};

// "(x0,y0): (x0,y0), (x,y): (x,y)" for trace lines.
std::ostream& operator<<(std::ostream& os, const Place& p);

struct Widget_factory {
  // Makes a T at the place's (x, y) with the given size and the rest of T's
  // constructor arguments, then moves the place right by width + dx.
  // Preconditions: p != nullptr and a current group.
  template <class T, class... Args>
  static T* create(Place* p, int width, int height, Args&&... args) {
    PRECONDITION(p != nullptr);
    T* widget = add_widget<T>(p->x, p->y, width, height, std::forward<Args>(args)...);
    if (widget == nullptr) fatal_internal_error("Widget_factory::create");
    p->x += width + p->dx;
    return widget;
  }
};

// Rows of a form that reach past `right` (a narrow screen, a large text)
// wrap: a widget that would pass it starts a new row at its row's start, the
// widgets after it follow at their gaps, and the rows below move down by the
// rows added. Rows are the widgets with the same top; widgets without size
// stay. Returns the height added.
int wrap_rows(Fl_Group& group, int right);

// wrap_rows on `area`, a row of controls under `above` (the view's table):
// the area grows upward by the height added, which `above` gives up.
void wrap_rows_under(Fl_Group& area, Fl_Widget& above, int right);

// A hidden zero-size box at the current group's bottom-right corner, made the
// group's resizable widget, so children keep their size when the window is
// resized. Precondition: a current group.
void add_resizable_corner_box();

}  // namespace sarnik
