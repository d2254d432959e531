// Command-based scoring: statistics, meshes, the scoring manager and its
// "/score/" commands, and the run kernel's hooks into them.
#include <algorithm>
#include <cmath>

#include "G4GenericAnalysisManager.hh"
#include "G4LogicalVolume.hh"
#include "G4LogicalVolumeStore.hh"
#include "G4Material.hh"
#include "G4ScoringBox.hh"
#include "G4ScoringManager.hh"
#include "G4ScoringRealWorld.hh"
#include "G4Step.hh"
#include "G4SystemOfUnits.hh"
#include "G4Track.hh"
#include "G4UIcmdWith3VectorAndUnit.hh"
#include "G4UIcmdWithAString.hh"
#include "G4UIcmdWithAnInteger.hh"
#include "G4UIcmdWithoutParameter.hh"
#include "G4UIcommandStatus.hh"
#include "G4UIdirectory.hh"
#include "G4UImessenger.hh"
#include "G4UnitsTable.hh"
#include "G4VPhysicalVolume.hh"
#include "G4VTouchable.hh"
#include "ModelSet.hh"
#include "ScoringHooks.hh"
#include "UItext.hh"

// ------------------------------------------------------------- statistics

void G4StatDouble::reset() {
  m_n = 0;
  m_sum_w = m_sum_w2 = m_sum_wx = m_sum_wx2 = 0.;
  // mean() and rms() multiply by this factor, so a reset object reports its raw values again.
  m_scale = 1.;
}

// Only running sums are kept, so mean and rms can be computed at any moment and no entry is
// stored. Filling 2 and then 4 with weight 1 leaves n = 2, sum_w = 2, sum_wx = 6 and sum_wx2 = 20.
void G4StatDouble::fill(G4double x, G4double weight) {
  m_n += 1;
  m_sum_w += weight;
  m_sum_w2 += weight * weight;
  m_sum_wx += weight * x;
  m_sum_wx2 += weight * x * x;
}

// With no weight collected the result is 0 instead of a division by zero.
G4double G4StatDouble::mean() const { return m_sum_w != 0. ? m_scale * m_sum_wx / m_sum_w : 0.; }

// Divides by a weight sum from the caller, such as a number of events. This matters because
// EndOfEvent() fills only events with a nonzero score: with a sum_wx of 6 from 2 filled events,
// mean() gives 3, while mean(10) gives 0.6 per event.
G4double G4StatDouble::mean(G4double ext_sum_w) const { return ext_sum_w != 0. ? m_scale * m_sum_wx / ext_sum_w : 0.; }

G4double G4StatDouble::rms(G4double sum_wx, G4double sum_wx2, G4double sum_w, G4int n) {
  // A single entry has no spread, and the n - 1 below would be zero for it.
  if (n <= 1 || sum_w == 0.) return 0.;
  const G4double mx = sum_wx / sum_w;
  const G4double var = sum_wx2 / sum_w - mx * mx;
  // Rounding can push the variance of nearly equal values slightly below zero, which the test
  // keeps away from sqrt. The factor n / (n - 1) makes it the sample variance: for 2 and 4, mx = 3
  // and var = 20/2 - 9 = 1, so the result is sqrt(1 * 2/1), about 1.41.
  return var > 0. ? std::sqrt(var * n / (n - 1.)) : 0.;
}

G4double G4StatDouble::rms() { return m_scale * rms(m_sum_wx, m_sum_wx2, m_sum_w, m_n); }

// Takes entries that were never filled into account as zeros. With the sums of 2 and 4 but 10
// events, mx = 0.6 and var = 2 - 0.36 = 1.64, which gives about 1.35.
G4double G4StatDouble::rms(G4double ext_sum_w, G4int ext_n) {
  return m_scale * rms(m_sum_wx, m_sum_wx2, ext_sum_w, ext_n);
}

// Adding the sums gives the same result as filling every entry into one object, so the order of
// merging does not matter beyond rounding. The pointer must not be null.
void G4StatDouble::add(const G4StatDouble* ptr) {
  m_n += ptr->n();
  m_sum_w += ptr->sum_w();
  m_sum_w2 += ptr->sum_w2();
  m_sum_wx += ptr->sum_wx();
  m_sum_wx2 += ptr->sum_wx2();
}

// ------------------------------------------------------------------ meshes

G4VScoringMesh::G4VScoringMesh(const G4String& wName) : fWorldName(wName) {}

