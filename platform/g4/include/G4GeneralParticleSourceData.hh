// The sources of the General Particle Source, their relative intensities
// and the current source (the one the commands address, and after an event
// the one that fired). There is one default source.
#pragma once

#include <vector>

#include "globals.hh"

class G4SingleParticleSource;

class G4GeneralParticleSourceData {
 public:
  static G4GeneralParticleSourceData* Instance();
  ~G4GeneralParticleSourceData();
  G4GeneralParticleSourceData(const G4GeneralParticleSourceData&) = delete;
  G4GeneralParticleSourceData& operator=(const G4GeneralParticleSourceData&) = delete;

  G4int GetSourceVectorSize() const { return static_cast<G4int>(sourceVector.size()); }
  G4SingleParticleSource* GetCurrentSource(G4int idx);
  G4SingleParticleSource* GetCurrentSource() const { return currentSource; }
  G4int GetCurrentSourceIdx() const { return currentSourceIdx; }
  void SetCurrentSourceID(G4int idx);
  G4double GetIntensity(G4int idx) const { return sourceIntensity.at(idx); }
  G4double GetSourceProbability(G4int idx);
  void SetCurrentSourceIntensity(G4double intensity);
  void AddASource(G4double intensity);
  void DeleteASource(G4int idx);
  void ClearSources();
  // Back to one default source.
  void Reset();
  void Normalise();
  void SetMultipleVertex(G4bool av) { multiple_vertex = av; }
  G4bool GetMultipleVertex() const { return multiple_vertex; }
  void SetFlatSampling(G4bool av) {
    flat_sampling = av;
    normalised = false;
  }
  G4bool GetFlatSampling() const { return flat_sampling; }
  void SetVerbosityAllSources(G4int vl);
  void IntensityNormalise() { Normalise(); }

 private:
  G4GeneralParticleSourceData();
  std::vector<G4SingleParticleSource*> sourceVector;
  std::vector<G4double> sourceIntensity;
  std::vector<G4double> sourceProbability;
  G4SingleParticleSource* currentSource = nullptr;
  G4int currentSourceIdx = 0;
  G4bool multiple_vertex = false;
  G4bool flat_sampling = false;
  G4bool normalised = false;
};
