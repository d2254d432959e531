#pragma once

#include <vector>

class G4Element;
using G4ElementVector = std::vector<G4Element*>;
