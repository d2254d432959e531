// Locates points in the volume hierarchy and computes straight-line steps
// to the next boundary and isotropic safeties. After a step that ComputeStep
// limited at a boundary (SetGeometricallyLimitedStep), a relative
// LocateGlobalPointAndSetup enters the daughter or leaves the mother that
// the step reached; EnteredDaughterVolume, ExitedMotherVolume and
// GetGlobalExitNormal then describe that crossing.
#pragma once

#include <vector>

#include "G4AffineTransform.hh"
#include "G4ThreeVector.hh"
#include "globals.hh"

class G4VPhysicalVolume;
class G4LogicalVolume;
class G4TouchableHistory;

class G4Navigator {
 public:
  G4Navigator();
  virtual ~G4Navigator();
  G4Navigator(const G4Navigator&) = delete;
  G4Navigator& operator=(const G4Navigator&) = delete;

  // The step to the next boundary along pDirection, or kInfinity when no
  // boundary lies within the proposed length; pNewSafety gets the safety
  // at the start point.
  virtual G4double ComputeStep(const G4ThreeVector& pGlobalPoint, const G4ThreeVector& pDirection,
                               const G4double pCurrentProposedStepLength, G4double& pNewSafety);
  virtual G4VPhysicalVolume* LocateGlobalPointAndSetup(const G4ThreeVector& point,
                                                       const G4ThreeVector* direction = nullptr,
                                                       const G4bool pRelativeSearch = true,
                                                       const G4bool ignoreDirection = true);
  // The point moved within the current volume (no boundary crossed).
  virtual void LocateGlobalPointWithinVolume(const G4ThreeVector& position);
  virtual G4double ComputeSafety(const G4ThreeVector& globalpoint, const G4double pProposedMaxLength = DBL_MAX,
                                 const G4bool keepState = true);
  virtual G4ThreeVector GetGlobalExitNormal(const G4ThreeVector& point, G4bool* valid);
  virtual G4ThreeVector GetLocalExitNormal(G4bool* valid);

  G4VPhysicalVolume* GetWorldVolume() const { return fTopPhysical; }
  void SetWorldVolume(G4VPhysicalVolume* pWorld);
  G4TouchableHistory* CreateTouchableHistory() const;
  G4bool EnteredDaughterVolume() const { return fEnteredDaughter; }
  G4bool ExitedMotherVolume() const { return fExitedMother; }
  void SetGeometricallyLimitedStep() { fWasLimitedByGeometry = true; }
  void SetPushVerbosity(G4bool mode) { fWarnPush = mode; }
  G4int GetVerboseLevel() const { return fVerbose; }
  void SetVerboseLevel(G4int level) { fVerbose = level; }
  G4bool IsActive() const { return fActive; }
  void Activate(G4bool flag) { fActive = flag; }
  const G4AffineTransform& GetGlobalToLocalTransform() const;
  G4AffineTransform GetLocalToGlobalTransform() const { return GetGlobalToLocalTransform().Inverse(); }
  G4int GetHistoryDepth() const { return static_cast<G4int>(fHistory.size()) - 1; }

 private:
  struct Level {
    G4VPhysicalVolume* volume;
    G4AffineTransform globalToLocal;
  };
  void PushDaughter(G4VPhysicalVolume* daughter, std::size_t index);
  // Index of the daughter that holds the local point, or -1.
  G4int FindDaughter(G4LogicalVolume* mother, const G4ThreeVector& local, const G4ThreeVector* localDir,
                     const G4VPhysicalVolume* blocked);

  std::vector<Level> fHistory;
  G4VPhysicalVolume* fTopPhysical = nullptr;
  G4VPhysicalVolume* fBlockedPhysicalVolume = nullptr;
  G4int fBlockedIndex = -1;
  G4bool fEntering = false;
  G4bool fExiting = false;
  G4bool fEnteredDaughter = false;
  G4bool fExitedMother = false;
  G4bool fWasLimitedByGeometry = false;
  G4bool fExitNormalValid = false;
  G4ThreeVector fCandidateExitNormal;
  G4ThreeVector fGlobalExitNormal;
  G4ThreeVector fStepEndPoint;
  // The entry of the last step into a daughter, for its normal on request.
  G4LogicalVolume* fEntryMother = nullptr;
  G4AffineTransform fEntryGlobalToMother;
  G4ThreeVector fEntryPoint;
  G4int fEntryIndex = -1;
  G4bool fNormalPending = false;
  G4int fNumberZeroSteps = 0;
  G4bool fWarnPush = true;
  G4bool fActive = false;
  G4int fVerbose = 0;
  G4double kCarTolerance;
};
