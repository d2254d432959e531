// The surface chemistry bound to a root object: the case and a mesh view at
// set-up, a plasma view per step, the library's shutdown.
#pragma once

#include "core/RunStatus.h"
#include "surface/KineticsViews.h"

class ReadNew;

namespace tarrow {

// What the set-up reads of the case and of this rank's part of the mesh.
KineticsCase KineticsCaseOf(const ReadNew& root);
KineticsMeshView KineticsMeshOf(const ReadNew& root);

// The one-time set-up on every rank; failed with the reason on the log.
RunStatus KineticsQualityCheck(ReadNew& root);
// One step of the driver's length `dt` on every rank.
void KineticsStep(ReadNew& root, double dt);
// Some kinetic surface's model names the kinetics library.
bool KineticsOnLibrary(const ReadNew& root);
// The library closed, its messages on the control rank's standard output.
void KineticsFinish(ReadNew& root);

}  // namespace tarrow
