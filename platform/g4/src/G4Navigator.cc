// Navigation in the volume hierarchy, the transportation manager and the
// path finder.
#include "G4Navigator.hh"

#include <algorithm>
#include <array>
#include <cmath>

#include "G4GeometryTolerance.hh"
#include "G4LogicalVolume.hh"
#include "G4PathFinder.hh"
#include "G4TouchableHistory.hh"
#include "G4FieldManager.hh"
#include "G4TransportationManager.hh"
#include "G4VPhysicalVolume.hh"
#include "G4VSolid.hh"
#include "Voxels.hh"

namespace {
// Volumes with fewer daughters are searched daughter by daughter.
constexpr std::size_t kGridThreshold = 8;

G4AffineTransform PlacementTransform(const G4VPhysicalVolume* pv) {
  const G4RotationMatrix* r = pv->GetRotation();
  const G4ThreeVector t = pv->GetTranslation();
  return G4AffineTransform(r, r ? -((*r) * t) : -t);
}
}  // namespace

// ------------------------------------------------------------------- voxels

G4SmartVoxelHeader::G4SmartVoxelHeader(G4LogicalVolume* mother) {
  const std::size_t n = mother->GetNoDaughters();
  for (std::size_t i = 0; i < n; ++i) {
    G4VPhysicalVolume* pv = mother->GetDaughter(static_cast<G4int>(i));
    fDaughters.push_back({pv, pv->GetLogicalVolume()->GetSolid(), PlacementTransform(pv)});
  }
  fStamp.assign(n, 0);
  if (n < kGridThreshold) return;
  // The daughters' extents in the mother frame, and the grid over them all.
  const double margin = 1e3 * G4GeometryTolerance::GetInstance()->GetSurfaceTolerance();
  std::vector<std::array<double, 6>> extents(n);
  for (int a = 0; a < 3; ++a) {
    fLo[a] = 9e99;
    fHi[a] = -9e99;
  }
  for (std::size_t d = 0; d < n; ++d) {
    G4ThreeVector dlo, dhi;
    fDaughters[d].solid->BoundingLimits(dlo, dhi);
    const G4AffineTransform toMother = fDaughters[d].fromMother.Inverse();
    auto& e = extents[d];
    e = {9e99, 9e99, 9e99, -9e99, -9e99, -9e99};
    for (int c = 0; c < 8; ++c) {
      const G4ThreeVector corner(c & 1 ? dhi.x() : dlo.x(), c & 2 ? dhi.y() : dlo.y(), c & 4 ? dhi.z() : dlo.z());
      const G4ThreeVector m = toMother.TransformPoint(corner);
      for (int a = 0; a < 3; ++a) {
        e[a] = std::min(e[a], m[a] - margin);
        e[a + 3] = std::max(e[a + 3], m[a] + margin);
      }
    }
    for (int a = 0; a < 3; ++a) {
      fLo[a] = std::min(fLo[a], e[a]);
      fHi[a] = std::max(fHi[a], e[a + 3]);
    }
  }
  // About two cells per daughter, shaped like the joint extent.
  const double volume = (fHi[0] - fLo[0]) * (fHi[1] - fLo[1]) * (fHi[2] - fLo[2]);
  const double side = std::cbrt(volume / (2.0 * n));
  for (int a = 0; a < 3; ++a) {
    fN[a] = std::clamp(static_cast<int>(std::lround((fHi[a] - fLo[a]) / side)), 1, 64);
    fCell[a] = (fHi[a] - fLo[a]) / fN[a];
    fInv[a] = 1.0 / fCell[a];
  }
  const int cells = fN[0] * fN[1] * fN[2];
  std::vector<std::vector<int>> lists(cells);
  for (std::size_t d = 0; d < n; ++d) {
    const double* mlo = extents[d].data();
    const double* mhi = extents[d].data() + 3;
    int i0[3], i1[3];
    for (int a = 0; a < 3; ++a) {
      i0[a] = std::clamp(static_cast<int>(std::floor((mlo[a] - fLo[a]) * fInv[a])), 0, fN[a] - 1);
      i1[a] = std::clamp(static_cast<int>(std::floor((mhi[a] - fLo[a]) * fInv[a])), 0, fN[a] - 1);
    }
    for (int z = i0[2]; z <= i1[2]; ++z)
      for (int y = i0[1]; y <= i1[1]; ++y)
        for (int x = i0[0]; x <= i1[0]; ++x) lists[x + fN[0] * (y + fN[1] * z)].push_back(static_cast<int>(d));
  }
  fStart.assign(cells + 1, 0);
  for (int c = 0; c < cells; ++c) fStart[c + 1] = fStart[c] + static_cast<int>(lists[c].size());
  fList.reserve(fStart[cells]);
  for (const auto& l : lists) fList.insert(fList.end(), l.begin(), l.end());
  fGrid = true;
}

