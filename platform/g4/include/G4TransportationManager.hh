// Holds the tracking navigator and the global field manager (no field
// until one is set).
#pragma once

#include "G4Navigator.hh"

class G4FieldManager;

class G4TransportationManager {
 public:
  static G4TransportationManager* GetTransportationManager();
  G4Navigator* GetNavigatorForTracking() const { return fNavigator; }
  void SetNavigatorForTracking(G4Navigator* newNavigator) { fNavigator = newNavigator; }
  void SetWorldForTracking(G4VPhysicalVolume* theWorld) { fNavigator->SetWorldVolume(theWorld); }
  std::size_t GetNoWorlds() const { return fNavigator->GetWorldVolume() ? 1 : 0; }
  G4FieldManager* GetFieldManager() const { return fFieldManager; }
  void SetFieldManager(G4FieldManager* newFieldManager) { fFieldManager = newFieldManager; }

 private:
  G4TransportationManager();
  G4Navigator* fNavigator;
  G4FieldManager* fFieldManager;
};
