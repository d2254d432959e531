#include "plasma/PICMotionBinding.h"

#include <array>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "core/Globals.h"
#include "mesh/MeshMotion.h"
#include "plasma/ElementLocate.h"
#include "plasma/ElementMoments.h"
#include "plasma/ElementWalk.h"
#include "plasma/Migration.h"
#include "plasma/PIC.h"
#include "plasma/PICBinding.h"
#include "plasma/PICSurfaceBinding.h"
#include "root/ReadNew.h"

namespace tarrow {

namespace {

std::array<double, 3> Centre(const PicDomain& d, int e) {
  const std::vector<int>& row = d.mesh.volumeElements[static_cast<std::size_t>(e)];  // body index last
  std::array<double, 3> c{};
  const std::size_t n = row.size() - 1;
  for (std::size_t p = 0; p < n; ++p)
    for (std::size_t q = 0; q < 3; ++q) c[q] += d.mesh.meshNodeCoords[static_cast<std::size_t>(row[p])][q];
  for (double& x : c) x /= static_cast<double>(n);
  return c;
}

// The centre lies inside a convex element whatever the motion did to it, so
// the walk from there finds the element now holding the particle. Returns
// whether the particle had to stay at the centre.
bool Retrack(const PicDomain& d, ParticleStore& s, std::size_t j) {
  const std::array<double, 3> c = Centre(d, s.element[j]);
  const double to[3] = {s.x[j], s.y[j], s.z[j]};
  const int k = ElemTracking(d, c.data(), to, s.element[j]);
  if (k >= 0) s.element[j] = k;
  else s.x[j] = c[0], s.y[j] = c[1], s.z[j] = c[2];
  s.oldX[j] = s.x[j], s.oldY[j] = s.y[j], s.oldZ[j] = s.z[j];
  return k < 0;
}

bool Live(const ParticleStore& s, std::size_t j) { return s.alive[j] && s.element[j] >= 0; }

// Per volume element: whether one of its nodes moved.
std::vector<char> Deformed(const ReadNew& rn) {
  std::vector<char> moved(rn.meshNodeCoords.size(), 0), deformed(rn.volumeElements.size(), 0);
  for (int n : rn.meshMotionNodes)
    if (n >= 0 && static_cast<std::size_t>(n) < moved.size()) moved[static_cast<std::size_t>(n)] = 1;
  for (std::size_t e = 0; e < deformed.size(); ++e) {
    const std::vector<int>& row = rn.volumeElements[e];
    for (std::size_t p = 0; p + 1 < row.size(); ++p) deformed[e] = deformed[e] || moved[static_cast<std::size_t>(row[p])];
  }
  return deformed;
}

void AfterMotion(ReadNew& rn, long placedByTrack) {
  PIC& pic = rn.pic;
  const PicDomain& d = *pic.domain;
  ParticleStore& s = pic.store;
  const std::vector<char> deformed = Deformed(rn);
  std::vector<char> moving;
  for (int b : rn.meshMotionBoundaries)
    if (b >= 0) {
      if (static_cast<std::size_t>(b) >= moving.size()) moving.resize(static_cast<std::size_t>(b) + 1, 0);
      moving[static_cast<std::size_t>(b)] = 1;
    }
  const auto moves = [&](int e) {
    const int b = d.BodyOf(e);
    return b >= 0 && static_cast<std::size_t>(b) < moving.size() && moving[static_cast<std::size_t>(b)];
  };
  // The motion walked its own bodies' particles; the neighbours' elements
  // deformed under theirs.
  long placed = placedByTrack;
  for (std::size_t j = static_cast<std::size_t>(s.firstIndex); j < static_cast<std::size_t>(s.particleCount); ++j)
    if (Live(s, j) && deformed[static_cast<std::size_t>(s.element[j])] && !moves(s.element[j]))
      placed += Retrack(d, s, j) ? 1 : 0;
  const double mine = static_cast<double>(placed);
  double all = 0.0;
  WMPI_Allreduce(&mine, &all, 1, WMPI_DOUBLE, WMPI_SUM, rn.comm);
  if (all > 0 && kMyRank == kMPIControl)
    *kGCout << "Mesh motion: " << static_cast<long long>(all) << " particles outside the moved domain stay at their element's centre\n";
  const std::size_t ns = pic.model.species.size();
  MigrateParticles(d, s, static_cast<int>(ns), rn.comm);
  for (std::size_t j = static_cast<std::size_t>(s.firstIndex); j < static_cast<std::size_t>(s.particleCount); ++j)
    if (Live(s, j)) LocateParticle(d, s, j);
  pic.moments.Shape(ns, d.ownedElements.size());
  ElementUpdate(d, s, pic.model.maxwellMean, true, pic.moments, MomentTables::kReplace);
}

}  // namespace

void PicMotionSteps(ReadNew& rn, MotionSteps& steps) {
  PIC& pic = rn.pic;
  ParticleStore& s = pic.store;
  MotionParticles& p = steps.particles;
  p.element = &s.element, p.x = &s.x, p.y = &s.y, p.z = &s.z;
  p.first = static_cast<std::size_t>(s.firstIndex);
  p.count = pic.domain ? static_cast<std::size_t>(s.particleCount) : 0;
  const std::function<void()> faces = steps.fillFaces, divide = steps.divide;
  steps.fillFaces = [&rn, faces] {
    if (faces) faces();
    if (rn.pic.domain) PicBuildDomain(rn);
  };
  steps.divide = [&rn, divide] {
    if (divide) divide();
    if (rn.pic.domain) PicDepositView(rn);
  };
  auto placed = std::make_shared<long>(0);
  p.track = [&rn, placed](unsigned j) {
    if (rn.pic.domain && Live(rn.pic.store, j)) *placed += Retrack(*rn.pic.domain, rn.pic.store, j) ? 1 : 0;
  };
  p.repartition = [&rn, placed] {
    if (rn.pic.domain) AfterMotion(rn, *placed);
  };
}

}  // namespace tarrow
