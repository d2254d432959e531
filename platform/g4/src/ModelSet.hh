// Services of the bundled electromagnetic model set that its processes
// share: the per-material formulas, the energy range of its tables, the
// energy it drops (radiation and scattered photons leave without being
// tracked), the multiple-scattering switch and one-time log lines.
#pragma once

#include <string>
#include <vector>

#include "StoppingModel.hh"

class G4Material;

namespace g4standin {

// Prints line on G4cout the first time it is asked for.
void LogOnce(const std::string& line);
// "<name>: bundled simplified physics", once per name.
void LogBundled(const std::string& name);
// Forgets what was logged (for tests that read the lines).
void ResetLogOnce();

// The formulas of a material, made on first use and kept.
const MaterialModel& ModelOf(const G4Material* material);
// The materials of the logical volumes, each once, in store order.
std::vector<const G4Material*> MaterialsInUse();

// Energy range of the loss tables: the electromagnetic parameters' range,
// but not below the formulas' lowest energy of 1 keV.
double TableMinEnergy();
double TableMaxEnergy();
inline constexpr int kTablePointsPerDecade = 20;

// Energy that the model set takes out of the event without a track:
// radiative loss and the photons that Compton scattering leaves.
void AddEscapedEnergy(double energy);
double EscapedEnergy();
void ResetEscapedEnergy();

// Highland multiple scattering, on unless "/g4standin/msc false".
bool MultipleScatteringOn();
void SetMultipleScattering(bool on);

}  // namespace g4standin
