#include "plasma/PICPassFieldBinding.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string>

#include "core/Globals.h"
#include "fem/FemAll.h"
#include "plasma/NodeCurl.h"
#include "plasma/PIC.h"
#include "plasma/PICFieldBinding.h"
#include "root/ReadNew.h"

namespace tarrow {

namespace {

std::span<double> Own(parvector<double>& v) { return v.slots[static_cast<std::size_t>(kMyRank)]; }

std::size_t OwnedNodes(const ReadNew& rn) { return rn.rankNodes.at(static_cast<std::size_t>(kMyRank)).size(); }

void Shape(parvector<double>& v, const init_parvector& layout) {
  if (v.slots.size() != layout.slotMaps.size() || v.layoutIndex != layout.layoutIndex) v.resize(layout);
}

void CopyLevel(const parvector<double>& from, parvector<double>& to) {
  to.slots = from.slots;
  to.fullValues = from.fullValues;
}

// The state of this initial population, made afresh by every set-up.
PicFieldHookState& Fresh(ReadNew& rn) {
  PIC& pic = rn.pic;
  if (!pic.domain) BrokenInvariant("PicFieldHooks", "the particle domain is not set up");
  if (!pic.nodeLinksBuilt) PicNodeArraysFor(rn);
  pic.fieldHooks = std::make_shared<PicFieldHookState>();
  PicFieldHookState& h = *pic.fieldHooks;
  const std::size_t L = pic.nodeLinks.localNodes.size();
  for (auto* family : {&h.B, &h.Bold})
    for (auto& c : *family) c.assign(L, 0.0);
  h.view.magnetic = {{h.B[0], h.B[1], h.B[2]}, {h.Bold[0], h.Bold[1], h.Bold[2]}};
  return h;
}

PicFieldHookState& State(ReadNew& rn, const char* who) {
  if (!rn.pic.fieldHooks) BrokenInvariant(who, "the field hooks are not set up");
  return *rn.pic.fieldHooks;
}

// E, E old, B and B old of the field's owners into the local slots.
void FieldsToSlots(ReadNew& rn, PicFieldHookState& h) {
  FemAll& f = rn.femAll;
  PicNodeArrays& a = rn.pic.nodeArrays;
  std::vector<std::span<const double>> owned;
  std::vector<std::span<double>> local;
  for (std::size_t c = 0; c < 3; ++c) {
    owned.insert(owned.end(), {Own(f.eField[c]), Own(f.eFieldOld[c]), Own(f.bField[c]), Own(f.bFieldOld[c])});
    local.insert(local.end(), {a.E[c], a.Eold[c], h.B[c], h.Bold[c]});
  }
  CopyFromOwners(rn.pic.nodeLinks, owned, local, rn.comm);
}

// The density (or charge) deposit of the sub-step into `now` at the owners,
// the previous values kept in `before` unless it is null.
void DepositToOwners(ReadNew& rn, std::span<const double> deposit, parvector<double>* before) {
  const init_parvector& nodes = rn.layouts.at(static_cast<std::size_t>(rn.nodeLayout));
  parvector<double>& now = rn.nodeDuravaDensity;
  Shape(now, nodes);
  if (before) *before = now;
  rn.nodeCurrent.resize(3);
  for (auto& c : rn.nodeCurrent) Shape(c, nodes);
  PicNodeArrays& a = rn.pic.nodeArrays;
  const std::array<std::span<const double>, 4> local = {deposit, a.current[0], a.current[1], a.current[2]};
  const std::array<std::span<double>, 4> owned = {Own(now), Own(rn.nodeCurrent[0]), Own(rn.nodeCurrent[1]),
                                                  Own(rn.nodeCurrent[2])};
  SumToOwners(rn.pic.nodeLinks, local, owned, rn.comm);
  rn.SendRecv(now);
}

// The nodal curl of the local field F at the owners: this rank's
// sub-tetrahedra's sums (strong or weak, see NodeCurl.h) summed over ranks,
// over the node's lumped volume (a node none touches gets 0).
void CurlAtOwners(ReadNew& rn, PicFieldHookState& h, const std::array<std::span<const double>, 3>& F, bool weak) {
  const PIC& pic = rn.pic;
  for (auto& c : h.curlLocal) std::fill(c.begin(), c.end(), 0.0);
  const std::array<std::span<double>, 3> out = {h.curlLocal[0], h.curlLocal[1], h.curlLocal[2]};
  if (weak) AddWeakCurls(rn.subTetLists, pic.nodeLinks.localSlot, F, out);
  else AddStrongCurls(rn.subTetLists, pic.nodeLinks.localSlot, F, out);
  const std::array<std::span<const double>, 3> local = {h.curlLocal[0], h.curlLocal[1], h.curlLocal[2]};
  const std::array<std::span<double>, 3> owned = {h.curl[0], h.curl[1], h.curl[2]};
  SumToOwners(pic.nodeLinks, local, owned, rn.comm);
  for (std::size_t i = 0; i < h.curlVolume.size(); ++i) {
    const double m = h.curlVolume[i];
    for (auto& c : h.curl) c[i] = m > 0.0 ? c[i] / m : 0.0;
  }
}

}  // namespace

namespace {

// The couplings travel from the particle partition to the field's element
// owners first: the two partitions differ. `perPair` values per node pair
// arrive at the owners; the deposit writes `sourceStride` per position (0:
// the exchange's own stride).
void ShapeCouplingTransfer(ReadNew& rn, PicFieldHookState& h, std::size_t perPair, std::size_t sourceStride) {
  const PicDomain& d = *rn.pic.domain;
  const FieldTables mesh(rn);
  const init_parvector& elements = rn.layouts.at(static_cast<std::size_t>(rn.auxLayout));
  std::vector<int> owned(elements.ownedGlobal.size());
  for (std::size_t p = 0; p < owned.size(); ++p) owned[p] = static_cast<int>(elements.ownedGlobal.at(p));
  h.exchange.Shape(rn, mesh, owned, perPair);
  // The element layout's owners, as its ranks hold them.
  const std::size_t E = rn.volumeElements.size();
  std::vector<int> mine(E, -1), fieldRank(E, -1), fieldPos(E, -1);
  for (std::size_t p = 0; p < owned.size(); ++p) {
    mine[static_cast<std::size_t>(owned[p])] = kMyRank;
    fieldPos[static_cast<std::size_t>(owned[p])] = static_cast<int>(p);
  }
  WMPI_Allreduce(mine.data(), fieldRank.data(), static_cast<int>(E), WMPI_INT, WMPI_MAX, rn.comm);
  h.rehome = BuildRehomePlan(d.elementRank, fieldRank, d.ownedPosition, fieldPos, kMyRank);
  const std::size_t stride = h.exchange.stride;
  h.sourceStride = sourceStride ? sourceStride : stride;
  h.couplings.assign(h.sourceStride * d.ownedElements.size(), 0.0);
  h.entryFrom.assign(stride, std::vector<double>(d.ownedElements.size(), 0.0));
  h.entryTo.assign(stride, {});
  h.fieldOwned.assign(stride * owned.size(), 0.0);
}

// The deposit's couplings at the field's element owners (h.fieldOwned).
void RehomeCouplings(ReadNew& rn, PicFieldHookState& h) {
  const std::size_t stride = h.exchange.stride, from = h.sourceStride;
  const std::size_t P = h.entryFrom.empty() ? 0 : h.entryFrom[0].size();
  for (std::size_t p = 0; p < P; ++p)
    for (std::size_t k = 0; k < stride; ++k) h.entryFrom[k][p] = h.couplings[from * p + k];
  std::vector<std::span<const double>> fromList(h.entryFrom.begin(), h.entryFrom.end());
  std::vector<std::vector<double>*> to;
  for (auto& t : h.entryTo) to.push_back(&t);
  Rehome(h.rehome, fromList, to, rn.comm);
  const std::size_t F = h.fieldOwned.size() / std::max<std::size_t>(stride, 1);
  for (std::size_t p = 0; p < F; ++p)
    for (std::size_t k = 0; k < stride; ++k) h.fieldOwned[stride * p + k] = h.entryTo[k][p];
}

}  // namespace

FieldPassView& PicImplicitSetUp(ReadNew& rn) {
  PicFieldHookState& h = Fresh(rn);
  PIC& pic = rn.pic;
  ParticleStore& s = pic.store;
  if (!s.withResponse) {
    s.withResponse = true;
    s.responseMatrix.Assign(s.capacity());
  }
  ShapeCouplingTransfer(rn, h, 9, 0);
  h.view.couplings = h.couplings;
  h.view.couplingStride = h.exchange.stride;
  FieldsToSlots(rn, h);
  return h.view;
}

namespace {

// The implicit field step of either form: the moments and the couplings at
// the field's owners, `deliver` places the couplings, the solve, the fields
// back to the local slots.
template <class Deliver>
RunStatus CoupledFieldStep(ReadNew& rn, double dt, const char* who, Deliver deliver) {
  if (kFEMComm == WMPI_COMM_NULL) return {};
  PicFieldHookState& h = State(rn, who);
  DepositToOwners(rn, rn.pic.nodeArrays.density, &rn.nodeDuravaDensityOld);
  RehomeCouplings(rn, h);
  deliver(h);
  if (RunStatus s = PicFieldIterate(rn, dt); !s.ok()) return s;
  FieldsToSlots(rn, h);
  return {};
}

}  // namespace

RunStatus PicImplicitFieldStep(ReadNew& rn, double dt) {
  return CoupledFieldStep(rn, dt, "PicImplicitFieldStep", [&](PicFieldHookState& h) {
    DeliverCouplings(rn, FieldTables(rn), h.fieldOwned, h.exchange, rn.femAll.speciesMomentSets);
  });
}

std::span<double> PicScalarImplicitSetUp(ReadNew& rn) {
  PicFieldHookState& h = Fresh(rn);
  ShapeCouplingTransfer(rn, h, 1, kElementMatrixBlock);
  FieldsToSlots(rn, h);
  return h.couplings;
}

RunStatus PicScalarImplicitFieldStep(ReadNew& rn, double dt) {
  return CoupledFieldStep(rn, dt, "PicScalarImplicitFieldStep", [&](PicFieldHookState& h) {
    DeliverScalarCouplings(rn, h.fieldOwned, h.exchange, rn.femAll.speciesMoments);
  });
}

FieldPassView& PicLeapfrogSetUp(ReadNew& rn) {
  PicFieldHookState& h = Fresh(rn);
  PIC& pic = rn.pic;
  const std::size_t L = pic.nodeLinks.localNodes.size(), n = OwnedNodes(rn);
  for (auto* v : {&h.charge, &h.chargeOld, &h.flux, &h.injected}) v->assign(L, 0.0);
  for (auto& c : h.curlLocal) c.assign(L, 0.0);
  for (auto& c : h.curl) c.assign(n, 0.0);
  h.fluxOwned.assign(n, 0.0);
  h.injectedOwned.assign(n, 0.0);
  h.curlVolume.assign(n, 0.0);
  std::vector<double> volume(L, 0.0);
  AddSubTetVolumes(rn.subTetLists, pic.nodeLinks.localSlot, volume);
  const std::array<std::span<const double>, 1> local = {volume};
  const std::array<std::span<double>, 1> owned = {h.curlVolume};
  SumToOwners(pic.nodeLinks, local, owned, rn.comm);
  PicNodeArrays& a = pic.nodeArrays;
  h.view.leapfrog = {pic.nodeLinks.localSlot, h.charge, h.chargeOld, {a.current[0], a.current[1], a.current[2]}, h.flux,
                     h.injected};
  FieldsToSlots(rn, h);
  return h.view;
}

RunStatus PicLeapfrogFieldStep(ReadNew& rn, double dt) {
  if (kFEMComm == WMPI_COMM_NULL) return {};
  PicFieldHookState& h = State(rn, "PicLeapfrogFieldStep");
  FemAll& f = rn.femAll;
  const bool cclf = rn.cclfModel;
  if (cclf) CopyLevel(f.divE, f.divEOld);
  DepositToOwners(rn, h.charge, cclf ? nullptr : &rn.nodeDuravaDensityOld);
  const init_parvector& nodes = rn.layouts.at(static_cast<std::size_t>(rn.nodeLayout));
  if (cclf) Shape(rn.nodeDuravaDensityOld, nodes);
  std::vector<std::span<const double>> local{h.flux, h.injected};
  std::vector<std::span<double>> owned{h.fluxOwned, h.injectedOwned};
  if (cclf) {
    local.emplace_back(h.chargeOld);
    owned.emplace_back(Own(rn.nodeDuravaDensityOld));
  }
  SumToOwners(rn.pic.nodeLinks, local, owned, rn.comm);
  if (cclf) rn.SendRecv(rn.nodeDuravaDensityOld);
  if (RunStatus s = PicFieldIterate(rn, dt, [&] { FrogLoop(rn, dt); }); !s.ok()) return s;
  FieldsToSlots(rn, h);
  return {};
}

void FrogLoop(ReadNew& rn, double dt) {
  PicFieldHookState& h = State(rn, "FrogLoop");
  FemAll& f = rn.femAll;
  for (std::size_t c = 0; c < 3; ++c) CopyLevel(f.bField[c], f.bFieldOld[c]);
  // The local B is current: the last Faraday step or set-up brought it.
  // Ampere takes the weak curl, Faraday the strong one: their adjoint pair
  // keeps the field energy bounded.
  CurlAtOwners(rn, h, {h.B[0], h.B[1], h.B[2]}, true);
  const std::size_t n = OwnedNodes(rn);
  const auto span = [](const parvector<double>& v) -> std::span<const double> {
    return v.slots[static_cast<std::size_t>(kMyRank)];
  };
  const AmpereInputs in{span(rn.nodeVolumes),
                        span(rn.nodeFactors),
                        {h.curl[0], h.curl[1], h.curl[2]},
                        {span(rn.nodeCurrent[0]), span(rn.nodeCurrent[1]), span(rn.nodeCurrent[2])},
                        h.fluxOwned};
  AmpereUpdate(n, dt, in, {Own(f.eField[0]), Own(f.eField[1]), Own(f.eField[2])}, Own(f.divE));
  for (std::size_t c = 0; c < 3; ++c) rn.SendRecv(f.eField[c]);
  rn.SendRecv(f.divE);
}

void PicFaraday(ReadNew& rn, double dt) {
  if (kFEMComm == WMPI_COMM_NULL) return;
  PicFieldHookState& h = State(rn, "PicFaraday");
  FemAll& f = rn.femAll;
  PicNodeArrays& a = rn.pic.nodeArrays;
  CurlAtOwners(rn, h, {a.E[0], a.E[1], a.E[2]}, false);
  FaradayUpdate(OwnedNodes(rn), dt, {h.curl[0], h.curl[1], h.curl[2]},
                {Own(f.bField[0]), Own(f.bField[1]), Own(f.bField[2])});
  for (std::size_t c = 0; c < 3; ++c) rn.SendRecv(f.bField[c]);
  std::vector<std::span<const double>> owned;
  std::vector<std::span<double>> local;
  for (std::size_t c = 0; c < 3; ++c) {
    owned.emplace_back(Own(f.bField[c]));
    local.emplace_back(h.B[c]);
  }
  CopyFromOwners(rn.pic.nodeLinks, owned, local, rn.comm);
}

}  // namespace tarrow
