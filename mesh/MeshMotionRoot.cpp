// The mesh motion bound to the root object: the element file read again, the
// whole mesh set-up, and the particle model's face tables and sub-tetrahedra.
#include <ostream>

#include "core/Globals.h"
#include "mesh/MeshMotion.h"
#include "root/ReadNew.h"

void MeshRecord::ReMeshforMotion() {
  ReadNew& rn = RootOf(*this);
  MotionSteps steps;
  steps.refill = [this] { ReFillElements(); };
  steps.meshStruct = [this] { MeshStruct(false); };
  steps.fillFaces = [this] { FillElementEdges(); };
  steps.divide = [this] { TE4Divisions(); };
  // Unbound, a particle run moving its mesh fails instead of leaving the
  // particles behind.
  steps.particlesOn = rn.picEnabled;
  if (steps.particlesOn && motionParticles) motionParticles(rn, steps);
  const std::size_t index = meshMotionIndex < 0 ? rn.meshMotionRows.size() : static_cast<std::size_t>(meshMotionIndex);
  if (MoveMesh(rn, index, rn, *this, steps, meshMotionFailure)) return;
  const std::string stars(37, '*');
  *kGCout << "\n" << stars << "\nMesh motion failed: " << meshMotionFailure << "\n" << stars << "\n" << std::endl;
}
