// A solid with its material and daughters. Logical volumes enter the
// logical-volume store when made and leave it when deleted.
#pragma once

#include <memory>
#include <vector>

#include "geomdefs.hh"
#include "globals.hh"

class G4VSolid;
class G4Material;
class G4VPhysicalVolume;
class G4FieldManager;
class G4VSensitiveDetector;
class G4UserLimits;
class G4MaterialCutsCouple;
class G4Region;
class G4SmartVoxelHeader;

class G4LogicalVolume {
 public:
  G4LogicalVolume(G4VSolid* pSolid, G4Material* pMaterial, const G4String& name, G4FieldManager* pFieldMgr = nullptr,
                  G4VSensitiveDetector* pSDetector = nullptr, G4UserLimits* pULimits = nullptr,
                  G4bool optimise = true);
  virtual ~G4LogicalVolume();
  G4LogicalVolume(const G4LogicalVolume&) = delete;
  G4LogicalVolume& operator=(const G4LogicalVolume&) = delete;
  G4bool operator==(const G4LogicalVolume& lv) const { return this == &lv; }

  const G4String& GetName() const { return fName; }
  void SetName(const G4String& pName);
  std::size_t GetNoDaughters() const { return fDaughters.size(); }
  G4VPhysicalVolume* GetDaughter(const G4int i) const { return fDaughters[i]; }
  void AddDaughter(G4VPhysicalVolume* p);
  G4bool IsDaughter(const G4VPhysicalVolume* p) const;
  G4bool IsAncestor(const G4VPhysicalVolume* p) const;
  void RemoveDaughter(const G4VPhysicalVolume* p);
  void ClearDaughters();
  G4int TotalVolumeEntities() const;
  EVolume CharacteriseDaughters() const;

  G4VSolid* GetSolid() const { return fSolid; }
  void SetSolid(G4VSolid* pSolid) { fSolid = pSolid; }
  G4Material* GetMaterial() const { return fMaterial; }
  void SetMaterial(G4Material* pMaterial) { fMaterial = pMaterial; }
  // Mass of the volume with its daughters: own volume less the daughters'
  // times the own density, plus the daughters' masses.
  G4double GetMass(G4bool forced = false, G4bool propagate = true, G4Material* parMaterial = nullptr);
  void ResetMass() { fMass = 0.; }

  G4FieldManager* GetFieldManager() const { return fFieldManager; }
  void SetFieldManager(G4FieldManager* pFieldMgr, G4bool forceToAllDaughters);
  G4VSensitiveDetector* GetSensitiveDetector() const { return fSensitiveDetector; }
  void SetSensitiveDetector(G4VSensitiveDetector* pSDetector) { fSensitiveDetector = pSDetector; }
  G4UserLimits* GetUserLimits() const { return fUserLimits; }
  void SetUserLimits(G4UserLimits* pULimits) { fUserLimits = pULimits; }
  const G4MaterialCutsCouple* GetMaterialCutsCouple() const { return fCutsCouple; }
  void SetMaterialCutsCouple(G4MaterialCutsCouple* cuts) { fCutsCouple = cuts; }
  G4bool IsRootRegion() const { return false; }
  G4Region* GetRegion() const { return nullptr; }
  G4double GetSmartless() const { return fSmartless; }
  void SetSmartless(G4double s) { fSmartless = s; }
  G4bool IsToOptimise() const { return fOptimise; }
  void SetOptimisation(G4bool optim) { fOptimise = optim; }
  virtual G4bool IsExtended() const { return false; }

  // The navigator's spatial index of the daughters, built when the
  // geometry is closed and dropped when the daughters change.
  G4SmartVoxelHeader* GetVoxelHeader() const { return fVoxel.get(); }
  void SetVoxelHeader(G4SmartVoxelHeader* pVoxel);

 private:
  std::vector<G4VPhysicalVolume*> fDaughters;
  G4FieldManager* fFieldManager;
  G4Material* fMaterial;
  G4String fName;
  G4VSensitiveDetector* fSensitiveDetector;
  G4VSolid* fSolid;
  G4UserLimits* fUserLimits;
  G4MaterialCutsCouple* fCutsCouple = nullptr;
  G4double fSmartless = 2.0;
  G4double fMass = 0.;
  G4bool fOptimise;
  std::shared_ptr<G4SmartVoxelHeader> fVoxel;
};
