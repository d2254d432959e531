// Progress statistics, the log block and the plot lines of the field
// results, and appending one line to a result file on the control rank.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <set>
#include <string>

#include "linalg/FemMatrix.h"

namespace tarrow {

struct FieldStats {
  double min = 0.0;
  double max = 0.0;
  double average = 0.0;  // sum of value / globalNodes over every node
};

// Minimum, maximum and average of each field's owned values over the group.
// A rank without owned nodes stays out of the minimum and maximum. The
// reductions run in field order, min, max, average. Collective.
std::array<FieldStats, 4> NodalStatistics(const FemMatrix& part, const std::array<const parvector<double>*, 4>& fields,
                                          std::size_t ownedNodes, std::uint64_t globalNodes);

// The "Simulation Update" block up to the time line on the log, and the time
// on the console; then, after the statistics are known, the potential's
// block. The streams' number formats are left as they were found.
void WriteUpdateHeader(std::ostream* log, std::ostream* console, double time);
void WritePotentialStatistics(std::ostream* log, const FieldStats& potential);

// "time min max average", six significant digits, shortest form.
std::string PlotLine(double time, const FieldStats& s);
// Numbers separated by one blank in the same format.
std::string NumberLine(const double* values, std::size_t count);

// The line files of a run. Each is emptied by the run's first line to it,
// not at the start: a run that stops before writing leaves the files of the
// earlier run whole.
struct ResultLineFiles {
  std::set<std::string> started;   // emptied and written by this run
  std::set<std::string> reported;  // already named as not opening
};

// Appends `line` and a line end to `path` (emptying it first on the run's
// first line to it). A file that does not open is named on the log the first
// time only.
void AppendResultLine(const std::string& path, const std::string& line, ResultLineFiles& files);

inline constexpr const char* kTrackingFile = "durava_tracking.dat";
inline constexpr const char* kPlotFiles[4] = {"simple_plot_fem.dat", "simple_plot_ex.dat", "simple_plot_ey.dat",
                                              "simple_plot_ez.dat"};

}  // namespace tarrow
