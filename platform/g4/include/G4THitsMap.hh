// A map of hits by cell index, owning its hits.
#pragma once

#include <map>

#include "globals.hh"

template <typename T>
class G4THitsMap {
 public:
  using map_type = std::map<G4int, T*>;

  G4THitsMap() = default;
  G4THitsMap(const G4String& detName, const G4String& colNam) : SDname(detName), collectionName(colNam) {}
  virtual ~G4THitsMap() { clear(); }
  G4THitsMap(const G4THitsMap&) = delete;
  G4THitsMap& operator=(const G4THitsMap&) = delete;

  map_type* GetMap() const { return const_cast<map_type*>(&theHitsMap); }
  T* operator[](G4int key) const {
    auto it = theHitsMap.find(key);
    return it == theHitsMap.end() ? nullptr : it->second;
  }
  // Adds to the hit of that key (made on first use); returns the number of hits.
  std::size_t add(const G4int& key, const T& aHit) {
    auto it = theHitsMap.find(key);
    if (it == theHitsMap.end())
      theHitsMap[key] = new T(aHit);
    else
      *it->second += aHit;
    return theHitsMap.size();
  }
  std::size_t set(const G4int& key, const T& aHit) {
    auto it = theHitsMap.find(key);
    if (it == theHitsMap.end())
      theHitsMap[key] = new T(aHit);
    else
      *it->second = aHit;
    return theHitsMap.size();
  }
  std::size_t entries() const { return theHitsMap.size(); }
  std::size_t GetSize() const { return theHitsMap.size(); }
  void clear() {
    for (auto& h : theHitsMap) delete h.second;
    theHitsMap.clear();
  }
  const G4String& GetName() const { return collectionName; }
  const G4String& GetSDname() const { return SDname; }

 private:
  map_type theHitsMap;
  G4String SDname;
  G4String collectionName;
};
