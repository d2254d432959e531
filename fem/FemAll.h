// Field-solver member of the root object (ReadNew::FemAll): the formulation
// records, the nodal and element fields, the field clock and the coupling
// work vectors that the other models read through the root object.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/RunStatus.h"
#include "fem/CircuitCurrents.h"
#include "fem/FieldImportSteps.h"
#include "fem/FieldResults.h"
#include "core/FieldSettings.h"
#include "fem/IncidentFields.h"
#include "fem/MatrixConfig.h"
#include "fem/TensorMoments.h"
#include "fem/TextSource.h"
#include "linalg/ParVector.h"
#include "linalg/VectorOps.h"

class ReadNew;

namespace tarrow {

using FieldSet = std::vector<parvector<double>>;
struct DiagonalFault;  // fem/FieldAssembly.h

// The case-set fields (avOption, moverFieldSet, ...) come with FieldSettings.
class FemAll : public FieldSettings {
 public:
  // The root object this solver belongs to, bound by the root object's
  // constructor; the members reach the mesh, the case and the partition
  // through it.
  ReadNew* root = nullptr;

  // ---- formulation records ----
  MatrixConfig potentialConfig;
  MatrixConfig recoveryConfig;
  MatrixConfig fullWaveConfig;
  MatrixConfig efieldConfig;
  int implicitSourceCalls = 0;
  double theta = 0.5;         // weight of eField against eFieldOld seen by particles
  int stepCount = 0;

  // ---- nodal fields (node layout) ----
  FieldSet eField, eFieldOld;  // Ex, Ey, Ez
  parvector<double> divE, divEOld;
  FieldSet eFieldMover, eFieldMoverOld;
  FieldSet bField, bFieldOld;  // Bx, By, Bz
  parvector<double> nodalWork;
  parvector<double> solutionVector;
  FieldSet aField, aFieldOld, aFieldOlder;
  // Minus the potential gradient (x, y, z) and the lumped Laplacian.
  FieldSet gradPotential, gradPotentialOld;
  parvector<double> potential, potentialOld;

  // ---- material fields ----
  parvector<double> elementSigma;  // element layout
  parvector<double> sigma;         // node layout
  parvector<double> sigmaAux;      // blend weight w of the nodal conductivity
  parvector<double> arcNode;       // discharge marker
  FieldSet materialWork1;          // per particle species, element layout
  FieldSet materialWork2;          // per fluid species, node layout
  parvector<double> elementPermittivity;

  // ---- ECSim smoothing (its settings in FieldSettings) ----
  FieldSet speciesMoments;
  TensorMoments speciesMomentSets;  // the 3 x 3 couplings of the same pairs

  // ---- sources, clock and counts ----
  double sourceTotal = 0.0;  // assembled charge source, C
  std::vector<double> nodalVolume;  // per owned node, the integral of its basis function
  double dt = 0.0;
  double dtPrevious = 0.0;
  double time = 0.0;
  bool rebuild = false;
  std::uint64_t globalNodeCount = 0;
  std::uint64_t ownedNodeCount = 0;
  std::uint64_t fixedNodeCount = 0;
  std::uint64_t elementCount = 0;
  std::vector<double> resultWork;
  std::set<int> materialNodes;
  std::set<int> dischargeNodes;
  std::array<std::vector<double>, 12> forceTerms;
  bool forceFirstPass = false;
  bool initialValues = false;  // "fem_initial.dat" was read
  bool refreshMaterial = false;
  std::vector<double> surfaceCurrentSource;
  std::vector<double> surfaceCurrentSlope;
  std::array<parvector<double>, 4> nonlinearTerms;
  std::array<parvector<double>, 4> barometricTerms;
  std::map<int, double> surfaceValues;
  std::array<double, 2> surfaceSlopeWeights{1.0, 1.0};

  // ---- conductive scaling ----
  double subStepDt = 1e-9;
  int subStepCount = 0;
  double subStepRatio = 0.0;

  parvector<double> spatialSourceX, spatialSourceY, spatialSourceZ;  // text-file current components
  double femSteadyTime = 0.0;  // RF output time

  // ==== set-up, step and solve cycle (FieldSetUp.cpp, InitialValues.cpp, FieldStep.cpp, SolveCycle.cpp) ====
  // The checked reference to `root`.
  ReadNew& Root() const;

