#pragma once

#include "G4ReferenceCountedHandle.hh"
#include "G4VTouchable.hh"

using G4TouchableHandle = G4ReferenceCountedHandle<G4VTouchable>;
