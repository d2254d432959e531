#include "ModelSet.hh"

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "G4EmParameters.hh"
#include "G4LogicalVolume.hh"
#include "G4LogicalVolumeStore.hh"
#include "G4Material.hh"
#include "G4SystemOfUnits.hh"
#include "globals.hh"

namespace g4standin {

namespace {
std::set<std::string>& Logged() {
  static std::set<std::string> logged;
  return logged;
}
double gEscaped = 0.0;
bool gMsc = true;
}  // namespace

void LogOnce(const std::string& line) {
  if (Logged().insert(line).second) G4cout << line << G4endl;
}

void LogBundled(const std::string& name) { LogOnce(name + ": bundled simplified physics"); }

void ResetLogOnce() { Logged().clear(); }

const MaterialModel& ModelOf(const G4Material* material) {
  // Materials keep their index for life and indices are never reused.
  static std::vector<std::unique_ptr<MaterialModel>> models;
  const std::size_t i = material->GetIndex();
  if (i >= models.size()) models.resize(i + 1);
  if (!models[i] || models[i]->Material() != material) models[i] = std::make_unique<MaterialModel>(material);
  return *models[i];
}

std::vector<const G4Material*> MaterialsInUse() {
  std::vector<const G4Material*> list;
  for (const G4LogicalVolume* lv : *G4LogicalVolumeStore::GetInstance()) {
    const G4Material* m = lv ? lv->GetMaterial() : nullptr;
    if (m && std::find(list.begin(), list.end(), m) == list.end()) list.push_back(m);
  }
  return list;
}

double TableMinEnergy() { return std::max(G4EmParameters::Instance()->MinKinEnergy(), 1.0 * keV); }
double TableMaxEnergy() { return std::max(G4EmParameters::Instance()->MaxKinEnergy(), 10.0 * TableMinEnergy()); }

void AddEscapedEnergy(double energy) { gEscaped += energy; }
double EscapedEnergy() { return gEscaped; }
void ResetEscapedEnergy() { gEscaped = 0.0; }

bool MultipleScatteringOn() { return gMsc; }
void SetMultipleScattering(bool on) { gMsc = on; }

}  // namespace g4standin
