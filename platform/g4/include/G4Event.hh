// One event: its id and primary vertices (owned).
#pragma once

#include "G4PrimaryVertex.hh"
#include "globals.hh"

class G4Event {
 public:
  G4Event() = default;
  explicit G4Event(G4int evID) : eventID(evID) {}
  ~G4Event();
  G4Event(const G4Event&) = delete;
  G4Event& operator=(const G4Event&) = delete;

  G4int GetEventID() const { return eventID; }
  void SetEventID(G4int i) { eventID = i; }
  void AddPrimaryVertex(G4PrimaryVertex* aPrimaryVertex);
  G4int GetNumberOfPrimaryVertex() const { return numberOfPrimaryVertex; }
  G4PrimaryVertex* GetPrimaryVertex(G4int i = 0) const;
  void SetEventAborted() { eventAborted = true; }
  G4bool IsAborted() const { return eventAborted; }
  void Print() const { G4cout << "G4Event " << eventID << G4endl; }

 private:
  G4int eventID = 0;
  G4PrimaryVertex* thePrimaryVertex = nullptr;
  G4PrimaryVertex* thePrimaryVertexTail = nullptr;
  G4int numberOfPrimaryVertex = 0;
  G4bool eventAborted = false;
};
