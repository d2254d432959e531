// Element geometry (area, unit normal, centroid), the capacitance of each
// element's dielectric layer to the chassis, and the vehicle capacitance: an
// isolated sphere of the vehicle's total area, shared out by element area.
#include <cmath>
#include <fstream>
#include <iomanip>
#include <ios>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/Globals.h"
#include "surface/SurfacePotentials.h"

namespace tarrow {

namespace {

// Replaces the whole file on each call and returns an empty string on success. The stream is
// closed before it is tested because buffered text may reach the disk only then, and a failed
// flush would otherwise go unseen.
std::string WriteDiagnostics(const std::string& text) {
  std::ofstream file("diagnostic_information.dat", std::ios::trunc);
  file << text;
  file.close();
  return file ? "" : "diagnostic_information.dat: could not be written in the working directory";
}

}  // namespace

// Heron's formula on the three side lengths: sides 3, 4 and 5 give s = 6 and a radicand of 6 * 3 *
// 2 * 1 = 36, so an area of 6.
double SurfaceUtilities::TriangularArea(const std::vector<double>& p1, const std::vector<double>& p2,
                                        const std::vector<double>& p3) {
  const double a = ::VecDist(p1, p2), b = ::VecDist(p1, p3), c = ::VecDist(p3, p2);
  const double s = (a + b + c) * 0.5;
  // A sliver's radicand can round below zero: its area is 0.
  const double radicand = s * (s - a) * (s - b) * (s - c);
  return radicand < 0.0 ? 0.0 : std::sqrt(radicand);
}

// Works in two passes, since each element's share needs R and R needs the sum of all areas.
// Unbound tables or a null material throw, while a failed write of the diagnostics comes back as
// text.
std::string SurfacePotentials::DetermineCapacitance(bool sharedMatrix, int chassisCount,
                                                    const std::unordered_map<int, int>& chassisOf, bool writer) {
  if (!materialsRef || !nodesRef || !elementsRef || !recordsRef)
    throw std::logic_error("DetermineCapacitance: the solver's tables are not bound");
  const std::size_t M = materialsRef->size();
  if (recordsRef->size() < M) recordsRef->resize(M);
  std::vector<LPROPERTY>& records = *recordsRef;
  double A = 0.0;
  for (std::size_t e = 0; e < M; ++e) {
    const std::vector<int>& t = elementsRef->at(e);
    // The element table counts nodes from 1. A node number of 0 turns into a huge index, which
    // at() rejects.
    const DenseMatrix v = {nodesRef->at(static_cast<std::size_t>(t.at(0) - 1)),
                           nodesRef->at(static_cast<std::size_t>(t.at(1) - 1)),
                           nodesRef->at(static_cast<std::size_t>(t.at(2) - 1))};
    LPROPERTY& r = records[e];
    r.area = TriangularArea(v[0], v[1], v[2]);
    r.extraValues1 = Norm(v);
    r.extraValues2 = MidT(v);
    r.transportCurrent = 0.0;
    r.plumeCurrent = 0.0;
    A += r.area;
  }
  const double R = std::sqrt(A / (4.0 * std::numbers::pi));
  minRadius = R / 100.0;
  totalArea = A;
  defaultRadius = R;

  std::ostringstream file;
  file << "Element # Capacitance\n";
  // One element's line and material values; its vehicle capacitance share.
  const auto element = [&](std::size_t e) {
    PROPERTY* m = materialsRef->at(e);
    if (!m) throw std::logic_error("DetermineCapacitance: element " + std::to_string(e + 1) + " has no material");
    const double area = records[e].area;
    // As A = 4 pi R^2, the shares of all elements add up to A / R * kVacPerm = 4 pi R * kVacPerm,
    // the value for the whole sphere.
    const double share = area / R * kVacPerm;
    file << "Element " << e + 1 << ' '
           << (m->conductor ? 0.0 : kVacPerm * m->dielectricConstant * area / m->thickness) << '\n';
    // densityForm leaves the area out of the stored value, while the line in the file includes it
    // either way.
    m->layerCapacitance = m->conductor ? 0.0 : kVacPerm * m->dielectricConstant * (densityForm ? 1.0 : area) / m->thickness;
    m->spaceCapacitance = share;
    return share;
  };
  std::ostream& log = *kGCout;
  // The log keeps the summary's number format afterwards.
  const auto summary = [&](int chassis, double sum) {
    log << "Vehicle Capacitance associated with Chassis " << chassis << ": " << std::scientific << std::setprecision(4)
        << sum << '\n';
  };
  if (!sharedMatrix) {
    chassisIndex = 0;
    double sum = 0.0;
    for (std::size_t e = 0; e < M; ++e) sum += element(e);
    vehicleCapacitance = sum;
    summary(chassisIndex + 1, sum);
  } else {
    // The clamp keeps a negative count from turning into a huge unsigned size; the loop below then
    // does nothing.
    if (chassisCapacitance.size() < static_cast<std::size_t>(std::max(chassisCount, 0)))
      chassisCapacitance.resize(static_cast<std::size_t>(chassisCount), 0.0);
    for (int c = 1; c <= chassisCount; ++c) {
      double sum = 0.0;
      for (std::size_t e = 0; e < M; ++e) {
        // The map takes element indices from 0 and gives chassis numbers from 1. An element that
        // it lacks is left out of the file and of the sums.
        const auto at = chassisOf.find(static_cast<int>(e));
        if (at != chassisOf.end() && at->second == c) sum += element(e);
      }
      chassisCapacitance[static_cast<std::size_t>(c - 1)] = sum;
      summary(c, sum);
    }
  }
  diagnosticText = file.str();
  std::string problem;
  if (writer) problem = WriteDiagnostics(diagnosticText);
  log << "leaving capacitance\n";
  return problem;
}

// Empties or creates each result file and stops at the first that fails, returning its name. The
// diagnostics follow from the text that DetermineCapacitance kept, so that call has to come first.
std::string SurfacePotentials::StartResultFiles() const {
  for (const std::string& name : ResultFileNames())
    if (!std::ofstream(name, std::ios::trunc)) return name + ": cannot be created in the working directory";
  return WriteDiagnostics(diagnosticText);
}

}  // namespace tarrow
