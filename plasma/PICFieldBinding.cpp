/*
 * Carries the particles' node charge to the field solve and the solved field back to the
 * particles. A step sums each rank's deposits onto the nodes' owners, hands over the walls'
 * charge, solves, and copies both field levels into the slots the pass gathers from. The node plan
 * and its arrays are built when first needed and again once nodeLinksBuilt is cleared, so they
 * outlive single steps.
 */
#include "plasma/PICFieldBinding.h"

#include <array>
#include <string>
#include <span>
#include <vector>

#include "core/Globals.h"
#include "fem/FemAll.h"
#include "plasma/PIC.h"
#include "plasma/WallCharge.h"
#include "root/ReadNew.h"

namespace tarrow {

namespace {

void HandOverWallCharge(ReadNew& rn) {
  PIC& pic = rn.pic;
  const std::size_t E = rn.volumeElements.size();
  if (!rn.particlePIC) return;
  const init_parvector& elements = rn.layouts.at(static_cast<std::size_t>(rn.auxLayout));
  // Shaped on first use: the run's set-up does not shape it.
  if (rn.particleBoundaryDurava.slots.size() != elements.slotMaps.size()) rn.particleBoundaryDurava.resize(elements);
  // The table's size doubles as its built mark: while the element count stays the same, later
  // calls reuse it.
  if (pic.wallChargeSlots.slotRank.size() != E) pic.wallChargeSlots = BuildWallChargeSlots(elements, E);
  if (pic.wallCharge.size() != E) pic.wallCharge.assign(E, 0.0);
  if (rn.particleBoundaryDuravaOld.slots.size() != rn.particleBoundaryDurava.slots.size())
    rn.particleBoundaryDuravaOld.resize(elements);
  CollectWallCharge(pic.wallChargeSlots, pic.wallCharge, rn.particleBoundaryDurava, rn.particleBoundaryDuravaOld,
                    rn.comm);
}

std::span<double> Own(parvector<double>& v) { return v.slots[static_cast<std::size_t>(kMyRank)]; }

}  // namespace

void PicNodeArraysFor(ReadNew& rn) {
  PIC& pic = rn.pic;
  const PicDomain& d = *pic.domain;
  const std::size_t N = rn.meshNodeCoords.size();
  std::vector<int> position(N, -1);
  // Gives each node its index within its rank's list, so lists {4, 7} and {2} yield position 1 for
  // node 7 and 0 for node 2; unlisted nodes keep -1.
  for (const auto& nodes : rn.rankNodes)
    for (std::size_t i = 0; i < nodes.size(); ++i)
      if (static_cast<std::size_t>(nodes[i]) < N) position[static_cast<std::size_t>(nodes[i])] = static_cast<int>(i);
  std::vector<int> owner(N, -1);
  for (std::size_t n = 0; n < N && n < rn.ownerRank.size(); ++n) owner[n] = rn.ownerRank[n];
  pic.nodeLinks = BuildNodeLinkPlan(rn.volumeElements, d.elementRank, owner, position, kMyRank, rn.rankCount);
  PicNodeArrays& a = pic.nodeArrays;
  const std::size_t L = pic.nodeLinks.localNodes.size();
  a.controlVolume.assign(L, 0.0);
  if (rn.elementVolumes.size() != rn.volumeElements.size())
    BrokenInvariant("PicNodeArraysFor", "element volumes for " + std::to_string(rn.elementVolumes.size()) + " of " +
                                            std::to_string(rn.volumeElements.size()) + " elements");
  // Runs over the whole mesh, not just this rank's elements, so a node on a partition border gets
  // its full volume on every rank that holds a slot for it. The last entry of a row is the body
  // index, hence k + 1. A tetrahedron of 4e-12 m^3 adds 1e-12 to each of its nodes.
  for (std::size_t e = 0; e < rn.volumeElements.size(); ++e) {
    const auto& row = rn.volumeElements[e];
    for (std::size_t k = 0; k + 1 < row.size(); ++k) {
      const int slot = pic.nodeLinks.localSlot[static_cast<std::size_t>(row[k])];
      if (slot >= 0) a.controlVolume[static_cast<std::size_t>(slot)] += rn.elementVolumes[e] / 4.0;
    }
  }
  a.density.assign(L, 0.0);
  for (auto* family : {&a.current, &a.E, &a.Eold})
    for (auto& c : *family) c.assign(L, 0.0);
  pic.nodeLinksBuilt = true;
}

RunStatus PicFieldStep(ReadNew& rn, double dt) {
  if (kFEMComm == WMPI_COMM_NULL) return {};
  PIC& pic = rn.pic;
  if (!pic.nodeLinksBuilt) PicNodeArraysFor(rn);
  const init_parvector& nodes = rn.layouts.at(static_cast<std::size_t>(rn.nodeLayout));
  parvector<double>& now = rn.nodeDuravaDensity;
  if (now.slots.size() != nodes.slotMaps.size()) now.resize(nodes);
  // Must come before the summation, which writes the new density into the same vector.
  rn.nodeDuravaDensityOld = now;
  PicNodeArrays& a = pic.nodeArrays;
  const std::array<std::span<const double>, 1> deposit = {a.density};
  const std::array<std::span<double>, 1> owned = {Own(now)};
  SumToOwners(pic.nodeLinks, deposit, owned, rn.comm);
  rn.SendRecv(now);
  if (RunStatus s = PicFieldIterate(rn, dt); !s.ok()) return s;
  FemAll& f = rn.femAll;
  std::vector<std::span<const double>> fields;
  std::vector<std::span<double>> slots;
  // Field and slot lists pair up by index, so both must grow in the same order: E, then Eold, per
  // component.
  for (std::size_t c = 0; c < 3; ++c) {
    fields.emplace_back(Own(f.eField[c]));
    slots.emplace_back(a.E[c]);
    fields.emplace_back(Own(f.eFieldOld[c]));
    slots.emplace_back(a.Eold[c]);
  }
  CopyFromOwners(pic.nodeLinks, fields, slots, rn.comm);
  return {};
}

RunStatus PicFieldIterate(ReadNew& rn, double dt, const std::function<void()>& beforeSolve) {
  if (kFEMComm == WMPI_COMM_NULL) return {};
  HandOverWallCharge(rn);
  FemAll& f = rn.femAll;
  f.UpdateBasics(dt);
  // The caller's hook sees the updated basics and can still change what the solve reads.
  if (beforeSolve) beforeSolve();
  f.VectorSolve();
  // The status is returned last, so the flag and the clean-up are handled whatever status the
  // solve left.
  f.rebuild = false;
  f.CleanPICFields();
  return f.status;
}

}  // namespace tarrow
