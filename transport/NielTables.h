// The built-in NIEL tables of the screened nuclear recoil's table mode: per
// particle kind, rows (kinetic energy in GeV, NIEL in silicon in keV cm^2/g),
// looked up by straight lines between rows and clamped at the ends.
#pragma once

#include <string>
#include <vector>

struct NielTables {
  static std::vector<std::vector<double>> protondata_, neutrondata_, electrondata_, photondata_, muondata_,
      piondata_;
  static bool kDataFilled;

  // Fills the six tables (replacing what they held).
  static void AssignData();
  // The NIEL of a particle of this name at this kinetic energy (MeV); 0 for
  // other names. "mu+" and "mu-" take the muon table, "pi+" and "pi-" the
  // pion one (the toolkit's names); names are compared whole.
  static double dEValue(const std::string& particle, double kineticEnergy);
  // The table's value at x: 0 without rows, the end rows' values beyond them.
  static double InterpValue(const std::vector<std::vector<double>>& table, double x);
};
