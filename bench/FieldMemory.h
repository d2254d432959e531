// What a field step keeps in memory, counted flat: for every table the step
// holds, its entries times their size, without vector headers, unused
// capacity, hash-node or allocator overhead. Maps count a key and a value per
// entry; a distributed vector counts its owned and ghost slots and its
// exchange buffers. Tables of the case input, the log and the libraries are
// left out: what they take shows up as overhead.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "bench/ProcessMemory.h"
#include "fem/FemAll.h"
#include "linalg/FemMatrix.h"
#include "mesh/FourNode.h"
#include "mesh/MeshRecord.h"

namespace tarrow::bench {

template <class T>
double Flat(const std::vector<T>& v) {
  return static_cast<double>(v.size() * sizeof(T));
}
template <class T>
double Flat(const std::vector<std::vector<T>>& v) {
  double b = 0;
  for (const auto& row : v) b += Flat(row);
  return b;
}
template <class T>
double Flat(const parvector<T>& v) {
  return Flat(v.slots) + Flat(v.addRecvBuf) + Flat(v.sendBuf) + Flat(v.addSendBuf) + Flat(v.fullValues);
}
template <class T>
double Flat(const std::vector<parvector<T>>& v) {
  double b = 0;
  for (const auto& p : v) b += Flat(p);
  return b;
}
template <class T, std::size_t K>
double Flat(const std::array<T, K>& a) {
  double b = 0;
  for (const auto& x : a) b += Flat(x);
  return b;
}
template <class K, class V>
double Flat(const std::unordered_map<K, V>& m) {
  return static_cast<double>(m.size() * (sizeof(K) + sizeof(V)));
}
template <class K, class V>
double Flat(const std::vector<std::unordered_map<K, V>>& v) {
  double b = 0;
  for (const auto& m : v) b += Flat(m);
  return b;
}

struct FieldPayload {
  double terms = 0;      // row term tables and their index
  double matrices = 0;   // values, scales, product lists, slot tables, scale vectors
  double pattern = 0;    // column slots of the layouts
  double mesh = 0;       // coordinates, connectivity, element lists, shape tables
  double partition = 0;  // ownership lists and layout maps
  double fields = 0;     // the solver's node and element vectors
  // Of these, the tables every rank holds whole, whatever its share of the
  // mesh: coordinates, connectivity, owners, row lengths, column scales.
  double wholeMesh = 0;
  double Total() const { return terms + matrices + pattern + mesh + partition + fields; }
};

// A matrix's values, scales and product lists.
inline double CsrBytes(const CSRFormat& A) {
  const ProductLists& L = A.productRows;
  const ProductSources& S = A.productSources;
  double b = Flat(A.rowValues) + Flat(A.rowScale) + A.colScale.HeldBytes();
  b += Flat(L.localBegin) + Flat(L.remoteBegin) + Flat(L.localPos) + Flat(L.localValue) + Flat(L.remoteRank) +
       Flat(L.remotePos) + Flat(L.remoteValue) + Flat(L.remoteRows) + Flat(L.ghostExtent);
  b += Flat(S.localBegin) + Flat(S.localPos) + Flat(S.remoteBegin) + Flat(S.remoteRank) + Flat(S.remotePos);
  b += Flat(S.keptLocalSlot) + Flat(S.keptLocalColumn) + Flat(S.keptRemoteSlot) + Flat(S.keptRemoteColumn) +
       Flat(S.columns);
  return b + Flat(S.localColumn) + Flat(S.localSlot) + Flat(S.remoteColumn) + Flat(S.remoteSlot);
}

inline double MatrixBytes(const MatrixConfig& rec) {
  double b = CsrBytes(rec.matrix);
  b += Flat(rec.slots.entrySlot) + Flat(rec.slots.diagonalSlot) + Flat(rec.workA) + Flat(rec.workB) +
       Flat(rec.workC) + Flat(rec.rhs) + Flat(rec.fixedDiagonal) + Flat(rec.previous);
  return b;
}

inline FieldPayload CountPayload(const FemMatrix& f, const MeshRecord& m, const FemAll& fa) {
  FieldPayload p;
  p.terms = Flat(m.rowTermIndex.rowStart) + Flat(m.rowTermIndex.pairStart) + Flat(m.rowBasisIntegrals) +
            Flat(m.rowMassTerms) + Flat(m.rowGradGradTerms.pairCode) + Flat(m.rowGradGradTerms.stored) +
            Flat(m.rowNodeOwners) + Flat(m.rowNodeSlots) +
            Flat(m.rowElementOwners) + Flat(m.rowElementSlots);
  for (const auto& t : m.rowBasisGradTerms) p.terms += Flat(t);
  p.matrices = MatrixBytes(fa.potentialConfig) + MatrixBytes(fa.recoveryConfig) + MatrixBytes(fa.fullWaveConfig) +
               MatrixBytes(fa.efieldConfig);
  for (std::size_t l = 0; l < f.columnSlots.size(); ++l) {
    const auto& cs = f.columnSlots[l];
    p.pattern += static_cast<double>(cs.entryCount() * sizeof(ColumnSlot) + (cs.size() + 1) * sizeof(std::size_t));
  }
  for (std::size_t l = 0; l < f.slotColumns.size(); ++l) {
    const auto& sc = f.slotColumns[l];
    p.pattern += static_cast<double>(sc.entryCount() * sizeof(int) + (sc.size() + 1) * sizeof(std::size_t));
  }
  p.mesh = Flat(m.meshNodeCoords) + Flat(m.volumeElements) + Flat(m.nodeElements) +
           Flat(m.ownedNodeElementPositions) + Flat(m.hexElements) + Flat(m.wedgeElements) + Flat(m.tetElements) +
           Flat(m.tet10Elements) + Flat(m.eightNodeIndex) + Flat(m.sixNodeIndex) + Flat(m.fourNodeIndex) +
           Flat(m.tenNodeIndex);
  if (m.fourNodeShape)
    p.mesh += Flat(m.fourNodeShape->jacobianDets) + Flat(m.fourNodeShape->scaledGradients) +
              Flat(m.fourNodeShape->inverseSixDets) + Flat(m.fourNodeShape->gradientIntegrals);
  p.partition = Flat(f.ownerRank) + Flat(f.rankNodes) + Flat(f.rankElements) + Flat(f.elementOwnerRank);
  for (const init_parvector& L : f.layouts)
    p.partition += Flat(L.slotMaps) + Flat(L.addRecvMaps) + Flat(L.ownedPos) + Flat(L.ownedGlobal) +
                   Flat(L.sendMaps) + Flat(L.addSendMaps) + Flat(L.rowLengths);
  p.wholeMesh = Flat(m.meshNodeCoords) + Flat(m.volumeElements) + Flat(f.ownerRank) + Flat(f.elementOwnerRank);
  for (const init_parvector& L : f.layouts) p.wholeMesh += Flat(L.rowLengths);
  for (const MatrixConfig* rec : {&fa.potentialConfig, &fa.recoveryConfig})
    p.wholeMesh += rec->matrix.colScale.HeldBytes() + Flat(rec->workC);
  for (const FieldSet* set : {&fa.eField, &fa.eFieldOld, &fa.eFieldMover, &fa.eFieldMoverOld, &fa.bField,
                              &fa.bFieldOld, &fa.aField, &fa.aFieldOld, &fa.aFieldOlder, &fa.gradPotential,
                              &fa.gradPotentialOld, &fa.materialWork1, &fa.materialWork2, &fa.speciesMoments})
    p.fields += Flat(*set);
  p.fields += Flat(fa.speciesMomentSets.values);
  for (const parvector<double>* v :
       {&fa.divE, &fa.divEOld, &fa.nodalWork, &fa.solutionVector, &fa.potential, &fa.potentialOld, &fa.elementSigma,
        &fa.sigma, &fa.sigmaAux, &fa.arcNode, &fa.elementPermittivity, &fa.spatialSourceX, &fa.spatialSourceY,
        &fa.spatialSourceZ})
    p.fields += Flat(*v);
  p.fields += Flat(fa.nonlinearTerms) + Flat(fa.barometricTerms) + Flat(fa.nodalVolume) + Flat(fa.resultWork) +
              Flat(fa.forceTerms) + Flat(fa.surfaceCurrentSource) + Flat(fa.surfaceCurrentSlope);
  return p;
}

// The narrower count of earlier figures: the field tables alone (row terms,
// the two matrices' values and their slot tables), at their capacity.
inline double FieldTableBytes(const MeshRecord& m, const FemAll& fa) {
  auto held = [](const auto& v) { return static_cast<double>(v.capacity() * sizeof(v[0])); };
  double b = m.rowGradGradTerms.HeldBytes() + held(m.rowMassTerms) + held(m.rowBasisGradTerms[0]) * 3 +
             held(m.rowNodeOwners) + held(m.rowNodeSlots) + held(m.rowElementOwners) + held(m.rowElementSlots) +
             held(m.rowBasisIntegrals) + held(fa.potentialConfig.slots.entrySlot) +
             held(fa.recoveryConfig.slots.entrySlot);
  for (const MatrixConfig* rec : {&fa.potentialConfig, &fa.recoveryConfig})
    for (const auto& row : rec->matrix.rowValues) b += held(row);
  return b;
}

}  // namespace tarrow::bench
