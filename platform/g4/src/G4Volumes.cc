// Logical and physical volumes, placements with their overlap check, the
// three stores, touchables and affine transforms.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "G4AffineTransform.hh"
#include "G4LogicalVolume.hh"
#include "G4LogicalVolumeStore.hh"
#include "G4Material.hh"
#include "G4PVPlacement.hh"
#include "G4PhysicalVolumeStore.hh"
#include "G4ReferenceCountedHandle.hh"
#include "G4SolidStore.hh"
#include "G4SystemOfUnits.hh"
#include "G4TouchableHistory.hh"
#include "G4VSolid.hh"
#include "Voxels.hh"

// ------------------------------------------------------------------ stores

G4bool G4SolidStore::locked = false;
G4bool G4LogicalVolumeStore::locked = false;
G4bool G4PhysicalVolumeStore::locked = false;

namespace {
template <class Store, class T>
void Erase(Store* store, T* item) {
  auto it = std::find(store->begin(), store->end(), item);
  if (it != store->end()) store->erase(it);
}

template <class Store>
auto FindByName(const Store& store, const G4String& name, G4bool reverse) -> typename Store::value_type {
  if (reverse) {
    for (auto it = store.rbegin(); it != store.rend(); ++it)
      if ((*it)->GetName() == name) return *it;
  } else {
    for (auto* v : store)
      if (v->GetName() == name) return v;
  }
  return nullptr;
}

void NotFound(const char* where, const G4String& name) {
  G4ExceptionDescription ed;
  ed << "Volume NOT found in store !\n        Volume " << name << " NOT found in store !\n        Returning NULL pointer.";
  G4Exception(where, "GeomMgt1001", JustWarning, ed);
}
}  // namespace

G4SolidStore* G4SolidStore::GetInstance() {
  static G4SolidStore* instance = new G4SolidStore;
  return instance;
}
void G4SolidStore::Register(G4VSolid* s) { GetInstance()->push_back(s); }
void G4SolidStore::DeRegister(G4VSolid* s) {
  if (!locked) Erase(GetInstance(), s);
}
void G4SolidStore::Clean() {
  locked = true;
  for (auto* s : *GetInstance()) delete s;
  GetInstance()->clear();
  locked = false;
}
G4VSolid* G4SolidStore::GetSolid(const G4String& name, G4bool verbose, G4bool reverseSearch) const {
  G4VSolid* s = FindByName(*this, name, reverseSearch);
  if (!s && verbose) NotFound("G4SolidStore::GetSolid()", name);
  return s;
}

G4LogicalVolumeStore* G4LogicalVolumeStore::GetInstance() {
  static G4LogicalVolumeStore* instance = new G4LogicalVolumeStore;
  return instance;
}
void G4LogicalVolumeStore::Register(G4LogicalVolume* v) {
  GetInstance()->push_back(v);
  GetInstance()->mvalid = false;
}
void G4LogicalVolumeStore::DeRegister(G4LogicalVolume* v) {
  if (locked) return;
  Erase(GetInstance(), v);
  GetInstance()->mvalid = false;
}
void G4LogicalVolumeStore::Clean() {
  locked = true;
  for (auto* v : *GetInstance()) delete v;
  GetInstance()->clear();
  GetInstance()->bmap.clear();
  GetInstance()->mvalid = false;
  locked = false;
}
void G4LogicalVolumeStore::UpdateMap() {
  bmap.clear();
  for (auto* v : *this) bmap[v->GetName()].push_back(v);
  mvalid = true;
}
G4LogicalVolume* G4LogicalVolumeStore::GetVolume(const G4String& name, G4bool verbose, G4bool reverseSearch) const {
  G4LogicalVolume* found = FindByName(*this, name, reverseSearch);
  if (!found && verbose) NotFound("G4LogicalVolumeStore::GetVolume()", name);
  return found;
}

