// The root object's side of the auxiliary systems and terms: the mesh,
// partition, constraint and material tables handed to the kernels of
// fem/FemAuxiliary.h.
#include <stdexcept>
#include <string>

#include "core/Globals.h"
#include "fem/FieldBinding.h"
#include "fem/FemAll.h"
#include "fem/FemAuxiliary.h"
#include "root/ReadNew.h"
#include "surface/MeshInitialize.h"
#include "surface/NumericalIntegrator.h"
#include "surface/SurfControl.h"

namespace tarrow {

namespace {


// Refers to the root's lists without copying them, so the result must not outlive rn. A negative
// fixedNodeCount becomes a huge count here, which the builders' check against the list lengths
// rejects.
FixedNodes PotentialFixed(const ReadNew& rn, const FemAll& fa) {
  return {rn.dirichletNodes, rn.dirichletPositions, static_cast<std::size_t>(fa.fixedNodeCount)};
}

// Order matters, as the members are filled by position: potential rows, vector nodes, vector rows,
// then the potential's own lists.
AVConstraints Constraints(const ReadNew& rn, const FemAll& fa) {
  return {rn.lambdaPositions, rn.vectorDirichletNodes, rn.vectorDirichletPositions, PotentialFixed(rn, fa)};
}

// The tetrahedral partition cells whose volume element this rank owns.
std::vector<std::array<int, 4>> OwnedCells(const ReadNew& rn) {
  std::vector<std::array<int, 4>> cells;
  for (std::size_t t = 0; t < rn.partitionTets.size(); ++t) {
    const auto element = rn.partitionTetElement.find(static_cast<int>(t));
    // A cell without an element, or an element without a recorded owner, is skipped silently. Only
    // a cell owned by this rank with too few nodes is an error.
    if (element == rn.partitionTetElement.end()) continue;
    const auto owner = rn.elementOwnerRank.find(element->second);
    if (owner == rn.elementOwnerRank.end() || owner->second != kMyRank) continue;
    const std::vector<int>& row = rn.partitionTets[t];
    if (row.size() < 4) throw std::logic_error("partition cell " + std::to_string(t) + " has fewer than 4 nodes");
    cells.push_back({row[0], row[1], row[2], row[3]});
  }
  return cells;
}

// Takes rn as non-const because the derivative by the field changes the charge-limit field in
// place before restoring it. The inputs alias the live surface tables.
SurfaceTermInputs SurfaceInputs(ReadNew& rn) {
  SurfacePotentials& s = rn.surfControl.wholeSurface;
  const NumericalIntegrator& q = rn.numericalIntegrator;
  const int step = q.illumIndex;
  // A step outside the intensity list means no illumination: an index of -1 gives 0.
  const double light =
      step >= 0 && static_cast<std::size_t>(step) < q.illumIntensity.size() ? q.illumIntensity[static_cast<std::size_t>(step)] : 0.0;
  return {s, MeshInitialize::kMaterialsEle, MeshInitialize::kLMaterialsEle, s.enVector, q.surfaceTime,
          light, s.allFieldsNegative == 1};
}

}  // namespace

void FemAll::BuildAJMatrices(double t) {
  ReadNew& rn = Root();
  const FieldDomain fm = FieldDomainOf(rn);
  AddAJTerms(ajMatrix, fm, {elementSigma, elementPermittivity, sigma, sigmaAux, t, rn.conductiveScaling, subStepRatio},
             PotentialFixed(rn, *this));
  // The numbering has to be rebuilt before the blocks, since the partition callback reads both
  // index tables through MeshSubStruct.
  ExtendedNumbering(fm, extendedIndex, extendedNode);
  // The callback ignores the list it is handed; MeshSubStruct writes to the root's blockRows
  // instead. The root serves as both the partition record and the mesh tables.
  BuildAJBlocks(rn, rn, kMyRank, ajMatrix, [this](int B, std::vector<std::vector<int>>&) { MeshSubStruct(B); },
                blockMatrices, blockInverses);
}

// Needs extendedIndex and extendedNode to be current, and appends to rn.blockRows, which must
// already hold B lists.
void FemAll::MeshSubStruct(int B) {
  ReadNew& rn = Root();
  SubStructureBlocks(OwnedCells(rn), extendedIndex, extendedNode, rn, kMyRank, B, rn.blockRows);
}

namespace {

using BlockBuilder = DiagonalFault (*)(CSRFormat&, AVScaling, AssemblySlots&, const FieldDomain&, const AVMaterial&,
                                       const AVConstraints&, double, int);

// The blend of the conduction term: the field solver's switch for the A-V
// system, always on for the other two.
DiagonalFault BuildBlocks(FemAll& fa, BlockBuilder build, bool blend, AssemblySlots& slots, double s) {
  ReadNew& rn = fa.Root();
  // The member unknownsPerNode has to suit the chosen builder: exactly 4 for BuildAV, exactly 6
  // for BuildAV3, at least 2 for BuildAV4. Any other value throws.
  return build(fa.avMatrix, {fa.avRootDiagonal, fa.avRowScale, fa.avColumnScale}, slots, FieldDomainOf(rn),
               {fa.elementSigma, fa.elementPermittivity, fa.sigma, fa.sigmaAux, blend}, Constraints(rn, fa), s,
               fa.unknownsPerNode);
}

}  // namespace

// The three variants share avMatrix, its scaling lists and the slot cache, so building one
// replaces the system of another.
DiagonalFault FemAll::BuildAVMatrices(double s) { return BuildBlocks(*this, BuildAV, avOption, avSlots_, s); }
DiagonalFault FemAll::BuildAVMatrices3(double s) { return BuildBlocks(*this, BuildAV3, true, avSlots_, s); }
DiagonalFault FemAll::BuildAVMatrices4(double s) { return BuildBlocks(*this, BuildAV4, true, avSlots_, s); }

DiagonalFault FemAll::BuildA3Matrices(double s) {
  ReadNew& rn = Root();
  return BuildA3(a3Matrices, {a3RootDiagonal, a3RowScale, a3ColumnScale}, FieldDomainOf(rn),
                 {elementSigma, elementPermittivity, sigma, sigmaAux, avOption}, Constraints(rn, *this), s);
}

DiagonalFault FemAll::BuildAVMatrices2(double s) {
  ReadNew& rn = Root();
  const EdgeInputs edges{nodeEdges, edgeCoefficientA, edgeCoefficientB, edgeNodes, edgeTermTables,
                         extraDirichletNodes, extraDirichletRows};
  // Writes the same avMatrix as the block systems, but with one value per node and scaling lists
  // of its own.
  return BuildAV2(avMatrix, {av2RootDiagonal, av2RowScale, av2ColumnScale}, FieldDomainOf(rn), edges,
                  PotentialFixed(rn, *this), s);
}

DiagonalFault FemAll::BuildMassMatrix() {
  ReadNew& rn = Root();
  const FieldDomain fm = FieldDomainOf(rn);
  MatrixConfig rec;
  rec.layout = rn.nodeLayout;
  // The matrix lives in the record during the build and is moved back afterwards, also when a
  // fault is returned. Of the scaling, only the row and column factors are kept; the caller must
  // check the fault before using them.
  rec.matrix = std::move(massMatrix);
  StartBuild(rec, fm);
  AddMassTerms(rec, fm);
  const DiagonalFault fault = ScaleDiagonal(rec, fm);
  massMatrix = std::move(rec.matrix);
  massRowScale = std::move(rec.workB[0]);
  massColumnScale = std::move(rec.workC[0]);
  return fault;
}

namespace {

double PotentialAt(const ReadNew& rn, const FemAll& fa, int n, bool useMean) {
  // With useMean the node number is not looked at, so it need not be valid.
  if (useMean) return rn.groundPotential;
  const std::vector<double>& full = fa.potential.fullValues;
  if (n < 0 || static_cast<std::size_t>(n) >= full.size())
    throw std::out_of_range("surface term: node " + std::to_string(n) + " is not in this rank's copy of " +
                            std::to_string(full.size()) + " potentials");
  return full[static_cast<std::size_t>(n)];
}

std::array<std::array<double, 3>, 4> CornersOf(const ReadNew& rn, int e) {
  // Asks for at least five entries: the four corner nodes and one more after them. Only the first
  // four are read below.
  if (e < 0 || static_cast<std::size_t>(e) >= rn.volumeElements.size() ||
      rn.volumeElements[static_cast<std::size_t>(e)].size() < 5)
    throw std::out_of_range("tetrahedron cofactor: element " + std::to_string(e) + " is no tetrahedron of the mesh");
  std::array<std::array<double, 3>, 4> corners{};
  for (std::size_t k = 0; k < 4; ++k)
    corners[k] = rn.meshNodeCoords.at(static_cast<std::size_t>(rn.volumeElements[static_cast<std::size_t>(e)][k]));
  return corners;
}

}  // namespace

double FemAll::LocalCurrent(int n, int q, bool useMean) {
  ReadNew& rn = Root();
  SurfaceTermInputs in = SurfaceInputs(rn);
  // The qualification is needed, because the plain name would find this member and hide the free
  // function.
  return tarrow::LocalCurrent(in, PotentialAt(rn, *this, n, useMean), q);
}

double FemAll::LocalDerivative(int n, int q, bool useMean) {
  ReadNew& rn = Root();
  SurfaceTermInputs in = SurfaceInputs(rn);
  return tarrow::LocalDerivative(in, PotentialAt(rn, *this, n, useMean), q);
}

double FemAll::LocalDerivativeE(int n, int q, bool useMean) {
  ReadNew& rn = Root();
  SurfaceTermInputs in = SurfaceInputs(rn);
  return tarrow::LocalDerivativeE(in, PotentialAt(rn, *this, n, useMean), q);
}

// The three functions differ only in the axis of the cofactor: 0 for x, 1 for y, 2 for z.
double FemAll::BFunc(int e, int c) { return TetCofactor(CornersOf(Root(), e), c, 0); }
double FemAll::CFunc(int e, int c) { return TetCofactor(CornersOf(Root(), e), c, 1); }
double FemAll::DFunc(int e, int c) { return TetCofactor(CornersOf(Root(), e), c, 2); }

// The component is ignored because the test field has the same value in all three; the source term
// below does depend on it.
double FemAll::AVTest(int, double x, double y, double z, double t) {
  return AVTestField(testWaveNumbers, testAngularFrequency, x, y, z, t);
}

double FemAll::AVSourceTest(int component, double x, double y, double z, double t) {
  return AVTestSource(testWaveNumbers, testAngularFrequency, component, x, y, z, t);
}

}  // namespace tarrow
