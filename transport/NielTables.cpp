#include "transport/NielTables.h"

#include "transport/NielTables.inc"

std::vector<std::vector<double>> NielTables::protondata_, NielTables::neutrondata_, NielTables::electrondata_,
    NielTables::photondata_, NielTables::muondata_, NielTables::piondata_;
bool NielTables::kDataFilled = false;

void NielTables::AssignData() {
  kDataFilled = true;
  protondata_ = kProtonNiel;
  neutrondata_ = kNeutronNiel;
  electrondata_ = kElectronNiel;
  photondata_ = kPhotonNiel;
  muondata_ = kMuonNiel;
  piondata_ = kPionNiel;
}

double NielTables::dEValue(const std::string& particle, double kineticEnergy) {
  const double x = kineticEnergy / 1000.0;
  if (particle == "proton") return InterpValue(protondata_, x);
  if (particle == "neutron") return InterpValue(neutrondata_, x);
  if (particle == "e-") return InterpValue(electrondata_, x);
  if (particle == "photon" || particle == "gamma") return InterpValue(photondata_, x);
  if (particle == "muon" || particle == "mu-" || particle == "mu+") return InterpValue(muondata_, x);
  if (particle == "pion" || particle == "pi+" || particle == "pi-") return InterpValue(piondata_, x);
  return 0.0;
}

double NielTables::InterpValue(const std::vector<std::vector<double>>& table, double x) {
  const std::size_t n = table.size();
  if (n == 0) return 0.0;
  if (n == 1) return table[0][1];
  if (x <= table[0][0]) return table[0][1];
  if (x >= table[n - 1][0]) return table[n - 1][1];
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double k0 = table[i][0], k1 = table[i + 1][0];
    if (k0 <= x && x < k1) return table[i][1] + (x - k0) * (table[i + 1][1] - table[i][1]) / (k1 - k0);
  }
  return 0.0;
}
