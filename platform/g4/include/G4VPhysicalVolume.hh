// A placed logical volume. The rotation is the frame rotation: a point p
// of the mother is at rot (p - translation) in the daughter.
#pragma once

#include "G4RotationMatrix.hh"
#include "G4ThreeVector.hh"
#include "geomdefs.hh"
#include "globals.hh"

class G4LogicalVolume;

class G4VPhysicalVolume {
 public:
  G4VPhysicalVolume(G4RotationMatrix* pRot, const G4ThreeVector& tlate, const G4String& pName,
                    G4LogicalVolume* pLogical, G4VPhysicalVolume* pMother);
  virtual ~G4VPhysicalVolume();
  G4VPhysicalVolume(const G4VPhysicalVolume&) = delete;
  G4VPhysicalVolume& operator=(const G4VPhysicalVolume&) = delete;
  G4bool operator==(const G4VPhysicalVolume& p) const { return this == &p; }

  const G4ThreeVector GetTranslation() const { return ftrans; }
  void SetTranslation(const G4ThreeVector& v) { ftrans = v; }
  const G4RotationMatrix* GetRotation() const { return frot; }
  G4RotationMatrix* GetRotation() { return frot; }
  void SetRotation(G4RotationMatrix* pRot) { frot = pRot; }
  G4RotationMatrix* GetObjectRotation() const;
  G4RotationMatrix GetObjectRotationValue() const;
  G4ThreeVector GetObjectTranslation() const { return ftrans; }
  const G4RotationMatrix* GetFrameRotation() const { return frot; }
  G4ThreeVector GetFrameTranslation() const;

  G4LogicalVolume* GetLogicalVolume() const { return flogical; }
  void SetLogicalVolume(G4LogicalVolume* pLogical) { flogical = pLogical; }
  G4LogicalVolume* GetMotherLogical() const { return flmother; }
  void SetMotherLogical(G4LogicalVolume* pMother) { flmother = pMother; }
  const G4String& GetName() const { return fname; }
  void SetName(const G4String& pName);
  G4int GetMultiplicity() const { return 1; }

  virtual G4bool IsMany() const = 0;
  virtual G4int GetCopyNo() const = 0;
  virtual void SetCopyNo(G4int CopyNo) = 0;
  virtual G4bool IsReplicated() const = 0;
  virtual G4bool IsParameterised() const = 0;
  virtual G4bool CheckOverlaps(G4int = 1000, G4double = 0., G4bool = true, G4int = 1) { return false; }
  virtual EVolume VolumeType() const = 0;

 protected:
  G4RotationMatrix* frot;
  G4ThreeVector ftrans;

 private:
  G4LogicalVolume* flogical;
  G4String fname;
  G4LogicalVolume* flmother;
};
