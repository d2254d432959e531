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

// Before the particle results are written: the node moments made current,
// their ghosts refreshed and, unless every rank writes its own file, each
// table with the deposited charge gathered into its full-length copy on the
// control rank. Nothing with "Minimal File Writing". Collective as above.
void PicFlushToMain(ReadNew& rn);

}  // namespace tarrow