G4PhysicalVolumeStore* G4PhysicalVolumeStore::GetInstance() {
  static G4PhysicalVolumeStore* instance = new G4PhysicalVolumeStore;
  return instance;
}
void G4PhysicalVolumeStore::Register(G4VPhysicalVolume* v) { GetInstance()->push_back(v); }
void G4PhysicalVolumeStore::DeRegister(G4VPhysicalVolume* v) {
  if (!locked) Erase(GetInstance(), v);
}
void G4PhysicalVolumeStore::Clean() {
  locked = true;
  for (auto* v : *GetInstance()) delete v;
  GetInstance()->clear();
  locked = false;
}
G4VPhysicalVolume* G4PhysicalVolumeStore::GetVolume(const G4String& name, G4bool verbose,
                                                     G4bool reverseSearch) const {
  G4VPhysicalVolume* found = FindByName(*this, name, reverseSearch);
  if (!found && verbose) NotFound("G4PhysicalVolumeStore::GetVolume()", name);
  return found;
}

// ---------------------------------------------------------- logical volume

G4LogicalVolume::G4LogicalVolume(G4VSolid* pSolid, G4Material* pMaterial, const G4String& name,
                                 G4FieldManager* pFieldMgr, G4VSensitiveDetector* pSDetector,
                                 G4UserLimits* pULimits, G4bool optimise)
    : fFieldManager(pFieldMgr), fMaterial(pMaterial), fName(name), fSensitiveDetector(pSDetector),
      fSolid(pSolid), fUserLimits(pULimits), fOptimise(optimise) {
  G4LogicalVolumeStore::Register(this);
}

G4LogicalVolume::~G4LogicalVolume() { G4LogicalVolumeStore::DeRegister(this); }

void G4LogicalVolume::SetName(const G4String& pName) {
  fName = pName;
  G4LogicalVolumeStore::GetInstance()->SetMapValid(false);
}

void G4LogicalVolume::AddDaughter(G4VPhysicalVolume* p) {
  fDaughters.push_back(p);
  fVoxel.reset();
  fMass = 0;
}

G4bool G4LogicalVolume::IsDaughter(const G4VPhysicalVolume* p) const {
  return std::find(fDaughters.begin(), fDaughters.end(), p) != fDaughters.end();
}

G4bool G4LogicalVolume::IsAncestor(const G4VPhysicalVolume* p) const {
  for (auto* d : fDaughters)
    if (d == p || d->GetLogicalVolume()->IsAncestor(p)) return true;
  return false;
}

void G4LogicalVolume::RemoveDaughter(const G4VPhysicalVolume* p) {
  auto it = std::find(fDaughters.begin(), fDaughters.end(), p);
  if (it != fDaughters.end()) fDaughters.erase(it);
  fVoxel.reset();
  fMass = 0;
}

void G4LogicalVolume::ClearDaughters() {
  fDaughters.clear();
  fVoxel.reset();
  fMass = 0;
}

G4int G4LogicalVolume::TotalVolumeEntities() const {
  G4int n = 1;
  for (auto* d : fDaughters) n += d->GetLogicalVolume()->TotalVolumeEntities();
  return n;
}

EVolume G4LogicalVolume::CharacteriseDaughters() const { return kNormal; }

void G4LogicalVolume::SetFieldManager(G4FieldManager* pFieldMgr, G4bool forceToAllDaughters) {
  fFieldManager = pFieldMgr;
  if (!forceToAllDaughters) return;
  for (auto* d : fDaughters) d->GetLogicalVolume()->SetFieldManager(pFieldMgr, true);
}

G4double G4LogicalVolume::GetMass(G4bool forced, G4bool propagate, G4Material* parMaterial) {
  if (fMass > 0 && !forced) return fMass;
  G4Material* material = parMaterial ? parMaterial : fMaterial;
  if (!fSolid || !material) {
    G4ExceptionDescription ed;
    ed << "Logical volume " << fName << " has no solid or no material: its mass is not defined.";
    G4Exception("G4LogicalVolume::GetMass()", "GeomMgt0002", FatalException, ed);
    return 0;
  }
  const G4double density = material->GetDensity();
  G4double mass = fSolid->GetCubicVolume() * density;
  for (auto* d : fDaughters) {
    G4LogicalVolume* lv = d->GetLogicalVolume();
    mass -= lv->GetSolid()->GetCubicVolume() * density;
    if (propagate && lv->GetMaterial()) mass += lv->GetMass(true, true, nullptr);
  }
  fMass = mass;
  return mass;
}

