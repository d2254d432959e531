// A command-scoring mesh: named after its world (a box mesh's own name, or
// the scored logical volume), with its quantities. Each quantity keeps, per
// cell, the statistics of its per-event sums over the run.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "G4StatDouble.hh"
#include "G4THitsMap.hh"
#include "G4ThreeVector.hh"
#include "globals.hh"

class G4LogicalVolume;
class G4Step;

enum class MeshShape { box, cylinder, sphere, realWorldLogVol, probe, undefined = -1 };

using RunScore = G4THitsMap<G4StatDouble>;
using MeshScoreMap = std::map<G4String, RunScore*>;

class G4VScoringMesh {
 public:
  explicit G4VScoringMesh(const G4String& wName);
  virtual ~G4VScoringMesh();
  G4VScoringMesh(const G4VScoringMesh&) = delete;
  G4VScoringMesh& operator=(const G4VScoringMesh&) = delete;

  const G4String& GetWorldName() const { return fWorldName; }
  MeshShape GetShape() const { return fShape; }
  G4bool IsActive() const { return fActive; }
  void Activate(G4bool vl = true) { fActive = vl; }
  void SetSize(G4double size[3]);
  G4ThreeVector GetSize() const { return fSize; }
  void SetCenterPosition(G4double centerPosition[3]);
  G4ThreeVector GetTranslation() const { return fCenterPosition; }
  void SetNumberOfSegments(G4int nSegment[3]);
  void GetNumberOfSegments(G4int nSegment[3]);
  G4LogicalVolume* GetMeshElementLogical() const { return fMeshElementLogical; }
  void SetCopyNumberLevel(G4int val) { copyNumberLevel = val; }
  G4int GetCopyNumberLevel() const { return copyNumberLevel; }

  MeshScoreMap GetScoreMap() const { return fMap; }
  G4bool FindPrimitiveScorer(const G4String& psname) const { return fMap.count(psname) > 0; }
  G4String GetPSUnit(const G4String& psname);
  G4double GetPSUnitValue(const G4String& psname);
  G4String GetCurrentPSUnit() const;
  G4bool IsCurrentPrimitiveScorerNull() const { return fScorers.empty(); }
  void ResetScore();
  void List() const;
  void Dump() const { List(); }

  // Adds a step's contributions to the event sums (weighted by track weight).
  void Score(const G4Step* step);
  // Adds the event sums of every touched cell to the run statistics.
  void EndOfEvent();

 protected:
  // The cell of a step, or -1 outside the mesh.
  virtual G4int CellOf(const G4Step* step) const = 0;
  virtual G4double CellMass(G4int cell, const G4Step* step) = 0;
  G4int NumberOfCells() const { return fNSegment[0] * fNSegment[1] * fNSegment[2]; }

  G4String fWorldName;
  MeshShape fShape = MeshShape::undefined;
  G4bool fActive = true;
  G4ThreeVector fSize;
  G4ThreeVector fCenterPosition;
  G4int fNSegment[3] = {1, 1, 1};
  G4LogicalVolume* fMeshElementLogical = nullptr;
  G4int copyNumberLevel = 0;

 private:
  // The quantities the bundled layer scores, added by the "/score/quantity"
  // commands only (the toolkit adds primitive scorers instead).
  friend class G4ScoringMessenger;
  enum class Quantity { cellCharge, trackLength, energyDeposit, doseDeposit };
  // False when the name is taken.
  G4bool AddQuantity(Quantity q, const G4String& name, const G4String& unit);

  struct Scorer {
    Quantity quantity;
    G4String name;
    G4String unit;
    G4double unitValue;
    RunScore* map;
    std::vector<G4double> event;  // by cell
  };
  MeshScoreMap fMap;
  std::vector<std::unique_ptr<Scorer>> fScorers;
  std::vector<G4int> fTouched;  // cells with event sums
  std::vector<char> fIsTouched;
};