G4VScoringMesh::~G4VScoringMesh() {
  // Each scorer owns its map through a raw pointer created in AddQuantity(). fMap holds the same
  // pointers and must not delete them a second time.
  for (auto& s : fScorers) delete s->map;
}

// These are half lengths: CellOf() accepts positions from -size to +size around the centre, so 10
// mm describes a box 20 mm wide.
void G4VScoringMesh::SetSize(G4double size[3]) { fSize.set(size[0], size[1], size[2]); }
void G4VScoringMesh::SetCenterPosition(G4double centerPosition[3]) {
  fCenterPosition.set(centerPosition[0], centerPosition[1], centerPosition[2]);
}
void G4VScoringMesh::SetNumberOfSegments(G4int nSegment[3]) {
  for (int i = 0; i < 3; ++i) fNSegment[i] = nSegment[i];
}
void G4VScoringMesh::GetNumberOfSegments(G4int nSegment[3]) {
  for (int i = 0; i < 3; ++i) nSegment[i] = fNSegment[i];
}

G4String G4VScoringMesh::GetPSUnit(const G4String& psname) {
  for (const auto& s : fScorers)
    if (s->name == psname) return s->unit;
  return "";
}

// An unknown name yields 1.0, so dividing a score by the result leaves it in internal units.
G4double G4VScoringMesh::GetPSUnitValue(const G4String& psname) {
  for (const auto& s : fScorers)
    if (s->name == psname) return s->unitValue;
  return 1.0;
}

// The quantity added last counts as the current one.
G4String G4VScoringMesh::GetCurrentPSUnit() const { return fScorers.empty() ? G4String() : fScorers.back()->unit; }

// Returns false and changes nothing if the mesh already has a quantity of this name. The unit
// should be checked beforehand, as SetNewValue() does by comparing its category.
G4bool G4VScoringMesh::AddQuantity(Quantity q, const G4String& name, const G4String& unit) {
  if (fMap.count(name)) return false;
  auto s = std::make_unique<Scorer>();
  s->quantity = q;
  s->name = name;
  s->unit = unit;
  // Scores are accumulated in internal units; this factor is only stored for whoever reads them
  // out.
  s->unitValue = G4UnitDefinition::GetValueOf(unit);
  s->map = new RunScore(fWorldName, name);
  // The buffer is sized from the present number of cells and indexed by cell in Score(). This is
  // why the nBin command is refused once a quantity exists.
  s->event.assign(NumberOfCells(), 0.0);
  // fMap must be filled before the move in the next statement, which leaves s empty.
  fMap[name] = s->map;
  fScorers.push_back(std::move(s));
  return true;
}

// Runs when a mesh is closed and again at the beginning of each run. It drops the accumulated
// results as well as anything left over from an unfinished event, while quantities and geometry
// stay.
void G4VScoringMesh::ResetScore() {
  for (auto& s : fScorers) {
    s->map->clear();
    std::fill(s->event.begin(), s->event.end(), 0.0);
  }
  fTouched.clear();
  fIsTouched.assign(NumberOfCells(), 0);
}

