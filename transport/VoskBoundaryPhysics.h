// The physics side of the boundary box: a forced discrete process on every
// particle that, when a step leaves the boundary cell through one of its
// configured faces, reflects the direction (reflecting box) or moves the
// point to the opposite face (periodic box).
//
// Face bits: 1 x-minus, 2 x-plus, 4 y-minus, 8 y-plus, 16 z-minus, 32 z-plus.
#pragma once

#include <memory>

#include "G4ThreeVector.hh"
#include "G4VDiscreteProcess.hh"
#include "G4VParticleChange.hh"
#include "G4VPhysicsConstructor.hh"

enum VoskBoundaryType : int { kBoundaryNone = 0, kBoundaryReflecting = 1, kBoundaryPeriodic = 2 };

// The face bit on the crossed axis of a step leaving the cell at `position`
// with an exit normal parallel to that axis: the face nearer to the point, 0
// for a normal parallel to no axis.
int CrossedFace(const G4ThreeVector& normal, const G4ThreeVector& position, const G4ThreeVector& lower,
                const G4ThreeVector& upper);

class VoskBoundaryParticleChange : public G4VParticleChange {
 public:
  explicit VoskBoundaryParticleChange(int planes) : fPlanes(planes) {}
  VoskBoundaryParticleChange(const VoskBoundaryParticleChange&) = delete;
  VoskBoundaryParticleChange& operator=(const VoskBoundaryParticleChange&) = delete;
  ~VoskBoundaryParticleChange() override = default;

  G4Step* UpdateStepForPostStep(G4Step* step) override;
  void DumpInfo() const override;
  virtual void TransformMomentum(int planes, double x, double y, double z);
  virtual void TransformPosition(int planes, double x, double y, double z);

  void InitializeForPostStep(const G4Track& track);
  void ProposeBoundary(int code) { fCrossed = code; }
  void SetBounds(const G4ThreeVector& lower, const G4ThreeVector& upper) {
    fLower = lower;
    fUpper = upper;
  }
  void ProposeMomentumDirection(const G4ThreeVector& d) { TransformMomentum(fPlanes, d.x(), d.y(), d.z()); }
  void ProposeMomentumDirection(double x, double y, double z) { TransformMomentum(fPlanes, x, y, z); }
  void ProposePosition(const G4ThreeVector& p) { TransformPosition(fPlanes, p.x(), p.y(), p.z()); }
  void ProposePosition(double x, double y, double z) { TransformPosition(fPlanes, x, y, z); }
  const G4ThreeVector& GetProposedMomentumDirection() const { return fDirection; }
  const G4ThreeVector& GetProposedPosition() const { return fPosition; }
  const G4Track* GetCurrentTrack() const { return fTrack; }

 protected:
  G4ThreeVector fDirection, fPosition, fLower, fUpper;
  int fCrossed = 0;
  int fPlanes;
  const G4Track* fTrack = nullptr;
};

class VoskReflectiveBoundaryChange : public VoskBoundaryParticleChange {
 public:
  using VoskBoundaryParticleChange::VoskBoundaryParticleChange;
  void TransformMomentum(int planes, double x, double y, double z) override;
};

class VoskPeriodicBoundaryChange : public VoskBoundaryParticleChange {
 public:
  using VoskBoundaryParticleChange::VoskBoundaryParticleChange;
  void TransformPosition(int planes, double x, double y, double z) override;
};

class VoskBoundaryProcess : public G4VDiscreteProcess {
 public:
  VoskBoundaryProcess(VoskBoundaryParticleChange* change, const G4String& name, int planes,
                      G4ProcessType type = fNotDefined);
  ~VoskBoundaryProcess() override;
  VoskBoundaryProcess(const VoskBoundaryProcess&) = delete;
  VoskBoundaryProcess& operator=(const VoskBoundaryProcess&) = delete;

  G4VParticleChange* PostStepDoIt(const G4Track& track, const G4Step& step) override;
  G4bool IsApplicable(const G4ParticleDefinition& particle) override;
  G4double GetMeanFreePath(const G4Track& track, G4double previousStepSize, G4ForceCondition* condition) override;

 private:
  VoskBoundaryParticleChange* fChange;
  int fPlanes;
};

class VoskBoundaryPhysics : public G4VPhysicsConstructor {
 public:
  // The registry's instance: no face, so its process never changes a track.
  VoskBoundaryPhysics() : VoskBoundaryPhysics("BOUND", 0, kBoundaryReflecting) {}
  VoskBoundaryPhysics(const G4String& name, int planes, VoskBoundaryType type)
      : G4VPhysicsConstructor(name), fPlanes(planes), fType(type) {}
  void ConstructParticle() override {}
  void ConstructProcess() override;
  void Construct() {
    ConstructParticle();
    ConstructProcess();
  }
  // Throws std::logic_error for a type that is neither reflecting nor periodic.
  void ConstructParticleChange();

 private:
  int fPlanes;
  int fType;
  VoskBoundaryParticleChange* fChange = nullptr;  // owned by fProcess
  // The process managers only refer to the process, so it lives as long as
  // this constructor does.
  std::unique_ptr<VoskBoundaryProcess> fProcess;
};
