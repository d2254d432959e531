// A single placement of a logical volume in its mother, with an optional
// frame rotation (not owned). With pSurfChk the placement is checked for
// overlaps with its mother and siblings (warnings only).
#pragma once

#include "G4VPhysicalVolume.hh"

class G4PVPlacement : public G4VPhysicalVolume {
 public:
  G4PVPlacement(G4RotationMatrix* pRot, const G4ThreeVector& tlate, G4LogicalVolume* pCurrentLogical,
                const G4String& pName, G4LogicalVolume* pMotherLogical, G4bool pMany, G4int pCopyNo,
                G4bool pSurfChk = false);
  G4PVPlacement(G4RotationMatrix* pRot, const G4ThreeVector& tlate, const G4String& pName,
                G4LogicalVolume* pLogical, G4VPhysicalVolume* pMother, G4bool pMany, G4int pCopyNo,
                G4bool pSurfChk = false);
  ~G4PVPlacement() override;

  G4int GetCopyNo() const override { return fcopyNo; }
  void SetCopyNo(G4int CopyNo) override { fcopyNo = CopyNo; }
  G4bool IsMany() const override { return fmany; }
  G4bool IsReplicated() const override { return false; }
  G4bool IsParameterised() const override { return false; }
  EVolume VolumeType() const override { return kNormal; }
  G4bool CheckOverlaps(G4int res = 1000, G4double tol = 0., G4bool verbose = true, G4int maxErr = 1) override;

 private:
  G4bool fmany;
  G4int fcopyNo;
};
