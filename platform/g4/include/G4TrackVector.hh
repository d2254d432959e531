#pragma once

#include <vector>

class G4Track;
using G4TrackVector = std::vector<G4Track*>;
