// What the fluid model keeps in memory on this rank, counted flat as
// FieldMemory.h counts the field's: its records (matrix values, scales,
// product lists and their packed positions, right-hand sides), the shared
// slot tables, its node and element vectors and its mesh view's tables.
#pragma once

#include "bench/FieldMemory.h"
#include "plasma/FluidNew.h"

namespace tarrow::bench {

struct FluidPayload {
  double records = 0;  // per record: matrix, scales, product lists, sources
  double slots = 0;    // the slot tables the records share
  double vectors = 0;  // solutions, iterates, cycle sums, transport coefficients, fields
  double domain = 0;   // the mesh view's per-node and per-element tables
  double Total() const { return records + slots + vectors + domain; }
};

inline double FluidRecordBytes(const FluidConfig& rec) {
  const ProductLists& L = rec.matrix.productRows;
  return CsrBytes(rec.matrix) + Flat(L.localFirst) + Flat(L.localStep) + Flat(rec.diagonalRoots) +
         Flat(rec.rowScales) + Flat(rec.columnScales) + Flat(rec.sources) + Flat(rec.haloScales);
}

inline FluidPayload CountFluid(const FluidNew& f, const FluidDomain& d) {
  FluidPayload p;
  for (const auto* set : {&f.thermalConfigs, &f.densityConfigs, &f.velocityConfigs})
    for (const FluidConfig& rec : *set) p.records += FluidRecordBytes(rec);
  p.records += FluidRecordBytes(f.gradientConfig);
  p.slots = f.SlotBytes();
  for (const ParSet* set : {&f.solutions, &f.lastSolutions, &f.iterateVelocity, &f.viscosity, &f.cycleSources,
                            &f.pressureGradient, &f.cycleAverages, &f.cycleSolutions, &f.cycleWork})
    for (const auto& perSpecies : *set) p.vectors += Flat(perSpecies);
  p.vectors += Flat(f.velocityGradient) + Flat(f.kineticSinks) + Flat(f.fluidElementCount) + Flat(f.velocityWork) +
               Flat(f.fluidDuravaDensity) + Flat(f.electricField) + Flat(f.pressureFactor) + Flat(f.lumpedMass) +
               Flat(f.freeNodesLocal) + Flat(f.freeNodesGlobal);
  p.domain = Flat(d.nodeMinEdgeLength) + Flat(d.nodeVolume) + Flat(d.pairCarriesFluid) + Flat(d.ownedElements) +
             Flat(d.ownedElementStart) + Flat(d.ownedElementOwners) + Flat(d.ownedElementSlots);
  return p;
}

}  // namespace tarrow::bench
