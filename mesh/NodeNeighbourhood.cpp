// Per-owned-node tables of the mesh set-up: the elements and nodes around
// each owned node, spacings, patch volumes, smoothing weights, and the body
// look-ups of the discharge model, the fluid model and the wave source.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "core/FieldSettings.h"
#include "mesh/MeshSetUp.h"
#include "root/ReadNew.h"

namespace tarrow::mesh {

namespace {

constexpr double kNoSpacing = 1e20;

double Distance(const ReadNew& rn, int a, int b) {
  const auto& p = rn.meshNodeCoords[static_cast<std::size_t>(a)];
  const auto& q = rn.meshNodeCoords[static_cast<std::size_t>(b)];
  const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

std::size_t OwnedRows(const ReadNew& rn, const SetUpContext& ctx) {
  return ctx.member && ctx.me < ctx.parts ? rn.rankNodes[static_cast<std::size_t>(ctx.me)].size() : 0;
}

const std::vector<int>& OwnedNodes(const ReadNew& rn, const SetUpContext& ctx) {
  static const std::vector<int> kNone;
  return OwnedRows(rn, ctx) ? rn.rankNodes[static_cast<std::size_t>(ctx.me)] : kNone;
}

}  // namespace

void OwnedNodeWalk(ReadNew& rn, SetUpContext& ctx) {
  const std::size_t O = OwnedRows(rn, ctx);
  const auto N = rn.meshNodeCoords.size();
  // Occurrence pairs by counting sort over the elements in order.
  ctx.pairStart.assign(O + 1, 0);
  for (const auto& row : rn.volumeElements)
    for (std::size_t j = 0; j + 1 < row.size(); ++j) {
      const int i = ctx.rowOf[static_cast<std::size_t>(row[j])];
      if (i >= 0) ++ctx.pairStart[static_cast<std::size_t>(i) + 1];
    }
  for (std::size_t i = 0; i < O; ++i) ctx.pairStart[i + 1] += ctx.pairStart[i];
  ctx.pairElement.assign(ctx.pairStart[O], 0);
  ctx.pairPosition.assign(ctx.pairStart[O], 0);
  {
    std::vector<std::size_t> fill(ctx.pairStart.begin(), ctx.pairStart.end() - 1);
    for (std::size_t e = 0; e < rn.volumeElements.size(); ++e) {
      const auto& row = rn.volumeElements[e];
      for (std::size_t j = 0; j + 1 < row.size(); ++j) {
        const int i = ctx.rowOf[static_cast<std::size_t>(row[j])];
        if (i < 0) continue;
        const std::size_t k = fill[static_cast<std::size_t>(i)]++;
        ctx.pairElement[k] = static_cast<int>(e);
        ctx.pairPosition[k] = static_cast<int>(j);
      }
    }
  }
  // An element met twice by one node is listed once, at its first position.
  rn.nodeElements.assign(O, {});
  rn.ownedNodeElementPositions.assign(O, {});
  for (std::size_t i = 0; i < O; ++i) {
    auto& elements = rn.nodeElements[i];
    auto& positions = rn.ownedNodeElementPositions[i];
    for (std::size_t k = ctx.pairStart[i]; k < ctx.pairStart[i + 1]; ++k) {
      if (!elements.empty() && elements.back() == ctx.pairElement[k]) continue;
      elements.push_back(ctx.pairElement[k]);
      positions.push_back(ctx.pairPosition[k]);
    }
  }

  rn.nodeMinSpacing.assign(O, kNoSpacing);
  rn.nodeNeighbours.assign(O, {});
  ctx.meanSpacing.assign(O, 0.0);
  const std::vector<int>& own = OwnedNodes(rn, ctx);
  std::vector<int> stamp(N, -1);
  for (std::size_t i = 0; i < O; ++i) {
    const int n = own[i];
    double sum = 0.0;
    for (int e : rn.nodeElements[i]) {
      const auto& row = rn.volumeElements[static_cast<std::size_t>(e)];
      for (std::size_t j = 0; j + 1 < row.size(); ++j) {
        const int m = row[j];
        if (m == n) continue;
        const double d = Distance(rn, n, m);
        if (stamp[static_cast<std::size_t>(m)] != static_cast<int>(i)) {
          stamp[static_cast<std::size_t>(m)] = static_cast<int>(i);
          rn.nodeNeighbours[i].push_back(m);
          sum += d;
        }
        rn.nodeMinSpacing[i] = std::min(rn.nodeMinSpacing[i], d);
      }
    }
    // A node in no element has no spacing: 0, not 0/0.
    const std::size_t count = rn.nodeNeighbours[i].size();
    ctx.meanSpacing[i] = count ? sum / static_cast<double>(count) : 0.0;
  }
}

void LastElements(ReadNew& rn) {
  if (kMyRank != kMPIControl && !rn.hdf5Parallel) return;
  std::vector<int> last(rn.meshNodeCoords.size(), -1);
  for (std::size_t e = 0; e < rn.volumeElements.size(); ++e) {
    const auto& row = rn.volumeElements[e];
    for (std::size_t j = 0; j + 1 < row.size(); ++j) last[static_cast<std::size_t>(row[j])] = static_cast<int>(e);
  }
  rn.nodeLastElement.reserve(last.size());
  for (std::size_t v = 0; v < last.size(); ++v)
    if (last[v] >= 0) rn.nodeLastElement[static_cast<int>(v)] = last[v];
}

void MeanRowLength(ReadNew& rn, const SetUpContext& ctx) {
  // Restarted on every set-up: a rebuilt mesh does not add to the old mean.
  double entries = 0.0;
  const auto& lengths = rn.layouts[static_cast<std::size_t>(rn.nodeLayout)].rowLengths;
  for (int n : OwnedNodes(rn, ctx)) entries += lengths[static_cast<std::size_t>(n)];
  rn.MergeDoubleToZero(entries);
  const auto N = rn.meshNodeCoords.size();
  rn.meanRowLength = (N ? entries / static_cast<double>(N) : 0.0) + 1.0;
}

void InteriorMinSpacing(ReadNew& rn, const SetUpContext& ctx) {
  if (!ctx.member) return;
  std::vector<char> onBoundary(rn.meshNodeCoords.size(), 0);
  for (int v : rn.meshBoundaryNodes)
    if (v >= 0 && static_cast<std::size_t>(v) < onBoundary.size()) onBoundary[static_cast<std::size_t>(v)] = 1;
  rn.interiorMinSpacing.resize(rn.layouts[static_cast<std::size_t>(rn.nodeLayout)], 0.0);
  auto& value = rn.interiorMinSpacing.slots[static_cast<std::size_t>(ctx.me)];
  const std::vector<int>& own = OwnedNodes(rn, ctx);
  for (std::size_t i = 0; i < own.size(); ++i) {
    double d = kNoSpacing;
    for (int e : rn.nodeElements[i]) {
      const auto& row = rn.volumeElements[static_cast<std::size_t>(e)];
      for (std::size_t j = 0; j + 1 < row.size(); ++j) {
        const int m = row[j];
        if (m != own[i] && !onBoundary[static_cast<std::size_t>(m)]) d = std::min(d, Distance(rn, own[i], m));
      }
    }
    value[i] = d;
  }
  rn.SendRecv(rn.interiorMinSpacing);
}

void NodePatchVolumes(ReadNew& rn, const SetUpContext& ctx) {
  if (!ctx.member) return;
  rn.nodeVolumes.resize(rn.layouts[static_cast<std::size_t>(rn.nodeLayout)]);
  auto& value = rn.nodeVolumes.slots[static_cast<std::size_t>(ctx.me)];
  const std::size_t O = OwnedRows(rn, ctx);
  for (std::size_t i = 0; i < O; ++i) {
    const std::size_t b = ctx.pairStart[i], end = ctx.pairStart[i + 1];
    const double pairs = static_cast<double>(end - b);
    double v = 0.0;
    for (std::size_t k = b; k < end; ++k) v += rn.elementVolumes[static_cast<std::size_t>(ctx.pairElement[k])] / pairs;
    value[i] = v;
  }
  rn.SendRecv(rn.nodeVolumes);
}

void SmoothingTables(ReadNew& rn, const SetUpContext& ctx) {
  if (!ctx.member || !rn.caseSettings.field.moverFieldSet) return;
  const std::size_t O = OwnedRows(rn, ctx);
  rn.nodeSpacing.resize(rn.layouts[static_cast<std::size_t>(rn.nodeLayout)], 0.0);
  rn.operatorWeights.assign(O, 0.0);
  const auto me = static_cast<std::size_t>(ctx.me);
  for (std::size_t i = 0; i < O; ++i) {
    const double w = rn.nodeFactors.slots[me][i] * rn.nodeVolumes.slots[me][i];
    rn.operatorWeights[i] = w > 0.0 ? 4.0 / w : 0.0;  // a node in no element: no smoothing
    rn.nodeSpacing.slots[me][i] = ctx.meanSpacing[i];
  }
  rn.SendRecv(rn.nodeSpacing);
  const std::vector<int>& own = OwnedNodes(rn, ctx);
  rn.neighbourDistances.assign(O, {});
  for (std::size_t i = 0; i < O; ++i)
    for (int e : rn.nodeElements[i]) {
      const auto& row = rn.volumeElements[static_cast<std::size_t>(e)];
      for (std::size_t j = 0; j + 1 < row.size(); ++j) rn.neighbourDistances[i][row[j]] = Distance(rn, own[i], row[j]);
    }
}

namespace {

// Body b of an element, when the case has a record for it (BodiesHaveRecords
// has named the first element without one).
const std::vector<int>* BodyRecord(const ReadNew& rn, int element) {
  const int b = rn.volumeElements[static_cast<std::size_t>(element)].back();
  if (b >= 0 && static_cast<std::size_t>(b) < rn.bodySources.size()) return &rn.bodySources[static_cast<std::size_t>(b)];
  return nullptr;
}

}  // namespace

// Over every element on every rank, in file order, so the error does not
// depend on which rank owns the element.
void BodiesHaveRecords(ReadNew& rn) {
  for (std::size_t e = 0; e < rn.volumeElements.size(); ++e) {
    const auto& row = rn.volumeElements[e];
    const int b = row.empty() ? -1 : row.back();
    if (b >= 0 && static_cast<std::size_t>(b) < rn.bodySources.size()) continue;
    MeshError(rn, "volume element " + std::to_string(e + 1) + " is in body " + std::to_string(b + 1) +
                      ", which has no Body line in durava.call");
    return;
  }
}

void NodeMaterialProperties(ReadNew& rn, const SetUpContext& ctx) {
  if (!rn.esdOn) return;
  if (rn.dischargeMeshReset) rn.dischargeMeshReset(rn, ctx.member);
  const std::size_t O = OwnedRows(rn, ctx);
  rn.nodeMaterialProperty.assign(O, 0.0);
  // Per body: entry 2 of its material record, checked once.
  const std::size_t B = rn.bodySources.size();
  std::vector<double> property(B, 0.0);
  std::vector<char> usable(B, 0);
  for (std::size_t b = 0; b < B; ++b) {
    const auto& body = rn.bodySources[b];
    const int k = body.size() > 1 ? body[1] : 0;
    if (k >= 1 && static_cast<std::size_t>(k) <= rn.materialDefinitions.size()) {
      property[b] = Fields(rn.materialDefinitions[static_cast<std::size_t>(k) - 1]).breakdownField();
      usable[b] = 1;
    }
  }
  // Named in file order over every element, so every rank names the same.
  std::vector<char> badBody(B, 0);
  for (std::size_t e = 0; e < rn.volumeElements.size(); ++e) {
    if (!BodyRecord(rn, static_cast<int>(e))) continue;
    const auto b = static_cast<std::size_t>(rn.volumeElements[e].back());
    if (usable[b] || badBody[b]) continue;
    MeshError(rn, "volume element " + std::to_string(e + 1) + ": body " + std::to_string(b + 1) +
                      " names no material record with a breakdown level");
    badBody[b] = 1;
  }
  for (std::size_t i = 0; i < O; ++i) {
    const std::size_t begin = ctx.pairStart[i], end = ctx.pairStart[i + 1];
    const double pairs = static_cast<double>(end - begin);
    for (std::size_t k = begin; k < end; ++k) {
      const int e = ctx.pairElement[k];
      if (!BodyRecord(rn, e)) continue;
      const auto b = static_cast<std::size_t>(rn.volumeElements[static_cast<std::size_t>(e)].back());
      if (!usable[b]) continue;
      rn.nodeMaterialProperty[i] += property[b] / pairs;
    }
  }
}

void BodySourceNodes(ReadNew& rn, const SetUpContext& ctx) {
  rn.fluidNullNodes.clear();
  rn.emWaveNodeSource.clear();
  // Per body: whether a source of it is "Fluid_Null", and its last "EMWAVE" source.
  const std::size_t B = rn.bodySources.size();
  std::vector<char> fluidNull(B, 0);
  std::vector<int> wave(B, -1);
  for (std::size_t b = 0; b < B; ++b) {
    const auto& body = rn.bodySources[b];
    for (std::size_t p = 0; p < body.size(); ++p) {
      if (p == 1) continue;  // the material number
      const int s = body[p];
      if (s < 1 || static_cast<std::size_t>(s) > rn.sourceKinds.size()) continue;
      const auto& kind = rn.sourceKinds[static_cast<std::size_t>(s) - 1];
      if (rn.emWaveSource && kind.count("EMWAVE")) wave[b] = s - 1;
      if (kind.count("Fluid_Null")) fluidNull[b] = 1;
    }
  }
  const std::vector<int>& own = OwnedNodes(rn, ctx);
  for (std::size_t i = 0; i < own.size(); ++i)
    for (std::size_t k = ctx.pairStart[i]; k < ctx.pairStart[i + 1]; ++k) {
      const int e = ctx.pairElement[k];
      if (!BodyRecord(rn, e)) continue;
      const auto b = static_cast<std::size_t>(rn.volumeElements[static_cast<std::size_t>(e)].back());
      if (wave[b] >= 0) rn.emWaveNodeSource[own[i]] = wave[b];
      if (fluidNull[b]) rn.fluidNullNodes.insert(own[i]);
    }
}

}  // namespace tarrow::mesh
