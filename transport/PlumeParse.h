// The reader of the plume description: a radius and an angle grid, per
// population a density and a velocity table over the grid's cells (radius
// major, angles fastest), up to five binned scattered populations, and the
// effective beam ion current. Lines are matched by markers, not parsed as XML.
#pragma once

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

struct PlumeDescription {
  bool mainBeam = false, scatteredBinned = false, duravaExchange = false;
  std::vector<double> radii, thetas;  // mm, radians from the plume axis
  std::vector<double> mainDensity, mainVelocity, scatteredDensity, scatteredVelocity, exchangeDensity,
      exchangeVelocity;  // one density, three velocity components (m/s) per cell
  std::array<std::vector<double>, 5> binnedDensity, binnedVelocity;
  std::optional<double> ionScaleFactor;  // "<EffectiveBeamIonCurrent>", first occurrence
  std::string failure;                   // "file:line: problem", empty when the description is sound
};

// Token trim: the first word after the last '>' (logs "empty string" for an empty one).
void TrimString1(std::string& s, std::ostream& log);
// Tag value: the number between the last '>' before the last '<' and that '<';
// -1 for an empty line, NaN for text that is not one finite number.
double TrimString2(const std::string& line, std::ostream& log);

// Reads `path`. A missing file logs "Error: unable to open plume file" and
// leaves every table empty; a name that is no regular file, a word that is
// not wholly a number or a table shorter than the grid sets `failure`.
PlumeDescription PlumeParse(const std::string& path, std::ostream& log);
