#include "fem/FieldResults.h"

#include <fstream>
#include <iomanip>
#include <limits>
#include <cmath>
#include <ostream>
#include <sstream>

#include "core/Globals.h"
#include "fem/FemAll.h"
#include "fem/NodalGather.h"
#include "fem/ParticleHandoff.h"

namespace tarrow {

std::array<FieldStats, 4> NodalStatistics(const FemMatrix& part, const std::array<const parvector<double>*, 4>& fields,
                                          std::size_t ownedNodes, std::uint64_t globalNodes) {
  std::array<FieldStats, 4> out;
  const auto me = static_cast<std::size_t>(kMyRank);
  const double count = static_cast<double>(globalNodes);
  for (std::size_t f = 0; f < 4; ++f) {
    FieldStats& s = out[f];
    s.min = std::numeric_limits<double>::infinity();
    s.max = -std::numeric_limits<double>::infinity();
    const std::vector<double>& own = fields[f]->slots.at(me);
    for (std::size_t j = 0; j < ownedNodes && j < own.size(); ++j) {
      const double v = own[j];
      if (v < s.min) s.min = v;
      if (v > s.max) s.max = v;
      s.average += v / count;
    }
    part.MinDoubleToZero(s.min);
    part.MaxDoubleToZero(s.max);
    part.MergeDoubleToZero(s.average);
  }
  return out;
}

namespace {

// Restores a stream's format when the writer is done.
struct FormatGuard {
  std::ostream& os;
  std::ios::fmtflags flags;
  std::streamsize precision;
  explicit FormatGuard(std::ostream& s) : os(s), flags(s.flags()), precision(s.precision()) {}
  ~FormatGuard() {
    os.flags(flags);
    os.precision(precision);
  }
};

}  // namespace

void WriteUpdateHeader(std::ostream* log, std::ostream* console, double time) {
  if (log) {
    FormatGuard g(*log);
    *log << "\n******************************" << '\n'
         << "***** Simulation Update ******" << '\n'
         << "\nCurrent time: " << std::scientific << std::setprecision(10) << time << '\n';
  }
  if (console) {
    FormatGuard g(*console);
    *console << "Current time: " << std::scientific << std::setprecision(10) << time << '\n';
  }
}

void WritePotentialStatistics(std::ostream* log, const FieldStats& potential) {
  if (!log) return;
  FormatGuard g(*log);
  *log << '\n' << "\nMin, Max and Average Potentials" << '\n' << std::scientific << std::setprecision(6)
       << potential.min << '\n' << potential.max << '\n' << potential.average << '\n' << '\n'
       << "\n******************************" << '\n';
}

std::string NumberLine(const double* values, std::size_t count) {
  std::ostringstream os;
  os << std::setprecision(6);
  for (std::size_t i = 0; i < count; ++i) os << (i ? " " : "") << values[i];
  return os.str();
}

std::string PlotLine(double time, const FieldStats& s) {
  const double v[4] = {time, s.min, s.max, s.average};
  return NumberLine(v, 4);
}

void AppendResultLine(const std::string& path, const std::string& line, ResultLineFiles& files) {
  const bool first = files.started.insert(path).second;
  std::ofstream out(path, first ? std::ios::out | std::ios::trunc : std::ios::app);
  if (out) out << line << '\n' << std::flush;
  if (out) return;
  if (files.reported.insert(path).second && kGCout)
    *kGCout << "Cannot append to " << path << ": its lines of this run are lost\n";
}

}  // namespace tarrow
