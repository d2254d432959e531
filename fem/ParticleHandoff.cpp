#include "fem/ParticleHandoff.h"

#include <algorithm>

#include "core/Globals.h"
#include "fem/IncidentFields.h"

namespace tarrow {

namespace {

void AddIncidentChange(FemAll& f, int rank) {
  const auto me = static_cast<std::size_t>(rank);
  const std::size_t n = f.eField[0].slots[me].size();
  HeldIncidentFields& held = f.heldIncident;
  for (std::size_t c = 0; c < 3; ++c) {
    std::vector<double>& e = f.eField[c].slots[me];
    std::vector<double>& b = f.bField[c].slots[me];
    const std::vector<double>& ie = f.forceTerms[kIncidentE + 2 * c];
    const std::vector<double>& ih = f.forceTerms[kIncidentH + 2 * c];
    if (held.e[c].size() != n) held.e[c].assign(n, 0.0);
    if (held.b[c].size() != n) held.b[c].assign(n, 0.0);
    const std::size_t m = std::min({n, ie.size(), ih.size(), b.size()});
    for (std::size_t k = 0; k < m; ++k) {
      e[k] += ie[k] - held.e[c][k];
      held.e[c][k] = ie[k];
      const double ib = kPerm * ih[k];
      b[k] += ib - held.b[c][k];
      held.b[c][k] = ib;
    }
  }
}

}  // namespace

void HandOffParticleFields(FemAll& f, const FemMatrix& part, int rank, bool incident, bool mappedB) {
  if (!incident && !mappedB) return;
  if (incident) AddIncidentChange(f, rank);
  for (std::size_t c = 0; c < 3; ++c) part.SendRecv(f.eField[c]);
  for (std::size_t c = 0; c < 3; ++c) part.SendRecv(f.bField[c]);
}

void ApplyRecoveredField(FemAll& f, const FemMatrix& part, int rank, bool splitField, bool moverSet) {
  const auto me = static_cast<std::size_t>(rank);
  for (std::size_t c = 0; c < 3; ++c) {
    const std::vector<double>& now = f.gradPotential[c].slots[me];
    const std::vector<double>& before = f.gradPotentialOld[c].slots[me];
    const std::size_t n = f.eField[c].slots[me].size();
    if (splitField) {
      std::copy_n(now.begin(), std::min(n, now.size()), f.eFieldOld[c].slots[me].begin());
      part.SendRecv(f.eField[c]);
      if (moverSet) {
        std::copy_n(now.begin(), std::min(n, now.size()), f.eFieldMoverOld[c].slots[me].begin());
        part.SendRecv(f.eFieldMoverOld[c]);
      }
      continue;
    }
    std::vector<double>& e = f.eField[c].slots[me];
    for (std::size_t k = 0; k < n; ++k) e[k] += now[k] - before[k];
    part.SendRecv(f.eField[c]);
    if (moverSet) {
      std::vector<double>& em = f.eFieldMover[c].slots[me];
      for (std::size_t k = 0; k < n; ++k) em[k] += now[k] - before[k];
      part.SendRecv(f.eFieldMover[c]);
    }
  }
}

}  // namespace tarrow
