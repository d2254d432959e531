// The transportation's particle change: besides the kinematics, the
// touchable, material and couple of the volume the track enters.
#pragma once

#include "G4ParticleChange.hh"
#include "G4TouchableHandle.hh"

class G4Material;
class G4MaterialCutsCouple;
class G4VSensitiveDetector;

class G4ParticleChangeForTransport : public G4ParticleChange {
 public:
  G4Step* UpdateStepForAlongStep(G4Step* Step) override;
  G4Step* UpdateStepForPostStep(G4Step* Step) override;
  G4Step* UpdateStepForAtRest(G4Step* Step) override;
  void Initialize(const G4Track&) override;

  const G4TouchableHandle& GetTouchableHandle() const { return fTouchableHandle; }
  void SetTouchableHandle(const G4TouchableHandle& fTouchable) { fTouchableHandle = fTouchable; }
  G4Material* GetMaterialInTouchable() const { return theMaterialChange; }
  void SetMaterialInTouchable(G4Material* fMaterial) { theMaterialChange = fMaterial; }
  const G4MaterialCutsCouple* GetMaterialCutsCoupleInTouchable() const { return theMaterialCutsCoupleChange; }
  void SetMaterialCutsCoupleInTouchable(const G4MaterialCutsCouple* fMaterialCutsCouple) {
    theMaterialCutsCoupleChange = fMaterialCutsCouple;
  }
  G4VSensitiveDetector* GetSensitiveDetectorInTouchable() const { return theSensitiveDetectorChange; }
  void SetSensitiveDetectorInTouchable(G4VSensitiveDetector* fSensitiveDetector) {
    theSensitiveDetectorChange = fSensitiveDetector;
  }
  G4bool GetMomentumChanged() const { return fMomentumChanged; }
  void SetMomentumChanged(G4bool b) { fMomentumChanged = b; }

 private:
  G4TouchableHandle fTouchableHandle;
  G4Material* theMaterialChange = nullptr;
  const G4MaterialCutsCouple* theMaterialCutsCoupleChange = nullptr;
  G4VSensitiveDetector* theSensitiveDetectorChange = nullptr;
  G4bool fMomentumChanged = true;
};