  void FemFirst();
  // The keyword pass and the conductive sub-steps; returns subStepRatio.
  double GeneralReadCalls();
  // Its second half: subStepDt, subStepCount and subStepRatio from the
  // materials, "Conductive Steps" and the first interval.
  double ConductiveSubSteps();
  // Mesh files, mesh structure, the case checks and the parallel sums; a
  // failure names the input's first error.
  RunStatus GeneralFillCalls();
  // The case's "SurfDurava" boundaries (1-based, case order) against the
  // surface model's boundary map; a failure names the boundary or the counts.
  RunStatus GeneralBoundaryChecks(const std::map<int, std::vector<int>>& surfaceBoundaries);
  void GeneralInitialMatrices();
  void InitialMatrices();
  void InitValueParse();
  void GeneralBuildMatrices();
  void BuildMatrices();
  void BuildGeneralMatrix(MatrixConfig& rec);
  void GeneralPotentialSolve(double step);
  void UpdateBasics(double step);
  void VectorSolve();
  // One solve of `rec`; A: fixed values from the boundary evaluation at the
  // field time, B: stored values plus the timed boundaries' values.
  template <bool A, bool B, bool C>
  void VectorSolveImpl(MatrixConfig& rec);
  template <bool kLumped>
  void GradPhiSolveImpl();
  void GradPhiSolve(bool lumped);

  // Why the field solver cannot go on: a case error found at set-up, a
  // diagonal the scaling cannot take, a solve that missed its tolerance. It
  // names the file and line or the node; ok while the solver can go on.
  // Every rank of the group reaches the same verdict.
  RunStatus status;


  // ==== coupling: incident fields, particle hand-off, discharge, circuit,
  // surface (IncidentFields.cpp, ParticleHandoff.cpp, Discharge.cpp,
  // CircuitCurrents.cpp, SurfaceCoupling.cpp) ====
  std::vector<FieldImportSteps> importSteps;  // per import, at the owned nodes
  WaveRowCache waveRows;
  // The discharge paths found (owned positions) join materialNodes and
  // dischargeNodes (fem/DischargeBinding.cpp).
  void ManageESD();
  // Mean potential and conduction current of every circuit boundary into
  // the root object's circuitBoundaryPotentials and circuitBoundaryCurrents
  // (fem/CouplingBinding.cpp). Collective.
  void UpdateBoundaryCurrents();
  CircuitCurrentTable circuitTable;
  // Before every solve of a circuit case: the boundary currents, then the
  // engine's synchronisation to the end of the step, whose probes the solve
  // then imposes. Collective.
  void CircuitExchange();
  // Hand-offs to the particle mover (fem/ParticleHandoff.h): ghost refresh
  // of E after the implicit E-field solve; the lumped recovery joined to E
  // after the ECSim and CCLF potential solves; the incident fields once,
  // and ghosts of E and B, after the particle model's field solve.
  void CleanLapentaFirst();
  void CleanLapentaSecond();
  void CleanLeapFrog();
  void CleanPICFields();
  HeldIncidentFields heldIncident;

  // ==== surface coupling members (fem/SurfaceBinding.cpp) ====
  // On the control rank, over the gathered fields: E . n at a field node
  // for a surface element's triangle, and the mean of it over the element's
  // field nodes (meanPotential: their potential over three); 0 with the
  // fields off.
  double NormEfieldCalc(int node, int element);
  double SurfNormEF(int element, double& meanPotential);
  // Control rank: the surface model's normal fields from the solution (the
  // previous level kept), or, when the field solver carries the surface
  // charging, the statistics of the surface node potentials.
  double UpdateSurfaceFields();
  // Control rank: limits the step of the gathered potential at the nodes of
  // the surface elements that do not conduct.
  void CheckSurfStability();
  // End of the surface-layer and plasma solves: ghosts, the gathers, and
  // with the surface carried here the ground potential, the step limit and
  // the per-node normal fields. Collective.
  void CleanSurfaceFinal();
  // Before each build of the surface-layer and plasma potential matrices:
  // the surface current sources per volume element with their slopes by
  // the potential, built on the control rank and broadcast, then the plasma
  // terms. Collective.
  void BuildForceSurfaceFEM();
  // Their assembly: control rank, after the first pass.
  void BuildSurfCurrents();

