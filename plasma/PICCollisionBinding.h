// The particle model's collision stage on the root object: Monte-Carlo
// collisions of the live macro-particles ("PIC_Particle_Scatter", on by
// default) or continuum collision sources per owned element, or per owned
// node with "Nodal Rates = True". Products become macro-particles of this
// rank's particle store.
#pragma once

#include <cstdint>
#include <vector>

#include "core/RunStatus.h"
#include "plasma/RateContinuum.h"

class ReadNew;

namespace tarrow {

// `elementPosition`: per global element, its position in the rates' element
// layout on this rank (-1 elsewhere), kept by the rates binding per mesh;
// `stage`: the stage's number, which keys its draws and products.
RunStatus PicCollisionStage(ReadNew& rn, const ContinuumView& cv, const std::vector<int>& elementPosition,
                            std::uint64_t stage);

}  // namespace tarrow
