// A run manager of the test's own over `world`, with the program's physics
// list (its "local" electromagnetic constructor) and action set on the
// transport input `x`, initialised, with the run action's one-time set-up
// done. The caller deletes the run manager.
#pragma once

#include "G4RunManager.hh"
#include "core/Globals.h"
#include "transport/PhysicsList.h"
#include "transport/VoskActions.h"
#include "transport/VoskRunAction.h"

namespace transporttest {

// The process globals of an MPI test, rank 0 in control, the NIEL mode off.
inline void WorldRanks() {
  WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
  WMPI_Comm_size(WMPI_COMM_WORLD, &kWorldSize);
  kMPIControl = 0;
  kBERT_NIEL = false;
}

inline VoskRunAction& StartActions(G4VPhysicalVolume* world, Extract& x, BaseTree* tree, const VoskRunOptions& options) {
  auto* rm = new G4RunManager;
  rm->SetUserInitialization(new VoskDetectorConstruction(world));
  auto* physics = new PhysicsList;
  physics->AddPhysicsList("local");
  rm->SetUserInitialization(physics);
  auto* actions = new VoskActionInitialization;
  actions->fExtract = &x;
  actions->fTree = tree;
  actions->fOptions = options;
  rm->SetUserInitialization(actions);
  rm->Initialize();
  actions->fRunAction->Initial();
  return *actions->fRunAction;
}

}  // namespace transporttest