  // ---- members the step calls: materials, sources, results, tracking ----
  // Element permittivity from the materials (fem/MaterialUpdate.cpp).
  void UpdatePerm();
  // Element and nodal conductivity with the raise along the current paths
  // and the post-arc value on earlier ones; SoftenConductivity only the
  // post-arc value. Both gather sigma and arcNode on the control rank unless
  // results are written per rank.
  void UpdateConductivity();
  void SoftenConductivity();
  // The same frame with the conductivity of the particle and fluid species
  // in place of the discharge raise (fem/PlasmaConductivity.h); the
  // species' mobilities into materialWork1 and materialWork2.
  void UpdateConductivity2();
  // Right-hand side of a potential record, component 0 (fem/SourceAssembly.cpp).
  void SourceAssembly(MatrixConfig& config);
  // Adds the charge and history terms to config.rhs[0]; returns sourceTotal.
  double SourceTraditional(MatrixConfig& config);
  // Incident-field arrays of forceTerms for the current time.
  void BuildForce();
  // End of a plain or full-wave solve: imposed fields, ghost refresh, and the
  // gather when surface charging reads it (fem/FieldResults.cpp).
  void CleanFinal();
  // Potential, Laplacian, E and B into their full arrays on the control rank.
  void FlushtoMain();
  // Progress block on the log and one line per plot file.
  void PrintResults();
  // Charge balance line of "durava_tracking.dat" (fem/Tracking.cpp).
  void DuravaDiagnostic();

  // ==== plasma formulations (fem/PlasmaBinding.cpp, fem/EFieldSolve.cpp) ====
  // Screening charge and slope at the owned nodes, from the environment
  // species and their wake-reduced densities: the nonlinear model into
  // nonlinearTerms, Boltzmann electrons into barometricTerms. Collective.
  void BuildPICNonLinear();
  void BuildBarometric();
  // The implicit particle models' deposited charge into config.rhs[0];
  // returns this rank's particle and fluid charge.
  std::pair<double, double> SourceImplicit(MatrixConfig& config);
  // Flags, lists and layout of efieldConfig for this ECSim solve.
  void BindEFieldRecord();
  // Builds the E-field record of `rec` (the variant its flags select).
  void BuildEFieldRecord(MatrixConfig& rec);
  // The implicit E-field solve: three scalar solves with one matrix, or one
  // coupled solve of the tensor form; E in eField. Collective.
  void EFieldSolve(MatrixConfig& rec);

  // ==== full wave and the other assembly variants (FullWaveSolve.cpp) ====
  // Binds fullWaveConfig on its first solve and solves it; after the potential.
  void FullWaveSolve();
  // One solve of an A-V record: its sources, the coupled solve, then
  // E = -grad V - dA/dt and B = curl A.
  void AVSolve(MatrixConfig& rec);
  // Refills spatialSourceX/Y/Z from the next block of each text current file.
  void SpatialVecSource();
  // The vector potential that reproduces the initial field over the first
  // interval step: A = -h (E + grad phi).
  void InitialVectorPotential();
  // The element current densities of the case's current sources at `time`
  // into elementCurrents; false when the sources are not laid out.
  bool ElementCurrents();
  std::array<parvector<double>, 3> elementCurrents;  // element layout, A/m^2
  // ==== auxiliary systems, terms and writers no run mode calls (fem/FemAuxiliary*.cpp) ====
  // Shapes of the analytic test field: A = sin(pi k . x) sin(w t) per component.
  int unknownsPerNode = 4;  // values per node of the A-V systems
  std::array<double, 3> testWaveNumbers{2.0, 2.0, 2.0};
  double testAngularFrequency = 1e9;
  // The nodal mass matrix on the node layout, scaled to a unit diagonal
  // (BuildMassMatrix): row scale per owned row, column scale per mesh node.
  CSRFormat massMatrix;
  std::vector<double> massRowScale, massColumnScale;
  // The A-J operator; its caller shapes it on a one-value layout and clears
  // it, and builds its product lists before a solve.
  CSRFormat ajMatrix;
  CSRFormat avMatrix;  // the A-V systems, on layout unknownsPerNode - 1 (the edge system on the node layout)
  std::vector<CSRFormat> a3Matrices;  // three of one pattern, made by the caller
  // Diagonal scaling of the A-V systems: per component a / sqrt|a| and its
  // reciprocal per owned row, 1 / sqrt|a| per mesh node.
  std::vector<std::vector<double>> avRootDiagonal, avRowScale, avColumnScale;
  std::vector<std::vector<double>> a3RootDiagonal, a3RowScale, a3ColumnScale;
  std::vector<double> av2RootDiagonal, av2RowScale, av2ColumnScale;
  // Inputs of the edge system, which no step of the mesh set-up fills: per
  // owned node its edges; per edge two coefficients and its nodes (one
  // trailing entry after them); four term tables [owned node][edge][edge node];
  // rows fixed beside the potential's.
  std::vector<std::vector<int>> nodeEdges;
  std::vector<double> edgeCoefficientA, edgeCoefficientB;
  std::vector<std::vector<int>> edgeNodes;
  std::array<std::vector<std::vector<std::vector<double>>>, 4> edgeTermTables;
  std::vector<int> extraDirichletNodes, extraDirichletRows;
  std::map<double, int> lineProbe;  // y -> node on the line x = 0, z = 4/19
  // This rank's extended numbering and the sub-structure blocks of the A-J
  // operator: per block its dense matrix and the inverse.
  std::unordered_map<std::uint64_t, std::uint64_t> extendedIndex, extendedNode;
  std::vector<DenseMatrix> blockMatrices, blockInverses;

