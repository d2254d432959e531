// The starting state from "surf_initial.dat" and the summary of every step:
// a log block per chassis and one line (time, lowest, highest and mean
// potential) in "simple_plot.dat" and in the build-stamp file.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <ios>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "core/Globals.h"
#include "surface/NumericalIntegrator.h"
#include "surface/SetUpFiles.h"
#include "surface/SurfaceGroup.h"
#include "surface/SurfacePotentials.h"

namespace tarrow {

namespace {

const char* const kRule = "*************************************";

// One line of four numbers, appended; a file that does not open loses it.
void AppendLine(const std::string& path, double t, double low, double high, double mean) {
  std::ofstream out(path, std::ios::app);
  out << t << ' ' << low << ' ' << high << ' ' << mean << '\n';
}

void Banner(std::ostream& log, int chassis, int count, double t) {
  log << '\n' << "******************************" << '\n'
      << "***** Simulation Update ******" << '\n'
      << "******** Chassis " << chassis << "/" << count << " *********" << '\n'
      << "******************************" << '\n'
      << '\n' << "Current time: " << t << '\n';
}

struct Range {
  double low = 0.0, high = 0.0;
  bool any = false;
  void Add(double v) {
    if (!any) {
      low = high = v;
      any = true;
    }
    if (v < low) low = v;
    if (v > high) high = v;
  }
};

}  // namespace

void SurfacePotentials::InitialValues() {
  std::vector<InitialValueLine> lines;
  bool present = false;
  const RunStatus read = ReadOwnInitialValues(lines, present, static_cast<std::size_t>(ElementCount()));
  if (!read.ok()) throw std::runtime_error(read.message());  // the set-up checked it before
  if (present) {
    *kGCout << kRule << '\n' << "Surface: Initial Value Problem" << '\n' << kRule << '\n';
    std::vector<double>& fields = normalFields.at(1);
    for (std::size_t k = 0; k < lines.size(); ++k) {
      // Line k is mesh element k, the order of the text results.
      const auto m = static_cast<std::size_t>(meshToSolver.at(static_cast<int>(k)));
      const InitialValueLine& l = lines[k];
      allPotentials.at(m) = l.potential;
      solverPotentials.at(m) = l.potential;
      fields.at(m) = l.field;
      recordsRef->at(m).potential = l.potential;
      if (l.chassis == std::max(run.initialChassis, 1)) chassisPotential = l.chassisPotential;
    }
    const int N = DielectricCount();
    potentials.at(static_cast<std::size_t>(N)) = chassisPotential;
    for (std::size_t i = 0; i < static_cast<std::size_t>(N); ++i) potentials[i] = allPotentials[i];
  }
  WMPI_Barrier(comm);
}

RunStatus SurfacePotentials::ReadOwnInitialValues(std::vector<InitialValueLine>& lines, bool& present,
                                                    std::size_t elements) const {
  const int chassisCount = std::max(run.chassisCount, 1);
  if (!run.initialChassisOf) return ReadInitialValues(lines, present, elements, chassisCount);
  return ReadInitialValues(lines, present, run.initialChassisOf->size(), chassisCount, run.initialChassisOf,
                           run.initialChassis);
}

void SurfacePotentials::PrintResults() {
  if (!quadrature) throw std::logic_error("PrintResults: the solver has no quadrature member");
  const double t = quadrature->surfaceTime;
  if (femSolver) {
    AppendLine("simple_plot.dat", t, potentialLow, potentialHigh, potentialMean);
    return;
  }
  std::ostream& log = *kGCout;
  log << std::scientific << std::setprecision(4);
  const auto console = [&] {
    if (run.fluidModel || run.fieldCharging) return;
    std::ostream& out = *kConsole;
    const std::ios::fmtflags flags = out.flags();
    const std::streamsize precision = out.precision();
    out << std::defaultfloat << std::setprecision(6) << "Current time: " << t << '\n';
    out.flags(flags);
    out.precision(precision);
  };
  const int N = DielectricCount(), M = ElementCount();
  const int count = std::max(run.chassisCount, 1);
  const std::vector<double>& fields = normalFields.at(static_cast<std::size_t>(fieldLevel));
  double mean = 0.0;
  const bool wholeOfChassis = run.staticTables && !run.sharedMatrix && run.chassisCount > 1;
  // Element k of the mesh (a conductor at `ground`) into the statistics.
  const auto visit = [&](int k, double ground, Range& potential, Range& field) {
    const int r = meshToSolver.at(k);
    // A conductor row holds its own chassis's potential, which in the whole
    // surface of a per-chassis run is not this solver's chassis potential.
    const double v = r < N || (wholeOfChassis && static_cast<std::size_t>(r) < allPotentials.size())
                         ? allPotentials[static_cast<std::size_t>(r)]
                         : ground;
    potential.Add(v);
    mean += v / M;
    field.Add(fields[static_cast<std::size_t>(r)]);
  };
  const auto report = [&](const Range& potential, const Range& field) {
    log << '\n' << "Min and Max Potentials" << '\n' << potential.low << '\n' << potential.high << '\n';
    potentialLow = std::min(potentialLow, potential.low);
    potentialHigh = std::max(potentialHigh, potential.high);
    log << '\n' << "Min and Max Normal E-fields" << '\n' << field.low << '\n' << field.high << '\n';
  };
  if (!run.sharedMatrix) {
    potentialLow = potentialHigh = chassisPotential;
    Banner(log, chassisIndex + 1, count, t);
    console();
    log << '\n' << "Ground Potential: " << chassisPotential << '\n';
    Range potential, field;
    if (!wholeOfChassis) potential.Add(chassisPotential);
    for (int k = 0; k < M; ++k) visit(k, chassisPotential, potential, field);
    if (wholeOfChassis) potentialLow = potentialHigh = potential.low;
    report(potential, field);
    // A chassis solver of a per-chassis run sees its own elements only: the
    // controller writes the whole surface's line (PlotLineOfElements).
    if (chassisIndex == 0) {
      AppendLine(kOutStr, t, potential.low, potential.high, mean);
      if (!run.initialChassisOf) AppendLine("simple_plot.dat", t, potential.low, potential.high, mean);
    }
    return;
  }
  if (chassisPotentials.empty()) throw std::logic_error("PrintResults: no chassis potentials in shared mode");
  potentialLow = potentialHigh = chassisPotentials[0];
  Range potential;  // runs on over the chassis
  potential.Add(chassisPotentials[0]);
  for (int c = 0; c < count; ++c) {
    const double ground = chassisPotentials.at(static_cast<std::size_t>(c));
    Banner(log, c + 1, count, t);
    console();
    log << '\n' << "Ground Potential: " << ground << '\n';
    Range field;
    for (int k = 0; k < M; ++k)
      if (ChassisOfMesh(k) == c + 1) visit(k, ground, potential, field);
    report(potential, field);
    if (c == 0) AppendLine(kOutStr, t, potential.low, potential.high, mean);
  }
  AppendLine("simple_plot.dat", t, potentialLow, potentialHigh, mean);
}

std::string SurfacePotentials::NonFiniteResult() const {
  const std::vector<double>* fields =
      static_cast<std::size_t>(fieldLevel) < normalFields.size() ? &normalFields[static_cast<std::size_t>(fieldLevel)]
                                                                 : nullptr;
  const std::pair<const char*, const std::vector<double>*> quantities[] = {
      {"potential", &allPotentials},          {"normal field", fields},
      {"environment current", &envFlux},      {"plasma current", &plasmaFlux},
      {"bulk current", &bulkFlux},            {"photoemission current", &photoFlux},
      {"secondary electron current", &seyFlux}, {"proton-induced secondary current", &peyFlux},
      {"backscattered current", &backsFlux},  {"barrier current", &barrierFlux}};
  const double t = quadrature ? quadrature->surfaceTime : 0.0;
  for (const auto& [quantity, values] : quantities) {
    if (!values) continue;
    for (std::size_t r = 0; r < values->size(); ++r) {
      if (std::isfinite((*values)[r])) continue;
      const auto mesh = solverToMesh.find(static_cast<int>(r));
      std::ostringstream m;
      m << "Surface charging: the " << quantity << " of surface element "
        << (mesh == solverToMesh.end() ? static_cast<int>(r) : mesh->second) + 1 << " at time " << t
        << " s is not a finite number: an environment or material value is too large or too small for the "
           "surface model";
      return m.str();
    }
  }
  return "";
}

void SurfacePotentials::PlotLineOfElements() const {
  if (allPotentials.empty()) return;
  double low = allPotentials[0], high = low, mean = 0.0;
  for (const double v : allPotentials) {
    low = std::min(low, v);
    high = std::max(high, v);
    mean += v / static_cast<double>(allPotentials.size());
  }
  AppendLine("simple_plot.dat", quadrature ? quadrature->surfaceTime : 0.0, low, high, mean);
}

}  // namespace tarrow
