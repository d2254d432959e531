// Limits curved-path steps so that the chord of each sub-step passes within
// delta chord of the path, and holds the integration driver.
#pragma once

#include "G4VIntegrationDriver.hh"

class G4ChordFinder {
 public:
  explicit G4ChordFinder(G4VIntegrationDriver* pIntegrationDriver);
  virtual ~G4ChordFinder();
  G4ChordFinder(const G4ChordFinder&) = delete;
  G4ChordFinder& operator=(const G4ChordFinder&) = delete;

  G4double GetDeltaChord() const { return fDeltaChord; }
  void SetDeltaChord(G4double newval) { fDeltaChord = newval; }
  G4VIntegrationDriver* GetIntegrationDriver() { return fIntgrDriver; }
  void SetIntegrationDriver(G4VIntegrationDriver* driver) { fIntgrDriver = driver; }
  void SetVerbose(G4int newvalue = 1) { fStatsVerbose = newvalue; }

 private:
  G4double fDeltaChord;
  G4VIntegrationDriver* fIntgrDriver;
  G4int fStatsVerbose = 0;
};