G4SmartVoxelHeader* G4SmartVoxelHeader::Of(G4LogicalVolume* mother) {
  G4SmartVoxelHeader* h = mother->GetVoxelHeader();
  if (!h) {
    h = new G4SmartVoxelHeader(mother);
    mother->SetVoxelHeader(h);
  }
  return h;
}

std::pair<const int*, const int*> G4SmartVoxelHeader::CellOf(const G4ThreeVector& p, G4double* toOthers) const {
  int idx[3];
  const double pp[3] = {p.x(), p.y(), p.z()};
  double d = 9.0E99, outside2 = 0;
  bool inGrid = true;
  for (int a = 0; a < 3; ++a) {
    if (pp[a] < fLo[a] || pp[a] > fHi[a]) {
      const double gap = pp[a] < fLo[a] ? fLo[a] - pp[a] : pp[a] - fHi[a];
      outside2 += gap * gap;
      inGrid = false;
      continue;
    }
    idx[a] = std::min(static_cast<int>((pp[a] - fLo[a]) * fInv[a]), fN[a] - 1);
    // Faces of the cell on the grid's border bound nothing: no daughter
    // lies beyond them.
    if (idx[a] > 0) d = std::min(d, pp[a] - (fLo[a] + idx[a] * fCell[a]));
    if (idx[a] < fN[a] - 1) d = std::min(d, fLo[a] + (idx[a] + 1) * fCell[a] - pp[a]);
  }
  if (!inGrid) {
    if (toOthers) *toOthers = std::sqrt(outside2);
    return {nullptr, nullptr};
  }
  if (toOthers) *toOthers = std::max(0.0, d);
  const int cell = idx[0] + fN[0] * (idx[1] + fN[1] * idx[2]);
  return {fList.data() + fStart[cell], fList.data() + fStart[cell + 1]};
}

// ---------------------------------------------------------------- navigator

G4Navigator::G4Navigator() : kCarTolerance(G4GeometryTolerance::GetInstance()->GetSurfaceTolerance()) {}

G4Navigator::~G4Navigator() = default;

void G4Navigator::SetWorldVolume(G4VPhysicalVolume* pWorld) {
  fTopPhysical = pWorld;
  fHistory.clear();
  if (pWorld) fHistory.push_back({pWorld, PlacementTransform(pWorld)});
  fEntering = fExiting = fEnteredDaughter = fExitedMother = fWasLimitedByGeometry = false;
  fBlockedPhysicalVolume = nullptr;
}

const G4AffineTransform& G4Navigator::GetGlobalToLocalTransform() const {
  static const G4AffineTransform identity;
  return fHistory.empty() ? identity : fHistory.back().globalToLocal;
}

void G4Navigator::PushDaughter(G4VPhysicalVolume* daughter, std::size_t index) {
  G4LogicalVolume* mother = fHistory.back().volume->GetLogicalVolume();
  const auto& d = G4SmartVoxelHeader::Of(mother)->Daughters()[index];
  fHistory.push_back({daughter, fHistory.back().globalToLocal * d.fromMother});
}

