#pragma once

class G4Event;

class G4VUserPrimaryGeneratorAction {
 public:
  G4VUserPrimaryGeneratorAction() = default;
  virtual ~G4VUserPrimaryGeneratorAction() = default;
  virtual void GeneratePrimaries(G4Event* anEvent) = 0;
};