void G4LogicalVolume::SetVoxelHeader(G4SmartVoxelHeader* pVoxel) { fVoxel.reset(pVoxel); }

// --------------------------------------------------------- physical volume

G4VPhysicalVolume::G4VPhysicalVolume(G4RotationMatrix* pRot, const G4ThreeVector& tlate, const G4String& pName,
                                     G4LogicalVolume* pLogical, G4VPhysicalVolume*)
    : frot(pRot), ftrans(tlate), flogical(pLogical), fname(pName), flmother(nullptr) {
  G4PhysicalVolumeStore::Register(this);
}

G4VPhysicalVolume::~G4VPhysicalVolume() { G4PhysicalVolumeStore::DeRegister(this); }

void G4VPhysicalVolume::SetName(const G4String& pName) { fname = pName; }

G4RotationMatrix* G4VPhysicalVolume::GetObjectRotation() const {
  static G4RotationMatrix aRotM;
  aRotM = GetObjectRotationValue();
  return &aRotM;
}

G4RotationMatrix G4VPhysicalVolume::GetObjectRotationValue() const {
  return frot ? frot->inverse() : G4RotationMatrix();
}

G4ThreeVector G4VPhysicalVolume::GetFrameTranslation() const { return frot ? -((*frot) * ftrans) : -ftrans; }

G4PVPlacement::G4PVPlacement(G4RotationMatrix* pRot, const G4ThreeVector& tlate, G4LogicalVolume* pCurrentLogical,
                             const G4String& pName, G4LogicalVolume* pMotherLogical, G4bool pMany, G4int pCopyNo,
                             G4bool pSurfChk)
    : G4VPhysicalVolume(pRot, tlate, pName, pCurrentLogical, nullptr), fmany(pMany), fcopyNo(pCopyNo) {
  if (pCurrentLogical == pMotherLogical && pMotherLogical) {
    G4Exception("G4PVPlacement::G4PVPlacement()", "GeomVol0002", FatalException,
                ("Cannot place a volume inside itself: " + pName).c_str());
  }
  if (pMotherLogical) {
    SetMotherLogical(pMotherLogical);
    pMotherLogical->AddDaughter(this);
    if (pSurfChk) CheckOverlaps();
  }
}

G4PVPlacement::G4PVPlacement(G4RotationMatrix* pRot, const G4ThreeVector& tlate, const G4String& pName,
                             G4LogicalVolume* pLogical, G4VPhysicalVolume* pMother, G4bool pMany, G4int pCopyNo,
                             G4bool pSurfChk)
    : G4PVPlacement(pRot, tlate, pLogical, pName, pMother ? pMother->GetLogicalVolume() : nullptr, pMany, pCopyNo,
                    pSurfChk) {}

G4PVPlacement::~G4PVPlacement() = default;

