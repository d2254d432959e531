// All particle definitions by name (iteration in name order) and PDG code.
#pragma once

#include <map>

#include "G4ParticleDefinition.hh"
#include "globals.hh"

class G4IonTable;

template <class K, class V>
class G4ParticleTableIterator {
 public:
  using Map = std::map<K, V, std::less<K>>;
  explicit G4ParticleTableIterator(Map& adict) : mydict(&adict) {}
  // Restarts the walk; by default the ions of the ion table are skipped.
  void reset(G4bool ifSkipIon = true) {
    defined = false;
    skipIons = ifSkipIon;
  }
  G4bool operator()() {
    it = defined ? std::next(it) : mydict->begin();
    defined = true;
    while (skipIons && it != mydict->end() && it->second->IsGeneralIon()) ++it;
    return it != mydict->end();
  }
  G4bool operator++() { return (*this)(); }
  const K& key() const { return it->first; }
  V value() const { return it->second; }

 private:
  Map* mydict;
  typename Map::iterator it;
  G4bool defined = false;
  G4bool skipIons = true;
};

class G4ParticleTable {
 public:
  using G4PTblDictionary = std::map<G4String, G4ParticleDefinition*, std::less<G4String>>;
  using G4PTblDicIterator = G4ParticleTableIterator<G4String, G4ParticleDefinition*>;

  static G4ParticleTable* GetParticleTable();

  G4ParticleDefinition* FindParticle(const G4String& particle_name);
  G4ParticleDefinition* FindParticle(G4int PDGEncoding);
  G4ParticleDefinition* FindParticle(const G4ParticleDefinition* particle);
  G4ParticleDefinition* FindAntiParticle(G4int PDGEncoding) { return FindParticle(-PDGEncoding); }
  G4bool contains(const G4String& particle_name) const { return fDictionary.count(particle_name) > 0; }
  G4int entries() const { return static_cast<G4int>(fDictionary.size()); }
  G4int size() const { return entries(); }
  G4ParticleDefinition* GetParticle(G4int index) const;
  const G4String& GetParticleName(G4int index) const;
  G4PTblDicIterator* GetIterator() const { return fIterator; }
  G4IonTable* GetIonTable() const { return fIonTable; }
  G4ParticleDefinition* GetGenericIon() const { return genericIon; }
  void SetGenericIon(G4ParticleDefinition* gi) { genericIon = gi; }

  G4ParticleDefinition* Insert(G4ParticleDefinition* particle);
  G4ParticleDefinition* Remove(G4ParticleDefinition* particle);
  void DumpTable(const G4String& particle_name = "ALL");
  void SetVerboseLevel(G4int value) { verboseLevel = value; }
  G4int GetVerboseLevel() const { return verboseLevel; }
  void SetReadiness(G4bool val = true) { readyToUse = val; }
  G4bool GetReadiness() const { return readyToUse; }

 private:
  G4ParticleTable();
  G4PTblDictionary fDictionary;
  std::map<G4int, G4ParticleDefinition*> fEncodingDictionary;
  G4PTblDicIterator* fIterator;
  G4IonTable* fIonTable;
  G4ParticleDefinition* genericIon = nullptr;
  G4int verboseLevel = 1;
  G4bool readyToUse = false;
};
