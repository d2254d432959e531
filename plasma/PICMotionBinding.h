// The particle model's part of a scheduled mesh motion, bound to the mesh
// record's hook by the root object.
#pragma once

class ReadNew;
struct MotionSteps;

namespace tarrow {

// Offers the store to the motion and wraps its particle steps: the domain,
// face tables and deposit view are built again on the moved mesh; a particle
// whose element moved or deformed is walked from that element's centre to its
// position (one that has left the domain stays at the centre, counted on the
// log); then the particles go to their elements' owners and the moments are
// taken again. Nothing happens to a run without a particle population.
void PicMotionSteps(ReadNew& rn, MotionSteps& steps);

}  // namespace tarrow
