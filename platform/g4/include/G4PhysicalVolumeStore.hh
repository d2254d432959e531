#pragma once

#include <vector>

#include "G4VPhysicalVolume.hh"

// Every physical volume made, in order of creation.
class G4PhysicalVolumeStore : public std::vector<G4VPhysicalVolume*> {
 public:
  static G4PhysicalVolumeStore* GetInstance();
  static void Register(G4VPhysicalVolume* pVolume);
  static void DeRegister(G4VPhysicalVolume* pVolume);
  // Deletes every physical volume in the store.
  static void Clean();
  G4VPhysicalVolume* GetVolume(const G4String& name, G4bool verbose = true, G4bool reverseSearch = false) const;

 private:
  G4PhysicalVolumeStore() = default;
  static G4bool locked;
};
