// The root object's side of the surface hand-over and of the surface current
// sources: the surface model's tables and the gathered field arrays on the
// control rank, broadcasts and reductions over the group.
#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "fem/FemAll.h"
#include "fem/NodalGather.h"
#include "fem/SurfaceCoupling.h"
#include "fem/SurfaceCurrents.h"
#include "root/ReadNew.h"
#include "surface/MeshInitialize.h"
#include "surface/NumericalIntegrator.h"
#include "surface/SurfControl.h"

namespace tarrow {

namespace {

SurfacePotentials& SurfaceOf(ReadNew& rn) { return rn.surfControl.wholeSurface; }

GatheredFields Gathered(const FemAll& f) {
  return {f.eField[0].fullValues, f.eField[1].fullValues, f.eField[2].fullValues};
}

PROPERTY& MaterialOf(int element) {
  PROPERTY* m = MeshInitialize::kMaterialsEle.at(static_cast<std::size_t>(element));
  if (!m) throw std::logic_error("surface element " + std::to_string(element) + " has no material");
  return *m;
}

bool Conducts(int element) {
  const auto& m = MeshInitialize::kMaterialsEle;
  const auto k = static_cast<std::size_t>(element);
  return k < m.size() && m[k] && m[k]->conductor;
}

// Unit normal of a surface triangle (its nodes are 1-based in the surface mesh).
std::array<double, 3> ElementNormal(int element) {
  const std::vector<int>& t = MeshInitialize::kMeshElems.at(static_cast<std::size_t>(element));
  const auto& p = MeshInitialize::kMeshNodes;
  return TriangleNormal(p.at(static_cast<std::size_t>(t.at(0) - 1)), p.at(static_cast<std::size_t>(t.at(1) - 1)),
                        p.at(static_cast<std::size_t>(t.at(2) - 1)));
}

// The surface element's row of the mesh's boundary elements; null without one.
const std::vector<int>* BoundaryRowOf(const ReadNew& rn, const SurfacePotentials& s, int element, int& row) {
  const auto at = s.surfaceElementIndex.find(element);
  if (at == s.surfaceElementIndex.end() || at->second < 0 ||
      static_cast<std::size_t>(at->second) >= rn.boundaryElements.size())
    return nullptr;
  row = at->second;
  return &rn.boundaryElements[static_cast<std::size_t>(row)];
}

double ValueAt(const std::map<int, double>& values, int node) {
  const auto v = values.find(node);
  return v == values.end() ? 0.0 : v->second;
}

}  // namespace

double FemAll::NormEfieldCalc(int node, int element) {
  if (Root().fieldsOff) return 0.0;
  return NormalField(Gathered(*this), node, ElementNormal(element));
}

double FemAll::SurfNormEF(int element, double& meanPotential) {
  ReadNew& rn = Root();
  if (rn.fieldsOff) return 0.0;
  const SurfacePotentials& s = SurfaceOf(rn);
  const auto at = s.surfaceElementFieldNodes.find(element);
  if (at == s.surfaceElementFieldNodes.end() || at->second.empty()) return 0.0;
  std::vector<int> nodes = at->second;
  if (!Conducts(element) || !s.keepConductorNodes)
    for (int& k : nodes) k = Substituted(rn.surfaceTopNode, k);
  return SurfaceNormalField(Gathered(*this), potential.fullValues, nodes, ElementNormal(element), meanPotential);
}

double FemAll::UpdateSurfaceFields() {
  ReadNew& rn = Root();
  SurfacePotentials& s = SurfaceOf(rn);
  if (!rn.femSolver) {
    if (s.normalFields.empty() || s.normalFields[0].empty()) {
      s.allFieldsNegative = 1;
      return 0.0;
    }
    const auto now = static_cast<std::size_t>(s.fieldLevel), before = static_cast<std::size_t>(s.fieldLevelOld);
    if (now >= s.normalFields.size() || before >= s.normalFields.size())
      throw std::logic_error("surface normal fields: level " + std::to_string(std::max(now, before)) + " of " +
                             std::to_string(s.normalFields.size()));
    s.normalFields[before] = s.normalFields[now];
    const std::size_t n = s.normalFields[0].size();
    if (s.elementMeanPotential.size() < n) s.elementMeanPotential.resize(n, 0.0);
    std::vector<double>& level = s.normalFields[now];
    level.resize(std::max(level.size(), n), 0.0);
    s.allFieldsNegative = 1;
    double v = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      double m = 0.0;
      v = SurfNormEF(static_cast<int>(j), m);
      level[j] = v;
      s.elementMeanPotential[j] = m;
      if (v >= 0) s.allFieldsNegative = 0;
    }
    return v;
  }
  // The surface carried by the field solver: statistics of its node potentials.
  s.potentialLow = 1e12;
  s.potentialHigh = -1e12;
  s.potentialMean = 0.0;
  double sum = 0.0;
  std::size_t count = 0;
  // The dielectric rows take the mean of their nodes: the surface solves
  // nothing in this mode, and its results would show them uncharged.
  const std::size_t dielectrics = s.potentials.empty() ? 0 : s.potentials.size() - 1;
  for (const auto& [j, unused] : s.surfaceElementIndex) {
    int r = -1;
    const std::vector<int>* row = BoundaryRowOf(rn, s, j, r);
    if (!row) continue;
    const bool conductor = Conducts(j);
    double own = 0.0;
    for (std::size_t i = 0; i + 1 < row->size(); ++i) {
      const int h = conductor ? (*row)[i] : Substituted(rn.surfaceTopNode, (*row)[i]);
      const double p = potential.fullValues.at(static_cast<std::size_t>(h));
      s.potentialLow = std::min(s.potentialLow, p);
      s.potentialHigh = std::max(s.potentialHigh, p);
      sum += p;
      own += p;
      ++count;
    }
    const auto k = static_cast<std::size_t>(j);
    if (!conductor && k < dielectrics && row->size() > 1) s.potentials[k] = own / static_cast<double>(row->size() - 1);
  }
  // A mean over no node is 0.
  s.potentialMean = count ? sum / static_cast<double>(count) : 0.0;
  return s.potentialMean;
}

