// The wake-reduced density of every plasma species at the mesh nodes: a root
// object method that reads the surface model's environments, so it sits
// above every subsystem.
#include <algorithm>
#include <cmath>
#include <ios>
#include <iomanip>
#include <ostream>
#include <vector>

#include "core/Globals.h"
#include "platform/mpi_wrapper/wmpi.h"
#include "root/ReadNew.h"
#include "surface/SurfControl.h"

void ReadNew::NodalWakeReduce() {
  if (!picNonlinear && !picBarometric) return;
  std::ostream& log = *kGCout;
  log << '\n'
      << "*************************************\n"
      << "Evaluating Wake Reduced Density...\n"
      << "*************************************\n\n";

  // Every field-solver rank has the node partition, or none has.
  if (layouts.size() <= static_cast<std::size_t>(nodeLayout) ||
      rankNodes.size() <= static_cast<std::size_t>(kMyRank)) {
    log << "Wake Reduced Density not evaluated: the mesh partition is not built\n";
    return;
  }
  auto& solver = surfControl.wholeSurface;
  const auto& layout = layouts[static_cast<std::size_t>(nodeLayout)];
  wakeDensities.resize(solver.environments.size());
  for (auto& v : wakeDensities) v.resize(layout);
  WMPI_Barrier(kFEMComm);

  const auto& nodes = rankNodes[static_cast<std::size_t>(kMyRank)];
  const std::size_t m = nodes.size();
  const std::size_t every = m > 50 ? (m / 2) / 25 : 0;
  const std::ios_base::fmtflags flags = log.flags();
  const std::streamsize precision = log.precision();
  for (std::size_t j = 0; j < wakeDensities.size(); ++j) {
    auto& own = wakeDensities[j].slots[static_cast<std::size_t>(kMyRank)];
    for (std::size_t k = 0; k < m; ++k) {
      if (every > 0 && k % every == 0)
        log << "Wake Reduced Density Approximate: " << std::fixed << std::setprecision(0)
            << 100.0 * static_cast<double>(k) / static_cast<double>(m) << "%\n";
      const auto& p = meshNodeCoords[static_cast<std::size_t>(nodes[k])];
      own[k] = std::max(wakeDensity(*this, {p[0], p[1], p[2]}, static_cast<int>(j)), 0.001);
    }
  }
  log.flags(flags);
  log.precision(precision);

  // Each node has one owner, so summing the ranks' scattered arrays assembles
  // the whole field on the control rank.
  const std::size_t n = meshNodeCoords.size();
  std::vector<double> full(n);
  for (auto& v : wakeDensities) {
    std::fill(full.begin(), full.end(), 0.0);
    const auto& own = v.slots[static_cast<std::size_t>(kMyRank)];
    for (const auto& [global, position] : layout.ownedPos) full[global] = own[position];
    if (kMyRank == kMPIControl) v.fullValues.assign(n, 0.0);
    WMPI_Reduce(full.data(), kMyRank == kMPIControl ? v.fullValues.data() : nullptr,
                static_cast<int>(n), WMPI_DOUBLE, WMPI_SUM, kMPIControl, kFEMComm);
  }
  WMPI_Barrier(kFEMComm);
}
