// Holds the tracking navigator.
#pragma once

#include "G4Navigator.hh"

class G4TransportationManager {
 public:
  static G4TransportationManager* GetTransportationManager();
  G4Navigator* GetNavigatorForTracking() const { return fNavigator; }
  void SetNavigatorForTracking(G4Navigator* newNavigator) { fNavigator = newNavigator; }
  void SetWorldForTracking(G4VPhysicalVolume* theWorld) { fNavigator->SetWorldVolume(theWorld); }
  std::size_t GetNoWorlds() const { return fNavigator->GetWorldVolume() ? 1 : 0; }

 private:
  G4TransportationManager();
  G4Navigator* fNavigator;
};