G4int G4Navigator::FindDaughter(G4LogicalVolume* mother, const G4ThreeVector& local, const G4ThreeVector* localDir,
                                const G4VPhysicalVolume* blocked) {
  const G4SmartVoxelHeader* h = G4SmartVoxelHeader::Of(mother);
  const auto& ds = h->Daughters();
  auto test = [&](int i) {
    const auto& d = ds[i];
    if (d.volume == blocked) return false;
    const G4ThreeVector p = d.fromMother.TransformPoint(local);
    const EInside in = d.solid->Inside(p);
    if (in == kInside) return true;
    if (in == kOutside) return false;
    if (!localDir) return true;
    // On the daughter's surface: enter only when moving into it.
    const G4ThreeVector dir = d.fromMother.TransformAxis(*localDir);
    const G4double dot = d.solid->SurfaceNormal(p).dot(dir);
    return dot < 0 || (dot == 0 && d.solid->DistanceToIn(p, dir) == 0);
  };
  if (h->HasGrid()) {
    auto [first, last] = h->CellOf(local, nullptr);
    // Later daughters first, as the toolkit searches.
    for (const int* it = last; it != first;)
      if (test(*--it)) return *it;
    return -1;
  }
  for (G4int i = static_cast<G4int>(ds.size()) - 1; i >= 0; --i)
    if (test(i)) return i;
  return -1;
}

G4VPhysicalVolume* G4Navigator::LocateGlobalPointAndSetup(const G4ThreeVector& point, const G4ThreeVector* direction,
                                                          const G4bool pRelativeSearch, const G4bool ignoreDirection) {
  const G4ThreeVector* dir = ignoreDirection ? nullptr : direction;
  fEnteredDaughter = fExitedMother = false;
  const G4VPhysicalVolume* blocked = nullptr;
  if (!fTopPhysical) return nullptr;
  const bool crossing = pRelativeSearch && fWasLimitedByGeometry && (fEntering || fExiting);
  if (fHistory.empty() || !pRelativeSearch) {
    fHistory.clear();
    fHistory.push_back({fTopPhysical, PlacementTransform(fTopPhysical)});
  } else if (crossing && fExiting) {
    blocked = fHistory.back().volume;
    fHistory.pop_back();
    fExitedMother = true;
    if (fHistory.empty()) {
      fGlobalExitNormal = fCandidateExitNormal;
      fExitNormalValid = true;
      fNormalPending = false;
      fWasLimitedByGeometry = fEntering = fExiting = false;
      return nullptr;
    }
  } else if (crossing && fEntering && fBlockedPhysicalVolume) {
    fEntryIndex = fBlockedIndex;
    PushDaughter(fBlockedPhysicalVolume, static_cast<std::size_t>(fBlockedIndex));
    fEnteredDaughter = true;
  }
  if (crossing) {
    fGlobalExitNormal = fCandidateExitNormal;
    fNormalPending = fEnteredDaughter;
    fExitNormalValid = true;
  } else {
    fExitNormalValid = false;
    fNormalPending = false;
  }
  fWasLimitedByGeometry = fEntering = fExiting = false;
  fBlockedPhysicalVolume = nullptr;

  // Up until the point lies in the current volume; after a crossing the
  // step itself says where the point is.
  for (;;) {
    if (crossing) break;
    const Level& top = fHistory.back();
    const G4ThreeVector local = top.globalToLocal.TransformPoint(point);
    G4VSolid* solid = top.volume->GetLogicalVolume()->GetSolid();
    const EInside in = solid->Inside(local);
    bool stay = in == kInside;
    if (in == kSurface) {
      stay = !dir || solid->SurfaceNormal(local).dot(top.globalToLocal.TransformAxis(*dir)) <= 0 ||
             fHistory.size() == 1;
    }
    if (stay) break;
    if (fHistory.size() == 1) {
      if (in == kOutside) return nullptr;
      break;
    }
    blocked = fHistory.back().volume;
    fHistory.pop_back();
  }
  // Down into the daughters that hold the point.
  for (;;) {
    const Level& top = fHistory.back();
    G4LogicalVolume* lv = top.volume->GetLogicalVolume();
    if (lv->GetNoDaughters() == 0) break;
    const G4ThreeVector local = top.globalToLocal.TransformPoint(point);
    G4ThreeVector localDir;
    if (dir) localDir = top.globalToLocal.TransformAxis(*dir);
    const G4int i = FindDaughter(lv, local, dir ? &localDir : nullptr, blocked);
    blocked = nullptr;
    if (i < 0) break;
    PushDaughter(lv->GetDaughter(i), static_cast<std::size_t>(i));
  }
  return fHistory.back().volume;
}

void G4Navigator::LocateGlobalPointWithinVolume(const G4ThreeVector&) {
  fWasLimitedByGeometry = fEntering = fExiting = false;
  fBlockedPhysicalVolume = nullptr;
  fEnteredDaughter = fExitedMother = false;
}