// Adds one step to the per-event buffers. Nothing reaches the run's statistics until EndOfEvent()
// moves the buffers over.
void G4VScoringMesh::Score(const G4Step* step) {
  if (!fActive || fScorers.empty()) return;
  const G4int cell = CellOf(step);
  // CellOf() reports a step outside the mesh as -1.
  if (cell < 0 || cell >= NumberOfCells()) return;
  const G4StepPoint* pre = step->GetPreStepPoint();
  const G4StepPoint* post = step->GetPostStepPoint();
  const G4double weight = pre->GetWeight();
  bool any = false;
  for (auto& s : fScorers) {
    G4double v = 0.0;
    switch (s->quantity) {
      case Quantity::cellCharge: {
        // Net charge brought into the cell: tracks entering it (primaries
        // from their vertex) add their charge, tracks leaving it take it away.
        const G4Track* t = step->GetTrack();
        // A secondary born inside the cell does not count as entering, but does count when it
        // leaves. An electron that enters and stops gives -1, one that crosses in a single step
        // gives 0, and a secondary electron that escapes gives (0 - 1) * -1 = +1, the charge it
        // leaves behind.
        const bool enters =
            pre->GetStepStatus() == fGeomBoundary || (t->GetCurrentStepNumber() == 1 && t->GetParentID() == 0);
        const bool leaves = post->GetStepStatus() == fGeomBoundary || post->GetStepStatus() == fWorldBoundary;
        v = ((enters ? 1.0 : 0.0) - (leaves ? 1.0 : 0.0)) * pre->GetCharge();
        break;
      }
      case Quantity::trackLength:
        v = step->GetStepLength();
        break;
      case Quantity::energyDeposit:
        v = step->GetTotalEnergyDeposit();
        break;
      case Quantity::doseDeposit: {
        const G4double edep = step->GetTotalEnergyDeposit();
        // Steps without a deposit skip the mass lookup, which for a real-world volume can be an
        // expensive computation the first time.
        if (edep == 0.0) break;
        const G4double mass = CellMass(cell, step);
        v = mass > 0.0 ? edep / mass : 0.0;
        break;
      }
    }
    // Zero contributions must not mark the cell as touched, or EndOfEvent() would visit cells
    // without a score.
    if (v == 0.0) continue;
    s->event[cell] += v * weight;
    any = true;
  }
  if (any) {
    // Covers flags that have not been sized for the current number of cells yet; normally
    // ResetScore() has done it.
    if (fIsTouched.size() != static_cast<std::size_t>(NumberOfCells())) fIsTouched.assign(NumberOfCells(), 0);
    // The flag puts a cell on the list once per event, however many steps hit it. The end of an
    // event then costs time in proportion to the cells hit and not to the size of the mesh.
    if (!fIsTouched[cell]) {
      fIsTouched[cell] = 1;
      fTouched.push_back(cell);
    }
  }
}

// Makes one statistics entry per event, cell and quantity. Steps leaving 1 and 2 in the same cell
// become a single fill(3), so n counts contributing events and the rms describes the spread
// between events, not between steps.
void G4VScoringMesh::EndOfEvent() {
  for (const G4int cell : fTouched) {
    for (auto& s : fScorers) {
      G4double& v = s->event[cell];
      // The cell may have been touched by another quantity only, or its charges may have cancelled
      // out.
      if (v == 0.0) continue;
      auto* map = s->map->GetMap();
      auto it = map->find(cell);
      // Entries are created on the first score, so cells that never received one are absent from
      // the map and readers must expect gaps.
      if (it == map->end()) it = map->emplace(cell, new G4StatDouble).first;
      it->second->fill(v);
      // v refers into the event buffer, so this clears the cell for the next event.
      v = 0.0;
    }
    fIsTouched[cell] = 0;
  }
  fTouched.clear();
}

void G4VScoringMesh::List() const {
  G4cout << " # of segments: (" << fNSegment[0] << ", " << fNSegment[1] << ", " << fNSegment[2] << ")" << G4endl;
  G4cout << " displacement: (" << fCenterPosition.x() / cm << ", " << fCenterPosition.y() / cm << ", "
         << fCenterPosition.z() / cm << ") [cm]" << G4endl;
  G4cout << " # of primitive scorers : " << fScorers.size() << G4endl;
  for (const auto& s : fScorers) G4cout << "   " << s->name << " [" << s->unit << "]" << G4endl;
}

G4ScoringBox::G4ScoringBox(const G4String& wName) : G4VScoringMesh(wName) {
  fShape = MeshShape::box;
  // With a zero size CellOf() rejects every step, and the close command refuses the mesh until a
  // size is set.
  fSize.set(0, 0, 0);
}
G4ScoringBox::~G4ScoringBox() = default;

G4int G4ScoringBox::CellOf(const G4Step* step) const {
  // The whole step is credited to the cell holding its midpoint; it is not divided among the cells
  // it crosses. Only the displacement is taken out, so the box axes are parallel to the global
  // ones.
  const G4ThreeVector mid =
      0.5 * (step->GetPreStepPoint()->GetPosition() + step->GetPostStepPoint()->GetPosition()) - fCenterPosition;
  G4int index[3];
  for (int k = 0; k < 3; ++k) {
    const G4double half = fSize[k];
    // Written as a negated comparison so that a NaN coordinate is rejected too. The second test
    // keeps a zero size out of the division below.
    if (!(std::fabs(mid[k]) <= half) || half <= 0.0) return -1;
    // Maps -half..+half onto 0..N-1. With half = 10, N = 4 and mid = 3 this is 13/20 * 4 = 2.6, so
    // cell 2. A point exactly on the upper face would give N, which the min brings back to the
    // last cell.
    index[k] = std::min(static_cast<G4int>((mid[k] + half) / (2.0 * half) * fNSegment[k]), fNSegment[k] - 1);
  }
  // The z index runs fastest. For 2 x 3 x 4 segments, index (1, 2, 3) becomes (1*3 + 2)*4 + 3 =
  // 23, the last of 24 cells. Code that unpacks cell numbers has to use the same order.
  return (index[0] * fNSegment[1] + index[1]) * fNSegment[2] + index[2];
}

