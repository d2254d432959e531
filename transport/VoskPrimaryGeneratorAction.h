// The primary generator of the transport: a General Particle Source that the
// source macros drive through "/gps/" commands.
#pragma once

#include <memory>

#include "G4GeneralParticleSource.hh"
#include "G4VUserPrimaryGeneratorAction.hh"

class VoskPrimaryGeneratorAction : public G4VUserPrimaryGeneratorAction {
 public:
  VoskPrimaryGeneratorAction();
  ~VoskPrimaryGeneratorAction() override;
  void GeneratePrimaries(G4Event* event) override;

  G4GeneralParticleSource* GetParticleSource() const { return fParticleSource.get(); }
  // The index of the source that fired last (or that the commands address).
  int SourceIndex() const { return fParticleSource->GetCurrentSourceIndex(); }

 private:
  std::unique_ptr<G4GeneralParticleSource> fParticleSource;
};
