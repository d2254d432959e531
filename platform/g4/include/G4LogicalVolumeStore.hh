#pragma once

#include <map>
#include <vector>

#include "G4LogicalVolume.hh"

// Every logical volume made, in order of creation.
class G4LogicalVolumeStore : public std::vector<G4LogicalVolume*> {
 public:
  static G4LogicalVolumeStore* GetInstance();
  static void Register(G4LogicalVolume* pVolume);
  static void DeRegister(G4LogicalVolume* pVolume);
  // Deletes every logical volume in the store.
  static void Clean();
  // The first (or with reverseSearch the last) volume of that name; a
  // warning and nullptr when there is none and verbose is set.
  G4LogicalVolume* GetVolume(const G4String& name, G4bool verbose = true, G4bool reverseSearch = false) const;
  // Rebuilds the name index after volumes were renamed, added or removed.
  void UpdateMap();
  G4bool IsMapValid() const { return mvalid; }
  void SetMapValid(G4bool val) { mvalid = val; }
  const std::map<G4String, std::vector<G4LogicalVolume*>>& GetMap() const { return bmap; }

 private:
  G4LogicalVolumeStore() = default;
  std::map<G4String, std::vector<G4LogicalVolume*>> bmap;
  G4bool mvalid = false;
  static G4bool locked;
};
