#pragma once

#include <vector>

class G4Material;
using G4MaterialTable = std::vector<G4Material*>;