G4double G4Navigator::ComputeStep(const G4ThreeVector& pGlobalPoint, const G4ThreeVector& pDirection,
                                  const G4double pCurrentProposedStepLength, G4double& pNewSafety) {
  fEntering = fExiting = false;
  fWasLimitedByGeometry = false;
  if (fHistory.empty()) {
    pNewSafety = 0;
    return kInfinity;
  }
  const Level& top = fHistory.back();
  const G4ThreeVector p = top.globalToLocal.TransformPoint(pGlobalPoint);
  const G4ThreeVector v = top.globalToLocal.TransformAxis(pDirection);
  G4LogicalVolume* lv = top.volume->GetLogicalVolume();
  G4VSolid* motherSolid = lv->GetSolid();

  G4double ourStep = pCurrentProposedStepLength;
  G4double ourSafety = motherSolid->DistanceToOut(p);
  G4bool exiting = false;
  G4ThreeVector exitNormal;
  if (ourSafety <= ourStep) {
    G4bool valid = false;
    const G4double motherStep = motherSolid->DistanceToOut(p, v, true, &valid, &exitNormal);
    if (motherStep <= ourStep) {
      ourStep = motherStep;
      exiting = true;
      if (!valid) exitNormal = motherSolid->SurfaceNormal(p + motherStep * v);
    }
  }
  G4int entered = -1;
  const G4SmartVoxelHeader* h = G4SmartVoxelHeader::Of(lv);
  const auto& ds = h->Daughters();
  auto tryDaughter = [&](int i) {
    const auto& d = ds[i];
    const G4ThreeVector sp = d.fromMother.TransformPoint(p);
    const G4double safety = d.solid->DistanceToIn(sp);
    ourSafety = std::min(ourSafety, safety);
    if (safety > ourStep) return;
    const G4double step = d.solid->DistanceToIn(sp, d.fromMother.TransformAxis(v));
    if (step < ourStep || (step == ourStep && !exiting && entered < 0)) {
      ourStep = step;
      entered = i;
      exiting = false;
    }
  };
  if (h->HasGrid()) {
    const unsigned query = h->NewQuery();
    G4double cellSafety = 0;
    auto [first, last] = h->CellOf(p, &cellSafety);
    ourSafety = std::min(ourSafety, cellSafety);
    h->Walk(p, v, [&](const int* from, const int* to, double tExit) {
      for (const int* it = from; it != to; ++it)
        if (h->Mark(*it, query)) tryDaughter(*it);
      return ourStep > tExit;
    });
    // Daughters near the start point but not on the ray bound the safety too.
    for (const int* it = first; it != last; ++it)
      if (h->Mark(*it, query)) ourSafety = std::min(ourSafety, ds[*it].solid->DistanceToIn(ds[*it].fromMother.TransformPoint(p)));
  } else {
    for (G4int i = static_cast<G4int>(ds.size()) - 1; i >= 0; --i) tryDaughter(i);
  }

  pNewSafety = ourSafety;
  fEntering = entered >= 0;
  fExiting = exiting;
  if (fEntering) {
    fBlockedPhysicalVolume = ds[entered].volume;
    fBlockedIndex = entered;
    fEntryMother = lv;
    fEntryGlobalToMother = top.globalToLocal;
    fEntryPoint = p + ourStep * v;
  } else if (fExiting) {
    fCandidateExitNormal = top.globalToLocal.InverseTransformAxis(exitNormal);
  }
  fStepEndPoint = pGlobalPoint + ourStep * pDirection;

  if (ourStep == 0 && (fEntering || fExiting)) {
    if (++fNumberZeroSteps > 10) {
      if (fWarnPush) {
        G4ExceptionDescription ed;
        ed << "Track stuck or not moving.\n          Track stuck, not moving for " << fNumberZeroSteps
           << " steps in volume -" << top.volume->GetName() << "- at point " << pGlobalPoint
           << "\n          Potential overlap in geometry!\n          Track is pushed by "
           << 100 * kCarTolerance << " mm";
        G4Exception("G4Navigator::ComputeStep()", "GeomNav1002", JustWarning, ed);
      }
      ourStep = 100 * kCarTolerance;
      fNumberZeroSteps = 0;
    }
  } else {
    fNumberZeroSteps = 0;
  }
  if (ourStep == pCurrentProposedStepLength && !fEntering && !fExiting) return kInfinity;
  return ourStep;
}

