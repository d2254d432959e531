#pragma once

class G4VPhysicalVolume;

class G4VUserDetectorConstruction {
 public:
  G4VUserDetectorConstruction() = default;
  virtual ~G4VUserDetectorConstruction() = default;
  virtual G4VPhysicalVolume* Construct() = 0;
  virtual void ConstructSDandField() {}
  virtual void CloneSD() {}
  virtual void CloneF() {}
};
