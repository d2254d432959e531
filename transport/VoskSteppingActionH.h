// The heating variant of the stepping action: every step books the energy
// deposit, weighted by the fired source's spectrum and scale, as an energy
// density of the element at a random point of the step, and keeps the run
// action's energy totals.
#pragma once

#include "G4UserSteppingAction.hh"

class VoskEventAction;
class VoskRunAction;

class VoskSteppingActionH : public G4UserSteppingAction {
 public:
  VoskSteppingActionH(VoskEventAction* eventAction, VoskRunAction* runAction);
  ~VoskSteppingActionH() override = default;
  void UserSteppingAction(const G4Step* step) override;

  VoskEventAction* fEventAction;
  VoskRunAction* fRunAction;
};
