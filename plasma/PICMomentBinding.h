// The particle moments handed to the field solver and the result writers:
// from the mover's partition onto the field's element layout (densities and
// screening terms the field formulations read), then per node.
#pragma once

class ReadNew;

namespace tarrow {

// Element moments of the particle partition (the model's ElementMoments) to
// the root's element tables (particleDensities, picDebyeTerms and the PIC's
// energy and momentum tables, element layout), then their node means
// (particleNodeDensities and the PIC's node tables). Collective over the
// field-solver group; nothing on a rank outside it or before the initial
// population.
void PicMomentsToField(ReadNew& rn);

}  // namespace tarrow
