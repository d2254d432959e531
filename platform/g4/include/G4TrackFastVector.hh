#pragma once

#include <vector>

class G4Track;
using G4TrackFastVector = std::vector<G4Track*>;