G4double G4Navigator::ComputeSafety(const G4ThreeVector& point, const G4double, const G4bool) {
  if (fHistory.empty()) return 0;
  if (fWasLimitedByGeometry && (point - fStepEndPoint).mag2() < kCarTolerance * kCarTolerance) return 0;
  const Level& top = fHistory.back();
  const G4ThreeVector p = top.globalToLocal.TransformPoint(point);
  G4LogicalVolume* lv = top.volume->GetLogicalVolume();
  G4double safety = lv->GetSolid()->DistanceToOut(p);
  const G4SmartVoxelHeader* h = G4SmartVoxelHeader::Of(lv);
  const auto& ds = h->Daughters();
  if (h->HasGrid()) {
    G4double cellSafety = 0;
    auto [first, last] = h->CellOf(p, &cellSafety);
    safety = std::min(safety, cellSafety);
    for (const int* it = first; it != last; ++it)
      safety = std::min(safety, ds[*it].solid->DistanceToIn(ds[*it].fromMother.TransformPoint(p)));
  } else {
    for (const auto& d : ds) safety = std::min(safety, d.solid->DistanceToIn(d.fromMother.TransformPoint(p)));
  }
  return safety;
}

G4ThreeVector G4Navigator::GetGlobalExitNormal(const G4ThreeVector&, G4bool* valid) {
  if (fNormalPending) {
    // Entering a daughter: its inward normal at the entry point, which points
    // out of the region left behind.
    const auto& d = G4SmartVoxelHeader::Of(fEntryMother)->Daughters()[static_cast<std::size_t>(fEntryIndex)];
    const G4ThreeVector n = -d.solid->SurfaceNormal(d.fromMother.TransformPoint(fEntryPoint));
    fGlobalExitNormal = fEntryGlobalToMother.InverseTransformAxis(d.fromMother.InverseTransformAxis(n));
    fNormalPending = false;
  }
  if (valid) *valid = fExitNormalValid;
  if (!fExitNormalValid) {
    G4Exception("G4Navigator::GetGlobalExitNormal()", "GeomNav1002", JustWarning,
                "Called without a preceding step that crossed a boundary: the normal is not valid.");
    return {};
  }
  return fGlobalExitNormal;
}

G4ThreeVector G4Navigator::GetLocalExitNormal(G4bool* valid) {
  if (valid) *valid = fExitNormalValid;
  return fExitNormalValid ? GetGlobalToLocalTransform().TransformAxis(fGlobalExitNormal) : G4ThreeVector();
}

G4TouchableHistory* G4Navigator::CreateTouchableHistory() const {
  static_assert(sizeof(Level) == sizeof(G4TouchableHistory::Level));
  return new G4TouchableHistory(reinterpret_cast<const G4TouchableHistory::Level*>(fHistory.data()), fHistory.size());
}

// ------------------------------------------------- transportation manager

G4TransportationManager::G4TransportationManager()
    : fNavigator(new G4Navigator), fFieldManager(new G4FieldManager) {
  fNavigator->Activate(true);
}

G4TransportationManager* G4TransportationManager::GetTransportationManager() {
  static G4TransportationManager* instance = new G4TransportationManager;
  return instance;
}

G4PathFinder* G4PathFinder::GetInstance() {
  static G4PathFinder* instance = new G4PathFinder;
  return instance;
}

void G4PathFinder::Locate(const G4ThreeVector& position, const G4ThreeVector& direction, G4bool relativeSearch) {
  G4TransportationManager::GetTransportationManager()->GetNavigatorForTracking()->LocateGlobalPointAndSetup(
      position, &direction, relativeSearch, false);
}

void G4PathFinder::ReLocate(const G4ThreeVector& position) {
  G4TransportationManager::GetTransportationManager()->GetNavigatorForTracking()->LocateGlobalPointWithinVolume(
      position);
}

G4double G4PathFinder::ComputeSafety(const G4ThreeVector& globalPoint) {
  return G4TransportationManager::GetTransportationManager()->GetNavigatorForTracking()->ComputeSafety(globalPoint);
}