G4double G4ScoringBox::CellMass(G4int, const G4Step* step) {
  const G4Material* m = step->GetPreStepPoint()->GetMaterial();
  // The factor 8 turns the product of three half lengths into the full volume. The cell is taken
  // to consist entirely of the material where the step starts.
  const G4double volume = 8.0 * fSize.x() * fSize.y() * fSize.z() / NumberOfCells();
  return m ? m->GetDensity() * volume : 0.0;
}

G4ScoringRealWorld::G4ScoringRealWorld(G4String lvName) : G4VScoringMesh(lvName) {
  fShape = MeshShape::realWorldLogVol;
  // The false argument keeps the store quiet about an unknown name, in which case the pointer is
  // null. The create command checks that the volume exists before it gets here.
  fMeshElementLogical = G4LogicalVolumeStore::GetInstance()->GetVolume(lvName, false);
}
G4ScoringRealWorld::~G4ScoringRealWorld() = default;

G4int G4ScoringRealWorld::CellOf(const G4Step* step) const {
  const G4VPhysicalVolume* pv = step->GetPreStepPoint()->GetPhysicalVolume();
  // A step belongs to the volume in which it starts, so one that begins on the entry boundary
  // already counts for the volume being entered.
  if (!pv || pv->GetLogicalVolume() != fMeshElementLogical) return -1;
  const G4VTouchable* t = step->GetPreStepPoint()->GetTouchable();
  // The level counts upwards in the hierarchy: 0 takes the copy number of the volume itself, 1
  // that of its mother.
  const G4int copy = t ? t->GetCopyNumber(copyNumberLevel) : 0;
  // One cell unless the volume is placed with several copy numbers.
  return copy >= 0 && copy < NumberOfCells() ? copy : 0;
}

G4double G4ScoringRealWorld::CellMass(G4int, const G4Step*) {
  // A negative fMass means not computed yet. The result is cached because GetMass() works through
  // the volume and its daughters, and Score() asks for the mass at each step with a deposit.
  if (fMass < 0.0 && fMeshElementLogical) fMass = fMeshElementLogical->GetMass();
  return fMass;
}

// ------------------------------------------------------------- commands

class G4ScoringMessenger : public G4UImessenger {
 public:
  explicit G4ScoringMessenger(G4ScoringManager* manager);
  ~G4ScoringMessenger() override;
  void SetNewValue(G4UIcommand* command, G4String newValues) override;
  G4String GetCurrentValue(G4UIcommand* command) override;

 private:
  void Fail(G4UIcommand* command, G4int code, const std::string& why);
  G4UIcommand* Quantity(const char* path, const char* defaultUnit, const char* guidance);

  G4ScoringManager* fSMan;
  // These two vectors own the directories and commands. The raw pointers below are only for
  // comparison in SetNewValue() and are valid as long as the messenger lives.
  std::vector<std::unique_ptr<G4UIdirectory>> dirs;
  std::vector<std::unique_ptr<G4UIcommand>> commands;
  G4UIcommand *listCmd, *verboseCmd, *closeCmd, *realWorldCmd, *boxCmd, *boxSizeCmd, *nBinCmd, *translateCmd;
  G4UIcommand *cellChargeCmd, *cellDuravaCmd, *trackLengthCmd, *energyDepositCmd, *doseDepositCmd;
};

