// Illumination factors of the surface elements for the period in force: how
// squarely each element faces the sun (s . n, negative when it does), or the
// dark marker 1e-6 for one that faces away, lies in a sunless period or is
// shadowed by another element on the ray from its centroid towards the sun.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "platform/mpi_wrapper/wmpi.h"
#include "surface/NumericalIntegrator.h"

namespace tarrow {

namespace {

constexpr double kDark = 1e-6;

using Point3 = RayTriangles::Point3;

// What the factor of one element needs.
struct IlluminationView {
  const std::vector<std::vector<double>>& nodes;
  const std::vector<std::vector<int>>& elements;
  const std::vector<LPROPERTY>& records;  // unit normals (extraValues1)
  const RayTriangles& triangles;
  Point3 sun;  // the direction the light travels in
  double intensity;
  bool shading;
};

const std::vector<double>& Vertex(const IlluminationView& v, std::size_t element, int corner) {
  return v.nodes.at(static_cast<std::size_t>(v.elements.at(element).at(static_cast<std::size_t>(corner)) - 1));
}

double Factor(const IlluminationView& v, std::size_t j) {
  const std::vector<double>& n = v.records.at(j).extraValues1;
  if (n.size() < 3) throw std::logic_error("illumination: element " + std::to_string(j) + " has no normal");
  const double f = v.sun[0] * n[0] + v.sun[1] * n[1] + v.sun[2] * n[2];
  if (f > 0.0 || v.intensity < 1e-6) return kDark;
  if (f < 1e-6 && v.shading) {
    const std::vector<double> c = MidT({Vertex(v, j, 0), Vertex(v, j, 1), Vertex(v, j, 2)});
    const Point3 C = {c[0], c[1], c[2]};
    const Point3 far = {C[0] + -10000.0 * v.sun[0], C[1] + -10000.0 * v.sun[1], C[2] + -10000.0 * v.sun[2]};
    if (v.triangles.AnyHit(C, far, j)) return kDark;
  }
  return f;
}

}  // namespace

void SurfacePotentials::DetermineIllum() {
  WMPI_Barrier(comm);
  if (!materialsRef || !nodesRef || !elementsRef || !recordsRef || !quadrature)
    throw std::logic_error("DetermineIllum: the solver's tables are not bound");
  const std::size_t M = materialsRef->size();
  if (M == 0) return;
  if (elementTriangles.size() != M) elementTriangles.Build(ElementTriangleList(*nodesRef, *elementsRef, M));
  const NumericalIntegrator& q = *quadrature;
  const auto i = static_cast<std::size_t>(q.illumIndex);
  const Point3 sun = i < q.sunX.size() && i < q.sunY.size() && i < q.sunZ.size()
                         ? Point3{q.sunX[i], q.sunY[i], q.sunZ[i]}
                         : Point3{0.0, 1.0, 0.0};
  const IlluminationView view{*nodesRef, *elementsRef, *recordsRef, elementTriangles, sun, q.PresentIntensity(),
                              kShading};
  std::vector<LPROPERTY>& records = *recordsRef;
  const int me = Rank();
  std::vector<double> mine;
  for (std::size_t j = 0; j < M; ++j) {
    if (OwnerOf(static_cast<int>(j)) != me) {
      records[j].illumination = kDark;  // until the owner's factor arrives
      continue;
    }
    records[j].illumination = Factor(view, j);
    mine.push_back(records[j].illumination);
  }
  if (rankCount <= 1) return;
  // One gather of every owner's factors, in element order within each owner,
  // padded to the largest share.
  int ranks = 1;
  WMPI_Comm_size(comm, &ranks);
  std::vector<int> share(static_cast<std::size_t>(ranks), 0);
  for (std::size_t j = 0; j < M; ++j) {
    const int owner = OwnerOf(static_cast<int>(j));
    if (owner < 0 || owner >= ranks)
      throw std::logic_error("DetermineIllum: element " + std::to_string(j) + " has owner " + std::to_string(owner) +
                             " outside the group");
    ++share[static_cast<std::size_t>(owner)];
  }
  const int width = *std::max_element(share.begin(), share.end());
  mine.resize(static_cast<std::size_t>(width), 0.0);
  std::vector<double> all(static_cast<std::size_t>(width) * static_cast<std::size_t>(ranks));
  WMPI_Allgather(mine.data(), width, WMPI_DOUBLE, all.data(), width, WMPI_DOUBLE, comm);
  std::fill(share.begin(), share.end(), 0);
  for (std::size_t j = 0; j < M; ++j) {
    const auto owner = static_cast<std::size_t>(OwnerOf(static_cast<int>(j)));
    records[j].illumination = all[owner * static_cast<std::size_t>(width) + static_cast<std::size_t>(share[owner]++)];
  }
}

void SurfacePotentials::UpdateIllum() {
  if (!elementsRef || !recordsRef) throw std::logic_error("UpdateIllum: the solver's tables are not bound");
  const std::size_t M = elementsRef->size(), N = static_cast<std::size_t>(std::max(itemCountA, 0));
  const std::vector<LPROPERTY>& records = *recordsRef;
  if (dielectricRecords.size() < std::min(M, N) || conductorRecords.size() < (M > N ? M - N : 0))
    throw std::logic_error("UpdateIllum: " + std::to_string(dielectricRecords.size()) + " dielectric and " +
                           std::to_string(conductorRecords.size()) + " conductor records for " + std::to_string(M) +
                           " elements, " + std::to_string(N) + " of them dielectric");
  for (std::size_t j = 0; j < std::min(M, N); ++j) dielectricRecords[j].illumination = records.at(j).illumination;
  for (std::size_t j = N; j < M; ++j) conductorRecords[j - N].illumination = records.at(j).illumination;
}

}  // namespace tarrow