G4bool G4PVPlacement::CheckOverlaps(G4int res, G4double tol, G4bool verbose, G4int maxErr) {
  G4LogicalVolume* mother = GetMotherLogical();
  if (!mother || res <= 0) return false;
  const G4AffineTransform toMother = G4AffineTransform(frot, frot ? -((*frot) * ftrans) : -ftrans).Inverse();
  G4VSolid* solid = GetLogicalVolume()->GetSolid();
  G4VSolid* motherSolid = mother->GetSolid();
  G4int errors = 0;
  for (G4int i = 0; i < res && errors < maxErr; ++i) {
    const G4ThreeVector local = solid->GetPointOnSurface();
    const G4ThreeVector inMother = toMother.TransformPoint(local);
    if (motherSolid->Inside(inMother) == kOutside && motherSolid->DistanceToIn(inMother) > tol) {
      ++errors;
      if (verbose) {
        G4ExceptionDescription ed;
        ed << "Overlap with mother volume !\n          Overlap is detected for volume " << GetName()
           << " with its mother volume " << mother->GetName() << "\n          local point " << local
           << ", overlapping by at least: " << motherSolid->DistanceToIn(inMother) / mm << " mm";
        G4Exception("G4PVPlacement::CheckOverlaps()", "GeomVol1002", JustWarning, ed);
      }
      continue;
    }
    for (std::size_t k = 0; k < mother->GetNoDaughters(); ++k) {
      G4VPhysicalVolume* sibling = mother->GetDaughter(static_cast<G4int>(k));
      if (sibling == this) continue;
      const G4RotationMatrix* r = sibling->GetRotation();
      const G4AffineTransform toSibling(r, r ? -((*r) * sibling->GetTranslation()) : -sibling->GetTranslation());
      const G4ThreeVector q = toSibling.TransformPoint(inMother);
      G4VSolid* s = sibling->GetLogicalVolume()->GetSolid();
      if (s->Inside(q) == kInside && s->DistanceToOut(q) > tol) {
        ++errors;
        if (verbose) {
          G4ExceptionDescription ed;
          ed << "Overlap with volume already placed !\n          Overlap is detected for volume " << GetName()
             << " with " << sibling->GetName() << " volume's\n          local point " << q
             << ", overlapping by at least: " << s->DistanceToOut(q) / mm << " mm";
          G4Exception("G4PVPlacement::CheckOverlaps()", "GeomVol1002", JustWarning, ed);
        }
        break;
      }
    }
  }
  return errors > 0;
}

// ---------------------------------------------------------- transformations

G4AffineTransform::G4AffineTransform(const G4RotationMatrix* rot, const G4ThreeVector& tlate)
    : tx(tlate.x()), ty(tlate.y()), tz(tlate.z()) {
  if (!rot || rot->isIdentity()) return;
  rxx = rot->xx(), rxy = rot->xy(), rxz = rot->xz();
  ryx = rot->yx(), ryy = rot->yy(), ryz = rot->yz();
  rzx = rot->zx(), rzy = rot->zy(), rzz = rot->zz();
  rotated = true;
}

G4AffineTransform G4AffineTransform::operator*(const G4AffineTransform& b) const {
  G4AffineTransform c;
  c.rxx = b.rxx * rxx + b.rxy * ryx + b.rxz * rzx;
  c.rxy = b.rxx * rxy + b.rxy * ryy + b.rxz * rzy;
  c.rxz = b.rxx * rxz + b.rxy * ryz + b.rxz * rzz;
  c.ryx = b.ryx * rxx + b.ryy * ryx + b.ryz * rzx;
  c.ryy = b.ryx * rxy + b.ryy * ryy + b.ryz * rzy;
  c.ryz = b.ryx * rxz + b.ryy * ryz + b.ryz * rzz;
  c.rzx = b.rzx * rxx + b.rzy * ryx + b.rzz * rzx;
  c.rzy = b.rzx * rxy + b.rzy * ryy + b.rzz * rzy;
  c.rzz = b.rzx * rxz + b.rzy * ryz + b.rzz * rzz;
  const G4ThreeVector t = b.TransformPoint(G4ThreeVector(tx, ty, tz));
  c.tx = t.x(), c.ty = t.y(), c.tz = t.z();
  c.rotated = rotated || b.rotated;
  return c;
}

G4AffineTransform G4AffineTransform::Inverse() const {
  G4AffineTransform inv;
  inv.rxx = rxx, inv.rxy = ryx, inv.rxz = rzx;
  inv.ryx = rxy, inv.ryy = ryy, inv.ryz = rzy;
  inv.rzx = rxz, inv.rzy = ryz, inv.rzz = rzz;
  inv.rotated = rotated;
  const G4ThreeVector t = -inv.TransformAxis(G4ThreeVector(tx, ty, tz));
  inv.tx = t.x(), inv.ty = t.y(), inv.tz = t.z();
  return inv;
}