G4ScoringMessenger::G4ScoringMessenger(G4ScoringManager* manager) : fSMan(manager) {
  for (const char* d : {"/score/", "/score/create/", "/score/mesh/", "/score/mesh/translate/", "/score/quantity/"}) {
    dirs.push_back(std::make_unique<G4UIdirectory>(d));
    dirs.back()->SetGuidance("Interactive scoring commands.");
  }
  // Takes ownership of the command and hands the same pointer back, so creation, guidance and the
  // member assignment fit in one statement.
  auto keep = [this](G4UIcommand* c, const char* guidance) {
    c->SetGuidance(guidance);
    commands.emplace_back(c);
    return c;
  };
  listCmd = keep(new G4UIcmdWithoutParameter("/score/list", this), "List the scoring meshes.");
  auto* verbose = new G4UIcmdWithAnInteger("/score/verbose", this);
  verbose->SetParameterName("level", false);
  verboseCmd = keep(verbose, "Set the verbosity of command-based scoring.");
  closeCmd = keep(new G4UIcmdWithoutParameter("/score/close", this), "Close the current mesh.");
  realWorldCmd = keep(new G4UIcommand("/score/create/realWorldLogVol", this),
                      "Score in a logical volume of the geometry: its name and the copy-number level.");
  realWorldCmd->SetParameter(new G4UIparameter("logVol", 's', false));
  auto* level = new G4UIparameter("anc", 'i', true);
  level->SetDefaultValue(0);
  // The UI checks such ranges before it calls SetNewValue(), which therefore does not repeat the
  // test.
  level->SetParameterRange("anc >= 0");
  realWorldCmd->SetParameter(level);
  auto* box = new G4UIcmdWithAString("/score/create/boxMesh", this);
  box->SetParameterName("MeshName", false);
  boxCmd = keep(box, "Create a box mesh.");
  auto* size = new G4UIcmdWith3VectorAndUnit("/score/mesh/boxSize", this);
  size->SetParameterName("Di", "Dj", "Dk", false);
  size->SetDefaultUnit("mm");
  boxSizeCmd = keep(size, "Set the half lengths of the current box mesh.");
  nBinCmd = keep(new G4UIcommand("/score/mesh/nBin", this), "Set the number of cells along x, y and z.");
  for (const char* n : {"Ni", "Nj", "Nk"}) {
    auto* p = new G4UIparameter(n, 'i', false);
    // The expression has to use the parameter's own name, as in "Ni > 0". It guarantees at least
    // one cell per axis, on which the clamping to N - 1 in G4ScoringBox::CellOf() relies.
    p->SetParameterRange((std::string(n) + " > 0").c_str());
    nBinCmd->SetParameter(p);
  }
  auto* translate = new G4UIcmdWith3VectorAndUnit("/score/mesh/translate/xyz", this);
  translate->SetParameterName("X", "Y", "Z", false);
  translate->SetDefaultUnit("mm");
  translateCmd = keep(translate, "Translate the current mesh.");
  cellChargeCmd = keep(Quantity("/score/quantity/cellCharge", "e+", ""), "Score the net charge brought into cells.");
  cellDuravaCmd = keep(Quantity("/score/quantity/cellDurava", "e+", ""), "The same as cellCharge.");
  trackLengthCmd = keep(Quantity("/score/quantity/trackLength", "mm", ""), "Score the track length in cells.");
  energyDepositCmd = keep(Quantity("/score/quantity/energyDeposit", "MeV", ""), "Score the energy deposit.");
  doseDepositCmd = keep(Quantity("/score/quantity/doseDeposit", "Gy", ""), "Score the dose.");
}

G4ScoringMessenger::~G4ScoringMessenger() = default;

// The order of the parameters is fixed: SetNewValue() takes the name from the first word and looks
// up the default unit as parameter 1.
G4UIcommand* G4ScoringMessenger::Quantity(const char* path, const char* defaultUnit, const char*) {
  auto* c = new G4UIcommand(path, this);
  c->SetParameter(new G4UIparameter("qname", 's', false));
  auto* unit = new G4UIparameter("unit", 's', true);
  unit->SetDefaultValue(defaultUnit);
  c->SetParameter(unit);
  return c;
}

// Records the code and the message on the command, from which the UI takes its status. It does not
// throw, so callers return straight after it.
void G4ScoringMessenger::Fail(G4UIcommand* command, G4int code, const std::string& why) {
  G4ExceptionDescription ed;
  ed << command->GetCommandPath() << ": " << why;
  command->CommandFailed(code, ed);
}

