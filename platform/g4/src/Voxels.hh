// The navigator's index of a logical volume's daughters: each daughter's
// transform from the mother frame, and for volumes with many daughters a
// uniform grid over the daughters' joint extent listing the daughters whose
// bounding boxes reach into each cell. No daughter lies outside the grid.
#pragma once

#include <algorithm>
#include <vector>

#include "G4AffineTransform.hh"
#include "G4ThreeVector.hh"

class G4LogicalVolume;
class G4VPhysicalVolume;
class G4VSolid;

class G4SmartVoxelHeader {
 public:
  explicit G4SmartVoxelHeader(G4LogicalVolume* mother);

  // Gets (building on first use) the index of a volume.
  static G4SmartVoxelHeader* Of(G4LogicalVolume* mother);

  struct Daughter {
    G4VPhysicalVolume* volume;
    G4VSolid* solid;
    G4AffineTransform fromMother;  // mother frame -> daughter frame
  };
  const std::vector<Daughter>& Daughters() const { return fDaughters; }
  G4bool HasGrid() const { return fGrid; }

  // Daughters listed in the cell holding p (none outside the grid), and a
  // lower bound of the distance to every daughter not listed.
  std::pair<const int*, const int*> CellOf(const G4ThreeVector& p, G4double* distanceToOthers) const;

  // Walks the grid cells the ray crosses, calling visit(first, last, tExit)
  // for each; the walk stops when visit returns false.
  template <class Visit>
  void Walk(const G4ThreeVector& p, const G4ThreeVector& v, Visit visit) const;

  // Marks for one query (a daughter listed in several cells is tried once).
  unsigned NewQuery() const { return ++fEpoch; }
  G4bool Mark(int daughter, unsigned query) const {
    if (fStamp[daughter] == query) return false;
    fStamp[daughter] = query;
    return true;
  }

 private:
  std::vector<Daughter> fDaughters;
  G4bool fGrid = false;
  G4double fLo[3] = {0, 0, 0}, fHi[3] = {0, 0, 0}, fCell[3] = {1, 1, 1}, fInv[3] = {1, 1, 1};
  int fN[3] = {1, 1, 1};
  std::vector<int> fStart;  // per cell, offsets into fList
  std::vector<int> fList;
  mutable std::vector<unsigned> fStamp;
  mutable unsigned fEpoch = 0;
};

template <class Visit>
void G4SmartVoxelHeader::Walk(const G4ThreeVector& p, const G4ThreeVector& v, Visit visit) const {
  const double pp[3] = {p.x(), p.y(), p.z()}, vv[3] = {v.x(), v.y(), v.z()};
  // The part of the ray inside the grid.
  double t0 = 0, t1 = 9.0E99;
  for (int i = 0; i < 3; ++i) {
    if (vv[i] == 0) {
      if (pp[i] < fLo[i] || pp[i] > fHi[i]) return;
      continue;
    }
    double a = (fLo[i] - pp[i]) / vv[i], b = (fHi[i] - pp[i]) / vv[i];
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
  }
  if (t0 > t1) return;
  int idx[3], step[3];
  double tNext[3], tDelta[3];
  for (int i = 0; i < 3; ++i) {
    double pos = (pp[i] + t0 * vv[i] - fLo[i]) * fInv[i];
    if (pos < 0) pos = 0;
    if (pos > fN[i]) pos = fN[i];
    idx[i] = static_cast<int>(pos);
    if (idx[i] >= fN[i]) idx[i] = fN[i] - 1;
    if (vv[i] > 0) {
      step[i] = 1;
      tDelta[i] = fCell[i] / vv[i];
      tNext[i] = t0 + (idx[i] + 1 - pos) * tDelta[i];
    } else if (vv[i] < 0) {
      step[i] = -1;
      tDelta[i] = -fCell[i] / vv[i];
      tNext[i] = t0 + (pos - idx[i]) * tDelta[i];
    } else {
      step[i] = 0;
      tDelta[i] = tNext[i] = 9.0E99;
    }
  }
  for (;;) {
    const int cell = idx[0] + fN[0] * (idx[1] + fN[1] * idx[2]);
    const int axis = tNext[0] < tNext[1] ? (tNext[0] < tNext[2] ? 0 : 2) : (tNext[1] < tNext[2] ? 1 : 2);
    if (!visit(fList.data() + fStart[cell], fList.data() + fStart[cell + 1], tNext[axis])) return;
    idx[axis] += step[axis];
    if (step[axis] == 0 || idx[axis] < 0 || idx[axis] >= fN[axis]) return;
    tNext[axis] += tDelta[axis];
  }
}
