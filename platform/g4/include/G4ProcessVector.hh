#pragma once

#include <vector>

#include "globals.hh"

class G4VProcess;

class G4ProcessVector {
 public:
  G4ProcessVector() = default;
  std::size_t entries() const { return pProcVector.size(); }
  std::size_t size() const { return pProcVector.size(); }
  G4VProcess* operator[](G4int i) const { return pProcVector[i]; }
  G4VProcess* operator()(G4int i) const { return pProcVector[i]; }
  G4VProcess*& operator[](G4int i) { return pProcVector[i]; }
  G4int index(G4VProcess* aProcess) const;
  G4bool contains(G4VProcess* aProcess) const { return index(aProcess) >= 0; }
  G4bool insert(G4VProcess* aProcess) {
    pProcVector.push_back(aProcess);
    return true;
  }
  G4bool insertAt(G4int i, G4VProcess* aProcess);
  G4VProcess* removeAt(G4int i);
  G4VProcess* removeLast();
  void clear() { pProcVector.clear(); }

 private:
  std::vector<G4VProcess*> pProcVector;
};
