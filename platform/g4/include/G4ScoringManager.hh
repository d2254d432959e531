// The command-based scoring manager: its meshes and the "/score/" commands,
// which exist from the first GetScoringManager on. The run manager deletes
// it with itself.
#pragma once

#include <memory>
#include <vector>

#include "G4VScoringMesh.hh"
#include "globals.hh"

class G4ScoringMessenger;

class G4ScoringManager {
 public:
  static G4ScoringManager* GetScoringManager();
  static G4ScoringManager* GetScoringManagerIfExist();
  ~G4ScoringManager();
  G4ScoringManager(const G4ScoringManager&) = delete;
  G4ScoringManager& operator=(const G4ScoringManager&) = delete;

  void SetVerboseLevel(G4int vl) { verboseLevel = vl; }
  G4int GetVerboseLevel() const { return verboseLevel; }
  std::size_t GetNumberOfMesh() const { return fMeshVec.size(); }
  G4VScoringMesh* GetMesh(G4int i) const { return fMeshVec.at(i).get(); }
  G4String GetWorldName(G4int i) const { return fMeshVec.at(i)->GetWorldName(); }
  G4VScoringMesh* FindMesh(const G4String& wName);
  G4VScoringMesh* GetCurrentMesh() const { return fCurrentMesh; }
  void SetCurrentMesh(G4VScoringMesh* mesh) { fCurrentMesh = mesh; }
  void CloseCurrentMesh() { fCurrentMesh = nullptr; }
  // Takes ownership.
  void RegisterScoringMesh(G4VScoringMesh* scM);
  void List() const;
  void Dump() const { List(); }

 private:
  G4ScoringManager();
  static G4ScoringManager* fSManager;
  std::vector<std::unique_ptr<G4VScoringMesh>> fMeshVec;
  G4VScoringMesh* fCurrentMesh = nullptr;
  std::unique_ptr<G4ScoringMessenger> fMessenger;
  G4int verboseLevel = 0;
};
