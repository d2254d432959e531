// The readers of the three rate files: functions of the file's lines and of
// the run's species that fill the rates' tables, log what they read, and
// return the first problem as a status naming the file, the line, the coded
// text and the rate. A file that cannot be opened switches its kind of rate
// off and is no error.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "core/RunStatus.h"
#include "plasma/Rates.h"

namespace tarrow {

// What the readers check the files' species references against.
struct RateSpecies {
  std::vector<double> picCharge;    // charge multiplier of each particle species (P entries)
  std::vector<double> fluidCharge;  // charge number of each fluid species (F entries)
  bool fluidModelOn = false;
  int ratePointCount = 10000;  // points of the Coulomb and pre-processed grids
  double maxwellMean = 1.0;
};

// The lines of `path`; nullopt when it cannot be opened.
std::optional<std::vector<std::string>> ReadRateLines(const std::string& path);

// "Rate Preprocess = True" point counts the grids can hold.
RunStatus CheckRatePointCount(int count);

RunStatus ReadScatteringRates(const std::optional<std::vector<std::string>>& lines, const RateSpecies& species,
                              Rates& rates, std::ostream& log);
RunStatus ReadIonisationRates(const std::optional<std::vector<std::string>>& lines, const RateSpecies& species,
                              Rates& rates, std::ostream& log);
RunStatus ReadDepositionRates(const std::optional<std::vector<std::string>>& lines, std::size_t fluidSpecies,
                              std::size_t meshNodes, Rates& rates, std::ostream& log);

// The Coulomb table of process k of particle species s (grid built once).
void ProcessCoulombP(Rates& rates, int s, int k, int ratePointCount, double maxwellMean);

}  // namespace tarrow
