// A field and the accuracy of propagating charged tracks in it: the chord
// finder (delta chord), delta one step, delta intersection and the relative
// accuracy epsilon (delta one step over the step length, kept between the
// minimum and maximum epsilon).
#pragma once

#include "globals.hh"

class G4Field;
class G4ChordFinder;
class G4Track;

class G4FieldManager {
 public:
  explicit G4FieldManager(G4Field* detectorField = nullptr, G4ChordFinder* pChordFinder = nullptr, G4bool b = true);
  virtual ~G4FieldManager();
  G4FieldManager(const G4FieldManager&) = delete;
  G4FieldManager& operator=(const G4FieldManager&) = delete;

  G4bool SetDetectorField(G4Field* detectorField, G4int failMode = 0);
  const G4Field* GetDetectorField() const { return fDetectorField; }
  G4bool DoesFieldExist() const { return fDetectorField != nullptr; }
  G4bool DoesFieldChangeEnergy() const { return fFieldChangesEnergy; }
  void SetFieldChangesEnergy(G4bool value) { fFieldChangesEnergy = value; }

  void SetChordFinder(G4ChordFinder* aChordFinder) { fChordFinder = aChordFinder; }
  G4ChordFinder* GetChordFinder() { return fChordFinder; }
  const G4ChordFinder* GetChordFinder() const { return fChordFinder; }

  // Kept unless 0 < value and 1 + value > 1.
  G4bool SetMinimumEpsilonStep(G4double newEpsMin);
  G4double GetMinimumEpsilonStep() const { return fEpsilonMin; }
  // Kept unless 0 < value, value >= the minimum and 1 + value > 1.
  G4bool SetMaximumEpsilonStep(G4double newEpsMax);
  G4double GetMaximumEpsilonStep() const { return fEpsilonMax; }
  void SetDeltaOneStep(G4double valueD1step) { fDelta_One_Step_Value = valueD1step; }
  G4double GetDeltaOneStep() const { return fDelta_One_Step_Value; }
  void SetDeltaIntersection(G4double valDeltaInt) { fDelta_Intersection_Val = valDeltaInt; }
  G4double GetDeltaIntersection() const { return fDelta_Intersection_Val; }
  // Delta one step to the value and delta intersection to 0.4 of it.
  void SetAccuraciesWithDeltaOneStep(G4double valDeltaOneStep);
  virtual void ConfigureForTrack(const G4Track*) {}

 private:
  G4Field* fDetectorField;
  G4ChordFinder* fChordFinder;
  G4bool fFieldChangesEnergy = false;
  G4double fEpsilonMin = 5.0e-5;
  G4double fEpsilonMax = 1.0e-3;
  G4double fDelta_One_Step_Value = 0.01;     // mm
  G4double fDelta_Intersection_Val = 0.001;  // mm
};
