// Base of the objects that carry out UI commands.
#pragma once

#include "G4UIcommand.hh"
#include "globals.hh"

class G4UIdirectory;

class G4UImessenger {
 public:
  G4UImessenger() = default;
  virtual ~G4UImessenger() = default;
  virtual G4String GetCurrentValue(G4UIcommand* command);
  virtual void SetNewValue(G4UIcommand* command, G4String newValue);
  G4bool CommandsShouldBeInMaster() const { return commandsShouldBeInMaster; }

 protected:
  G4bool commandsShouldBeInMaster = false;
};