G4RotationMatrix G4AffineTransform::NetRotation() const {
  return G4RotationMatrix(CLHEP::HepRep3x3(rxx, rxy, rxz, ryx, ryy, ryz, rzx, rzy, rzz));
}

// -------------------------------------------------------------- touchables

G4VPhysicalVolume* G4VTouchable::GetVolume(G4int) const { return nullptr; }
G4VSolid* G4VTouchable::GetSolid(G4int) const { return nullptr; }
G4int G4VTouchable::GetReplicaNumber(G4int) const { return 0; }
G4int G4VTouchable::GetHistoryDepth() const { return 0; }

G4TouchableHistory::G4TouchableHistory(const Level* levels, std::size_t n) : fSize(n) {
  static_assert(std::is_trivially_copyable_v<Level>);
  std::memcpy(fLevels, levels, std::min(n, kInPlace) * sizeof(Level));
  if (n > kInPlace) fDeeper.assign(levels + kInPlace, levels + n);
}

const G4TouchableHistory::Level* G4TouchableHistory::At(G4int depth) const {
  if (depth < 0 || static_cast<std::size_t>(depth) >= fSize) return nullptr;
  const std::size_t i = fSize - 1 - depth;
  return i < kInPlace ? reinterpret_cast<const Level*>(fLevels) + i : &fDeeper[i - kInPlace];
}

const G4ThreeVector& G4TouchableHistory::GetTranslation(G4int depth) const {
  const Level* l = At(depth);
  fTranslation = l ? l->globalToLocal.Inverse().NetTranslation() : G4ThreeVector();
  return fTranslation;
}
const G4RotationMatrix* G4TouchableHistory::GetRotation(G4int depth) const {
  const Level* l = At(depth);
  if (!l) return nullptr;
  fRotation = l->globalToLocal.NetRotation();
  return &fRotation;
}
G4VPhysicalVolume* G4TouchableHistory::GetVolume(G4int depth) const {
  const Level* l = At(depth);
  return l ? l->volume : nullptr;
}
G4VSolid* G4TouchableHistory::GetSolid(G4int depth) const {
  G4VPhysicalVolume* v = GetVolume(depth);
  return v ? v->GetLogicalVolume()->GetSolid() : nullptr;
}
G4int G4TouchableHistory::GetReplicaNumber(G4int depth) const {
  G4VPhysicalVolume* v = GetVolume(depth);
  return v ? v->GetCopyNo() : -1;
}

namespace {
// Free lists of one thread (one per process here); blocks are kept for reuse.
template <std::size_t Size>
struct FreeList {
  std::vector<void*> blocks;
  void* Get() {
    if (blocks.empty()) return ::operator new(Size);
    void* p = blocks.back();
    blocks.pop_back();
    return p;
  }
  void Put(void* p) { blocks.push_back(p); }
  ~FreeList() {
    for (void* p : blocks) ::operator delete(p);
  }
};
FreeList<sizeof(G4TouchableHistory)>& TouchablePool() {
  static FreeList<sizeof(G4TouchableHistory)> pool;
  return pool;
}
FreeList<sizeof(g4standin::HandleCount)>& CountPool() {
  static FreeList<sizeof(g4standin::HandleCount)> pool;
  return pool;
}
}  // namespace

void* G4TouchableHistory::operator new(std::size_t size) {
  return size == sizeof(G4TouchableHistory) ? TouchablePool().Get() : ::operator new(size);
}
void G4TouchableHistory::operator delete(void* p) { TouchablePool().Put(p); }

namespace g4standin {
HandleCount* NewHandleCount() { return static_cast<HandleCount*>(CountPool().Get()); }
void FreeHandleCount(HandleCount* c) { CountPool().Put(c); }
}  // namespace g4standin