void FemAll::CheckSurfStability() {
  ReadNew& rn = Root();
  const SurfacePotentials& s = SurfaceOf(rn);
  const std::size_t n = s.normalFields.empty() ? 0 : s.normalFields[0].size();
  std::vector<std::vector<int>> nodes;
  for (std::size_t j = 0; j < n; ++j) {
    if (Conducts(static_cast<int>(j))) continue;
    const auto at = s.surfaceElementFieldNodes.find(static_cast<int>(j));
    if (at == s.surfaceElementFieldNodes.end()) continue;
    nodes.push_back(at->second);
    for (int& k : nodes.back()) k = Substituted(rn.surfaceTopNode, k);
  }
  // Without a previous gathered potential there is no step to limit.
  if (potentialOld.fullValues.size() != potential.fullValues.size()) potentialOld.fullValues = potential.fullValues;
  tarrow::CheckSurfStability(potential.fullValues, potentialOld.fullValues, nodes, dt);
}

void FemAll::CleanSurfaceFinal() {
  ReadNew& rn = Root();
  for (auto& e : eField) rn.SendRecv(e);
  // The mapped background B is part of bField from the set-up on: added
  // here again it would count once more with every solve.
  FlushtoMain();
  const std::size_t N = rn.meshNodeCoords.size();
  // Entry 1 (the previous step's terms) while ElmerPost output is on.
  const std::size_t term = kElmerOut ? 1 : 0;
  if (rn.picBarometric) GatherToControl(rn, barometricTerms[term], N, gatherBuffer_);
  if (rn.picNonlinear) GatherToControl(rn, nonlinearTerms[term], N, gatherBuffer_);
  if (!(rn.femSolver && rn.surfaceChargingOn)) return;

  SurfacePotentials& s = SurfaceOf(rn);
  if (kMyRank == kMPIControl) rn.groundPotential = GroundPotential(potential.fullValues, rn.volumeElements, rn.groundBoundary);
  rn.ZeroDoubleToRank(rn.groundPotential);
  int negative = s.allFieldsNegative;
  if (kMyRank == kMPIControl) {
    CheckSurfStability();
    std::vector<SurfaceElementRef> elements;
    for (const auto& [j, unused] : s.surfaceElementIndex) {
      int r = -1;
      if (BoundaryRowOf(rn, s, j, r)) elements.push_back({r, Conducts(j), ElementNormal(j)});
    }
    negative = StoreSurfaceValues(Gathered(*this), elements, rn.boundaryElements, rn.surfaceTopNode, surfaceValues,
                                  s.allFieldsNegative);
  }
  // The control rank holds the surface model; its verdict holds everywhere.
  s.allFieldsNegative = AgreeAllFieldsNegative(negative, rn);
}