// The order of the tests carries the rules: list and verbose work at any time, the create commands
// need no mesh to be open, and everything after them needs one.
void G4ScoringMessenger::SetNewValue(G4UIcommand* command, G4String newValues) {
  const std::vector<std::string> words = g4standin::SplitWords(newValues);
  G4VScoringMesh* mesh = fSMan->GetCurrentMesh();
  if (command == listCmd) return fSMan->List();
  if (command == verboseCmd) return fSMan->SetVerboseLevel(G4UIcommand::ConvertToInt(words.at(0).c_str()));
  if (command == realWorldCmd || command == boxCmd) {
    if (mesh)
      return Fail(command, fIllegalApplicationState,
                  "the mesh " + mesh->GetWorldName() + " is still open; close it first");
    const G4String name = words.at(0);
    // Names must be unique because FindMesh() returns the first match and would hide a second mesh
    // of the same name.
    if (fSMan->FindMesh(name)) return Fail(command, fParameterOutOfCandidates, "a mesh " + name + " exists already");
    if (command == realWorldCmd) {
      if (!G4LogicalVolumeStore::GetInstance()->GetVolume(name, false))
        return Fail(command, fParameterOutOfCandidates, "there is no logical volume " + name);
      auto* rw = new G4ScoringRealWorld(name);
      rw->SetCopyNumberLevel(words.size() > 1 ? G4UIcommand::ConvertToInt(words[1].c_str()) : 0);
      // The manager takes ownership and makes the new mesh current, so the following mesh and
      // quantity commands apply to it.
      fSMan->RegisterScoringMesh(rw);
    } else {
      fSMan->RegisterScoringMesh(new G4ScoringBox(name));
    }
    return;
  }
  if (!mesh) return Fail(command, fIllegalApplicationState, "no mesh is open (create one first)");
  const bool isBox = mesh->GetShape() == MeshShape::box;
  if (command == closeCmd) {
    if (isBox) {
      const G4ThreeVector s = mesh->GetSize();
      if (!(s.x() > 0 && s.y() > 0 && s.z() > 0))
        return Fail(command, fParameterOutOfRange,
                    "the box mesh " + mesh->GetWorldName() + " has no size (/score/mesh/boxSize)");
    }
    // Sizes the touched flags for the final number of cells and starts from empty scores.
    // ScoreStep() passes over the current mesh, so scoring begins only after the close.
    mesh->ResetScore();
    return fSMan->CloseCurrentMesh();
  }
  if (command == boxSizeCmd || command == nBinCmd || command == translateCmd) {
    if (!isBox) return Fail(command, fIllegalApplicationState, "the current mesh is not a box mesh");
    // The event buffers of existing quantities were sized for the old number of cells, and a
    // larger grid would index past their end.
    if (!mesh->IsCurrentPrimitiveScorerNull() && command == nBinCmd)
      return Fail(command, fIllegalApplicationState, "set the bins before the quantities");
    if (command == boxSizeCmd) {
      // The conversion applies the unit in the text, so the vector is already in internal units.
      const G4ThreeVector v = G4UIcmdWith3VectorAndUnit::GetNew3VectorValue(newValues.c_str());
      if (!(v.x() > 0 && v.y() > 0 && v.z() > 0))
        return Fail(command, fParameterOutOfRange, "every half length must be positive");
      G4double size[3] = {v.x(), v.y(), v.z()};
      return mesh->SetSize(size);
    }
    if (command == nBinCmd) {
      G4int n[3];
      for (int i = 0; i < 3; ++i) n[i] = G4UIcommand::ConvertToInt(words.at(i).c_str());
      return mesh->SetNumberOfSegments(n);
    }
    const G4ThreeVector v = G4UIcmdWith3VectorAndUnit::GetNew3VectorValue(newValues.c_str());
    G4double centre[3] = {v.x(), v.y(), v.z()};
    return mesh->SetCenterPosition(centre);
  }
  G4VScoringMesh::Quantity q;
  G4String category;
  if (command == cellChargeCmd || command == cellDuravaCmd) {
    q = G4VScoringMesh::Quantity::cellCharge;
    category = "Electric charge";
  } else if (command == trackLengthCmd) {
    q = G4VScoringMesh::Quantity::trackLength;
    category = "Length";
  } else if (command == energyDepositCmd) {
    q = G4VScoringMesh::Quantity::energyDeposit;
    category = "Energy";
  } else if (command == doseDepositCmd) {
    q = G4VScoringMesh::Quantity::doseDeposit;
    category = "Dose";
  } else {
    return;
  }
  const G4String unit = words.size() > 1 ? G4String(words[1]) : command->GetParameter(1)->GetDefaultValue();
  // The unit must measure the same kind of thing as the quantity: keV passes for an energy
  // deposit, cm does not. An unknown unit fails here as well, before AddQuantity() asks for its
  // value.
  if (G4UnitDefinition::GetCategory(unit) != category)
    return Fail(command, fParameterOutOfCandidates, "the unit " + unit + " is not a unit of " + category);
  // AddQuantity() refuses only a name already in use, hence the wording of the message.
  if (!mesh->AddQuantity(q, words.at(0), unit))
    return Fail(command, fParameterOutOfCandidates, "the mesh " + mesh->GetWorldName() + " has a quantity " + words[0]);
}