  // The A-J stiffness (t weighs the conductivity) into ajMatrix with identity
  // rows at the fixed nodes, then the blocks and their inverses. Local to the
  // rank: no rank waits for another.
  void BuildAJMatrices(double t);
  // B >= 2 blocks of the owned nodes from a nodal partition of the rank's own
  // tetrahedra, appended to blockRows (sized B by the caller).
  void MeshSubStruct(int B);
  // The A-V systems into avMatrix (a3Matrices) with their scaling lists; s
  // weighs the conductivity and, squared, the curl terms. A zero diagonal
  // is returned, agreed by every rank. Collective.
  DiagonalFault BuildAVMatrices(double s);
  DiagonalFault BuildAVMatrices3(double s);
  DiagonalFault BuildAVMatrices4(double s);
  DiagonalFault BuildA3Matrices(double s);
  DiagonalFault BuildAVMatrices2(double s);
  DiagonalFault BuildMassMatrix();
  // Current density into surface element q at node n's potential (the
  // ground potential with useMean), and its slopes by the potential and by
  // the charge-limit field. They read the potential copy this rank holds.
  double LocalCurrent(int n, int q, bool useMean);
  double LocalDerivative(int n, int q, bool useMean);
  double LocalDerivativeE(int n, int q, bool useMean);
  // 6V grad N of corner c of tetrahedron e along x, y, z.
  double BFunc(int e, int c);
  double CFunc(int e, int c);
  double DFunc(int e, int c);
  double AVTest(int component, double x, double y, double z, double t);
  double AVSourceTest(int component, double x, double y, double z, double t);
  // Writers of the vector-potential verification (working directory, control
  // rank): false on every rank when a file did not open (named on standard
  // error) or, for Poynting and CheckFEMTerms, the solve missed its
  // tolerance. All but SourceWrites are collective.
  bool OutAVFinalTime();
  bool Poynting();
  bool SourceWrites();
  bool OutFEMSolution();
  bool OutAVMinMaxAverage();
  bool OutAVSolution();
  bool CheckFEMTerms();

  // Every field, material vector and record on the partition of a new mesh
  // (ResizeMatrices.cpp); once at set-up, after the adaptive remeshing.
  void ResizeMatrices();
  // The counts and every nodal and element vector on the current layouts,
  // from zero (with the mapped B); InitialMatrices and ResizeMatrices.
  void ShapeFields();

 private:
  void FillConductivityFields(bool soften);
  // Per source, its time table at the field time where its kind is `kind`, else 0.
  void TableValues(const char* kind, std::vector<double>& values) const;
  // The next block of the ".txt" sources at the owned nodes, into textValues_.
  void ReadTextSources();
  std::vector<double> fileSourceValues_, nodeSourceValues_;  // per source, this step
  // Per owned row, the fluid charge the last source assembly took.
  std::vector<double> fluidChargeTaken_;
  std::vector<unsigned char> boundaryFlags_;  // per mesh node: on a boundary element
  parvector<double> materialRaise_;   // element layout: path raises before they reach their owners
  std::vector<double> gatherBuffer_;  // one double per mesh node
  std::vector<double> textValues_;        // per owned node, this step's block of the text sources
  std::vector<TextSource> textSources_;    // the ".txt" sources, in source order
  std::array<std::vector<TextSource>, 3> currentTextSources_;  // the text current sources per component, by source
  std::vector<std::int32_t> textPositions_;  // per mesh node its owned position, -1 elsewhere
  ResultLineFiles lineFiles_;              // the plot and tracking files of this run
  AssemblySlots avSlots_;                  // pattern slots of the A-V systems
};

}  // namespace tarrow