void FemAll::BuildForceSurfaceFEM() {
  ReadNew& rn = Root();
  if (rn.femSolver) {
    surfaceCurrentSource.assign(elementCount, 0.0);
    surfaceCurrentSlope.assign(elementCount, 0.0);
    if (kMyRank == kMPIControl) {
      if (!forceFirstPass)
        BuildSurfCurrents();
      else
        potentialOld.fullValues.assign(rn.meshNodeCoords.size(), 0.0);
    }
    rn.CastVector(surfaceCurrentSource, kMPIControl);
    rn.CastVector(surfaceCurrentSlope, kMPIControl);
  }
  // plasma terms of the nonlinear and barometric records
  if (rn.picBarometric) BuildBarometric();
  if (rn.picNonlinear) BuildPICNonLinear();
}

void FemAll::BuildSurfCurrents() {
  ReadNew& rn = Root();
  SurfacePotentials& s = SurfaceOf(rn);
  if (forceFirstPass || !rn.femSolver || s.normalFields.empty()) return;
  if (rn.elementVolumes.size() < surfaceCurrentSource.size())
    throw std::logic_error("surface currents: " + std::to_string(rn.elementVolumes.size()) + " element volumes for " +
                           std::to_string(surfaceCurrentSource.size()) + " elements");
  const double surfaceTime = rn.numericalIntegrator.surfaceTime;
  // The element's current density at potential w, with its triboelectric,
  // transport and plume parts; its slope by the potential has the
  // environment part only. Under the particle model the element's hits of
  // the last particle step (with the yields they raise) take the place of
  // the environment, or join it in the hybrid form, as in the surface
  // model's own step: the layers then take each hit's charge over the step.
  const bool hits = s.picCurrentsOnly || s.picCurrentsAdded;
  const auto current = [&](int j, double w) {
    PROPERTY& m = MaterialOf(j);
    LPROPERTY& e = MeshInitialize::kLMaterialsEle.at(static_cast<std::size_t>(j));
    double I = s.picCurrentsOnly ? 0.0 : s.EnvTerm(w, m, e);
    if (hits) I += s.PicCurrent(w, m, e, j);
    if (m.triboValue != 0.0 || m.hasTriboTable) I += m.TriboFunc(surfaceTime);
    if (e.transportCurrent != 0.0) I += e.transportCurrent;
    if (e.plumeCurrent != 0.0) I += e.plumeCurrent;
    return I;
  };
  // The hits are this step's charge, whatever the potential: without the
  // environment they carry no slope.
  const auto slope = [&](int j, double w) {
    if (s.picCurrentsOnly) return 0.0;
    PROPERTY& m = MaterialOf(j);
    LPROPERTY& e = MeshInitialize::kLMaterialsEle.at(static_cast<std::size_t>(j));
    return CurrentSlope([&](double p) { return s.EnvTerm(p, m, e); }, w);
  };

  // Conductor elements all sit at the ground potential; their current
  // enters the ground body spread over its volume. The body takes the
  // current of each element over that element's own area: a sum of current
  // densities over the whole surface area would count every element's
  // current as many times as there are elements.
  double sum = 0.0, sumSlope = 0.0;
  for (const auto& [j, unused] : s.surfaceElementIndex) {
    int r = -1;
    const std::vector<int>* row = BoundaryRowOf(rn, s, j, r);
    if (!row || !Conducts(j)) continue;
    const double area = MeshInitialize::kLMaterialsEle.at(static_cast<std::size_t>(j)).area;
    for (std::size_t i = 0; i + 1 < row->size(); ++i) {
      s.curField = ValueAt(surfaceValues, (*row)[i]);
      s.curLength = s.lengthScale.at(static_cast<std::size_t>(j));
      sum += area * current(j, rn.groundPotential) / 3.0;
      sumSlope += area * slope(j, rn.groundPotential) / 3.0;
    }
  }
  surfaceSlopeWeights = {1.0, 0.0};
  // Without a ground volume there is nothing to spread the current over.
  const double perVolume = rn.groundVolume > 0 ? 1.0 / rn.groundVolume : 0.0;
  for (std::size_t e = 0; e < rn.volumeElements.size() && e < surfaceCurrentSource.size(); ++e)
    if (!rn.volumeElements[e].empty() && rn.volumeElements[e].back() == rn.groundBoundary) {
      surfaceCurrentSource[e] = perVolume * sum;
      surfaceCurrentSlope[e] = surfaceSlopeWeights[0] * perVolume * sumSlope;
    }

  // Every other element at its own node potentials, into the volume
  // elements under it.
  const std::vector<double>& light = rn.numericalIntegrator.illumIntensity;
  const int step = rn.numericalIntegrator.illumIndex;
  const double illumination = step >= 0 && static_cast<std::size_t>(step) < light.size() ? light[static_cast<std::size_t>(step)] : 0.0;
  const std::size_t visited = s.potentials.empty() ? 0 : s.potentials.size() - 1;
  // The field takes a source density over the volume its basis integrates,
  // so a layer element gets the current over that volume: by the split into
  // tetrahedra of rn.elementVolumes a warped wedge would take more or less
  // charge than the current brings (1e-4 of it on the wedges at a cube's
  // edges). Only the entries under the faces are read.
  std::vector<double> layerVolumes(surfaceCurrentSource.size(), 0.0);
  for (std::size_t k = 0; k < visited; ++k) {
    const int j = static_cast<int>(k);
    int r = -1;
    const std::vector<int>* row = BoundaryRowOf(rn, s, j, r);
    if (!row) continue;
    double s3 = 0.0, s4 = 0.0;
    for (std::size_t i = 0; i + 1 < row->size(); ++i) {
      s.curLength = s.lengthScale.at(k);
      const int g = Substituted(rn.surfaceTopNode, (*row)[i]);
      s.curField = ValueAt(surfaceValues, g);
      const double phi = potential.fullValues.at(static_cast<std::size_t>(g));
      const double F = current(j, phi), D = slope(j, phi);
      double R = 0.0;
      // The hits do not follow the normal field: no field slope with them.
      if (!hits && s.fieldDuravaLimit && (illumination >= 1e-6 || s.allFieldsNegative != 1)) {
        // The current's slope by the normal field, over a bracket of twice its size.
        const double S = s.curField, W = std::max(2.0 * std::fabs(S), 2.0);
        PROPERTY& m = MaterialOf(j);
        LPROPERTY& e = MeshInitialize::kLMaterialsEle.at(k);
        s.curField = S - W;
        const double X = s.EnvTerm(phi, m, e);
        s.curField = S + W;
        const double Y = s.EnvTerm(phi, m, e);
        s.curField = S;
        R = (Y - X) * s.enVector.at(k) / (2.0 * W) / 3.0;
      }
      s3 += F / 3.0;
      s4 += D / 3.0 + R;
    }
    const auto under = rn.layerElementsOfFace.find(r);
    if (under == rn.layerElementsOfFace.end()) continue;
    for (const int v : under->second)
      layerVolumes.at(static_cast<std::size_t>(v)) =
          BasisVolume(rn.meshNodeCoords, rn.volumeElements.at(static_cast<std::size_t>(v)));
    DistributeSurfaceCurrent(under->second, MeshInitialize::kLMaterialsEle.at(k).area, s3, s4,
                             surfaceSlopeWeights[0], layerVolumes, surfaceCurrentSource, surfaceCurrentSlope);
  }
}

}  // namespace tarrow