G4String G4ScoringMessenger::GetCurrentValue(G4UIcommand*) { return ""; }

// ---------------------------------------------------------------- manager

G4ScoringManager* G4ScoringManager::fSManager = nullptr;

G4ScoringManager* G4ScoringManager::GetScoringManager() {
  // Created on the first request, which also brings the "/score/" commands into being through the
  // messenger.
  if (!fSManager) fSManager = new G4ScoringManager;
  return fSManager;
}

// Never creates the manager, so the hooks below return at once in a job that does not use scoring.
G4ScoringManager* G4ScoringManager::GetScoringManagerIfExist() { return fSManager; }

G4ScoringManager::G4ScoringManager() : fMessenger(std::make_unique<G4ScoringMessenger>(this)) {}

G4ScoringManager::~G4ScoringManager() {
  // The messenger goes first, so no command can reach a mesh while the meshes are being destroyed.
  fMessenger.reset();
  fMeshVec.clear();
  // Without this the static pointer would dangle; now a later GetScoringManager() builds a new
  // manager.
  if (fSManager == this) fSManager = nullptr;
}

G4VScoringMesh* G4ScoringManager::FindMesh(const G4String& wName) {
  for (const auto& m : fMeshVec)
    if (m->GetWorldName() == wName) return m.get();
  return nullptr;
}

// Takes ownership of the mesh, which must come from new and must not be deleted by the caller.
void G4ScoringManager::RegisterScoringMesh(G4VScoringMesh* scM) {
  fMeshVec.emplace_back(scM);
  fCurrentMesh = scM;
}

void G4ScoringManager::List() const {
  G4cout << "G4ScoringManager has " << fMeshVec.size() << " scoring meshes." << G4endl;
  for (const auto& m : fMeshVec) {
    G4cout << m->GetWorldName() << G4endl;
    m->List();
  }
}

// ----------------------------------------------------------------- hooks

namespace g4standin {

void ScoreStep(const G4Step* step) {
  G4ScoringManager* sm = G4ScoringManager::GetScoringManagerIfExist();
  if (!sm) return;
  for (std::size_t i = 0; i < sm->GetNumberOfMesh(); ++i) {
    G4VScoringMesh* m = sm->GetMesh(static_cast<G4int>(i));
    // The current mesh is still being set up: its size or quantities may be incomplete until it is
    // closed.
    if (m != sm->GetCurrentMesh()) m->Score(step);
  }
}

// Has to run after the last step of one event and before the first of the next; otherwise both
// would merge into a single statistics entry.
void ScoringEndOfEvent() {
  G4ScoringManager* sm = G4ScoringManager::GetScoringManagerIfExist();
  if (!sm) return;
  for (std::size_t i = 0; i < sm->GetNumberOfMesh(); ++i) sm->GetMesh(static_cast<G4int>(i))->EndOfEvent();
}

// Clears the results of the previous run, so they have to be read out before the next one starts.
void ScoringBeginOfRun() {
  G4ScoringManager* sm = G4ScoringManager::GetScoringManagerIfExist();
  if (!sm) return;
  for (std::size_t i = 0; i < sm->GetNumberOfMesh(); ++i) sm->GetMesh(static_cast<G4int>(i))->ResetScore();
}

// Deleting null does nothing and the destructor clears the static pointer, so repeated calls do no
// harm. Mesh pointers obtained earlier become invalid.
void DeleteScoringManager() { delete G4ScoringManager::GetScoringManagerIfExist(); }

}  // namespace g4standin

// ------------------------------------------------------------ analysis

G4GenericAnalysisManager* G4GenericAnalysisManager::Instance() {
  // Constructed on the first call, which is when the message in the constructor is logged. The
  // caller must not delete the returned pointer.
  static G4GenericAnalysisManager manager;
  return &manager;
}

G4GenericAnalysisManager::G4GenericAnalysisManager() {
  g4standin::LogOnce("G4GenericAnalysisManager: bundled shell, books and fills nothing");
}
