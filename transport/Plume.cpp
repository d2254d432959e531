/*
 * Reads the plume's control file and the description it names, and leaves the object either ready
 * for staging or with a reason in failure. ReadControl runs first and supplies descriptionFile;
 * TakeDescription follows only if nothing failed, moves the parsed grid and tables into the
 * members and checks that at least one cell can emit. The first problem found is the one kept, as
 * later reads stop once failure is set. The event count and ion scale factor are static, so they
 * are shared by all Plume objects.
 */
#include "transport/Plume.h"

#include <sstream>
#include <type_traits>

#include "core/CaseLine.h"
#include "core/Globals.h"
#include "core/NumberWords.h"
#include "transport/PlumeParse.h"

namespace {

constexpr const char* kControlFile = "plume_spectrum.dat";

// Splits on any whitespace; a blank line gives an empty list, which the callers treat as a missing
// value.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

}  // namespace

Plume::Plume() : Plume(kControlFile, *kGCout) {}

Plume::Plume(const std::string& controlFile, std::ostream& log) {
  ReadControl(controlFile, log);
  if (failure.empty()) TakeDescription(log);
}

void Plume::ReadControl(const std::string& path, std::ostream& log) {
  std::vector<std::string> lines;
  const tarrow::FileOpen opened = tarrow::ReadCaseLines(path, lines);
  if (opened != tarrow::FileOpen::kRead) {
    // The run file asked for the plume: a run without it would be reported as
    // a plume run.
    log << "Error opening " << path << std::endl;
    failure = path + " " + tarrow::FileOpenProblem(opened) + " (the plume of globalSim.dat line 6 needs it)";
    return;
  }
  // The leading `count` words of 1-based line `n`, each read as T.
  auto values = [&](std::size_t n, const char* what, auto* out, std::size_t count) {
    if (!failure.empty()) return false;
    const std::string where = path + ":" + std::to_string(n) + ": ";
    if (lines.size() < n) {
      failure = where + "missing: the line of the " + what;
      return false;
    }
    const std::vector<std::string> words = Words(lines[n - 1]);
    for (std::size_t k = 0; k < count; ++k) {
      using T = std::remove_pointer_t<decltype(out)>;
      if (k >= words.size()) {
        failure = where + "the " + what + " needs " + std::to_string(count) + " value" + (count > 1 ? "s" : "");
        return false;
      }
      if (!tarrow::ParseNumber(words[k], out[k])) {
        failure = where + "the word \"" + words[k] + "\" is not " + tarrow::NumberKind<T>() + " (the " + what + ")";
        return false;
      }
    }
    return true;
  };

  // Checked apart from the lambda because the name is text, not a number. Only the first word is
  // taken, so a file name containing spaces is cut at the first one.
  if (lines.size() < 2 || Words(lines[1]).empty()) {
    failure = path + ":2: missing: the plume description file name";
    return;
  }
  descriptionFile = Words(lines[1])[0];
  log << std::endl << "******************************" << std::endl << "Plume XML File: " << descriptionFile << std::endl;
  if (values(5, "events per plume run", &kBeamOn, 1)) log << "Plume beamOn Statistics: " << kBeamOn << std::endl;
  // Tested only if the read succeeded; otherwise the untouched default of 0 would hide the real
  // message.
  if (failure.empty() && kBeamOn <= 0)
    failure = path + ":5: the events per plume run must be above 0, not " + std::to_string(kBeamOn);
  if (values(8, "atomic number", &atomicNumber, 1)) log << "Plume Atomic Number: " << atomicNumber << std::endl;
  if (values(11, "mass number", &massNumber, 1)) log << "Plume Atomic Mass: " << massNumber << std::endl;
  if (failure.empty() && massNumber < 1)
    failure = path + ":11: the mass number must be at least 1, not " + std::to_string(massNumber);
  if (values(14, "excitation energy", &excitationEnergy, 1))
    log << "Plume Excitation Energy: " << excitationEnergy << std::endl;
  if (failure.empty() && excitationEnergy < 0)
    failure = path + ":14: the excitation energy must not be negative";
  if (values(17, "thruster origin x y z (m)", origin.data(), 3)) {
    log << "Thruster Origin: " << origin[0] << " " << origin[1] << " " << origin[2] << std::endl;
    // Metres to millimetres, after the log line has echoed the values as written: 2 in the file
    // becomes 2000.
    for (double& c : origin) c /= 0.001;
  }
  if (values(20, "thruster orientation a b (radians)", orientation.data(), 2))
    log << "Thruster Orientation: " << orientation[0] << " " << orientation[1] << std::endl;
  if (!failure.empty()) return;
  // A default that TakeDescription overwrites when the description gives its own factor, so it has
  // to be set before that call.
  kIonScaleFactor = 1.0;
  // For mass number 131 this is 131 * 931.5 = 122026.5 MeV. Ekinetic later scales it to get each
  // source's energy.
  restEnergy = massNumber * kAmuMeV;
}

void Plume::TakeDescription(std::ostream& log) {
  // The file is checked before parsing, so that one that cannot be opened is reported against the
  // control file line naming it.
  const tarrow::FileOpen kind = tarrow::CaseFileKind(descriptionFile);
  if (kind != tarrow::FileOpen::kRead) {
    log << "Error: unable to open plume file" << std::endl;
    failure = std::string(kControlFile) + ":2: the plume description " + descriptionFile + " " +
              tarrow::FileOpenProblem(kind);
    return;
  }
  PlumeDescription d = PlumeParse(descriptionFile, log);
  // Returns before any table is moved, so a failed parse leaves the grid and table members empty.
  if (!d.failure.empty()) {
    failure = d.failure;
    return;
  }
  mainBeam = d.mainBeam;
  scatteredBinned = d.scatteredBinned;
  duravaExchange = d.duravaExchange;
  radii = std::move(d.radii);
  thetas = std::move(d.thetas);
  mainVelocity = std::move(d.mainVelocity);
  mainDensity = std::move(d.mainDensity);
  scatteredVelocity = std::move(d.scatteredVelocity);
  scatteredDensity = std::move(d.scatteredDensity);
  exchangeVelocity = std::move(d.exchangeVelocity);
  exchangeDensity = std::move(d.exchangeDensity);
  binnedVelocity = std::move(d.binnedVelocity);
  binnedDensity = std::move(d.binnedDensity);
  if (d.ionScaleFactor) kIonScaleFactor = *d.ionScaleFactor;

  std::size_t usable = 0, skipped = 0;
  // Works on the members filled above, so it must come after the moves.
  CountCells(usable, skipped);
  if (skipped > 0)
    log << "Plume: " << skipped << " populated cell table" << (skipped > 1 ? "s" : "") << " of " << descriptionFile
        << " skipped: a zero velocity or one at or above the speed of light gives no direction" << std::endl;
  // usable includes the skipped tables, so equality means none can emit. Counts 12 and 12 fail,
  // and so do 0 and 0, where no cell is populated; 12 and 3 log the skipped ones and go on.
  if (usable == skipped)
    failure = descriptionFile + ": no plume source: no cell has both a positive density and a velocity "
                                "between 0 and the speed of light";
}
