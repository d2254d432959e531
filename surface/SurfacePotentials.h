// Surface charging solver objects: the environment species record, the
// FemMatrix-based solver base and the solver (ReadNew::SurfaceUtilities,
// ReadNew::SurfacePotentials). The models live in their own files beside it:
// the environment (EnvironmentCurrent, EnvironmentReader), the geometry
// (Illumination, WakeModel, ElementCapacitance), the network (CapacitanceNetwork,
// CouplingFill, NeighbourMatching), the step (ElementCurrents, CurrentMatrices,
// PotentialStep, StepRegulation, NormalFields, StepTable) and the set-up
// (SolverSetUp, SetUpFiles, StepReport).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/RunStatus.h"
#include "linalg/FemMatrix.h"
#include "surface/MeshInitialize.h"
#include "core/Property.h"
#include "surface/RayTriangles.h"
#include "surface/SpeciesWarnings.h"
#include "surface/SurfaceRun.h"

namespace tarrow {
class NumericalIntegrator;
struct InitialValueLine;
}

// Rows [time, value] of one parameter's table, in file order.
using ParameterTable = std::vector<std::vector<double>>;

// The spectrum of a species whose incident current is prescribed, as its kind
// line named it; kNone for a density species (or a record filled elsewhere,
// whose kind then follows from the non-zero current).
enum class ZetaKind : std::int32_t { kNone = 0, kMaxwellian = 1, kGaussian = 2, kPowerLaw = 3 };

// One environment species: the one definition for the surface currents, the
// particle-in-cell core, the rates and the sheath model. Every parameter is a
// constant or follows its (time, value) table.
struct SMAX {
  double density = 0.0;      // m^-3
  double temperature = 0.0;  // eV
  std::int32_t species = 0;  // 1 electron, 2 proton, other: an ion species without emission
  double kappa = 0.0;        // a kappa species while its kappa is at least 1
  double massMult = 0.0;     // electron masses for species 1, else proton masses
  double duravaMult = 0.0;   // charge in elementary charges
  double zetaMax = 0.0;      // prescribed incident current densities, A/m^2
  double zetaGauss = 0.0;
  double zetaPower = 0.0;
  double ezero = 0.0;   // eV, centre of the Gaussian spectrum
  double width = 0.0;   // eV
  double alpha = 0.0;   // exponent of the power-law spectrum
  double eUpper = 0.0;  // eV
  double eLower = 0.0;  // eV
  bool zetaFromTable = false, widthFromTable = false, ezeroFromTable = false, eUpperFromTable = false,
       eLowerFromTable = false, alphaFromTable = false, kappaFromTable = false, temperatureFromTable = false,
       densityFromTable = false;
  ParameterTable zetaTable, widthTable, ezeroTable, eUpperTable, eLowerTable, alphaTable, densityTable,
      temperatureTable, kappaTable;
  ZetaKind zetaKind = ZetaKind::kNone;

  SMAX() = default;
  // The first fields in their order, as records are built by hand; a
  // constructor rather than aggregate initialisation, which leaves every later
  // field to its default without a warning.
  SMAX(double n, double T, std::int32_t code, double k = 0.0) : density(n), temperature(T), species(code), kappa(k) {}

  // The constant, or the table at t: held at its ends, linear between rows,
  // the constant again when no row pair brackets t (an unsorted table).
  static double GenericFunc(bool fromTable, double constant, const ParameterTable& table, double t);
  double TempFunc(double t) const { return GenericFunc(temperatureFromTable, temperature, temperatureTable, t); }
  double KappaFunc(double t) const { return GenericFunc(kappaFromTable, kappa, kappaTable, t); }
  double WidthFunc(double t) const { return GenericFunc(widthFromTable, width, widthTable, t); }
  double EzeroFunc(double t) const { return GenericFunc(ezeroFromTable, ezero, ezeroTable, t); }
  double EUpperFunc(double t) const { return GenericFunc(eUpperFromTable, eUpper, eUpperTable, t); }
  double ELowerFunc(double t) const { return GenericFunc(eLowerFromTable, eLower, eLowerTable, t); }
  double AlphaFunc(double t) const { return GenericFunc(alphaFromTable, alpha, alphaTable, t); }
  // The `density` parameter itself at t (no zeta density).
  double DensityAt(double t) const { return GenericFunc(densityFromTable, density, densityTable, t); }
  // Densities implied by the prescribed currents: the density whose incident
  // flux at zero potential is the current; 0 for another kind or no current.
  double ZetaGaussFunc(double t) const;
  double ZetaPowerFunc(double t) const;
  double ZetaMaxFunc(double t) const;
  // The first zeta density above 1e-12 (Gaussian, power law, Maxwellian),
  // otherwise DensityAt(t).
  double DensFunc(double t) const;
};

// The spectrum a species has at time t: its stored zeta kind, or without one
// kappa while its kappa is at least 1, then a Gaussian or power-law zeta
// current that is not zero, else Maxwellian.
enum class SpectrumKind { kMaxwellian, kKappa, kGaussian, kPowerLaw };
SpectrumKind KindAt(const SMAX& s, double t);
// Whether the parameters of that spectrum at t lie inside its model's domain
// (a positive temperature, kappa above 1, a positive width, a power law with
// an exponent other than 0 and 1 over 0 < lower < upper); otherwise `why`
// names the offending value.
bool InSpectrumDomain(const SMAX& s, SpectrumKind kind, double t, std::string* why = nullptr);

namespace tarrow {

// Yield law of a material at an incident energy in keV.
using YieldLaw = double (*)(PROPERTY&, double);

// The solver base: the environment and the element-level current model, the
// state vectors of the network (solution variables: the N dielectric elements,
// then the chassis) and the per-element results (element rows: dielectric
// elements first, conductor elements after).
class SurfaceUtilities : public FemMatrix {
 public:
  SurfaceRun run;  // the run around the solver (see SurfaceRun.h)

  // ---- switches of the current model ----
  bool fieldDuravaLimit = true;     // the charge limit acts on the potential
  bool photoBarrierLimit = false;   // photoemission under its space-charge barrier
  bool sunlitElementSeen = false;   // some dielectric element faces a shining sun
  bool picCurrentsOnly = false;     // element currents from the particle tallies alone
  bool picCurrentsAdded = false;    // environment currents plus the tallies
  // Stability controls of "SurfaceStabilityControl.in": read, echoed and kept.
  bool minimumDerivativeOn = false;
  double minDerivativeLowGround = 2.0, minDerivativeHighGround = 1e6;
  double smallDerivativeWeight = 2.0, smallDerivativeWidth = 5.0;
  double minDerivativeNominal = 1.0;

  // ---- environment (ReadEnvs) ----
  std::vector<SMAX> environments;
  std::vector<std::int32_t> wakeFactors;        // per species, nonzero: the wake applies
  std::array<double, 3> globalVelocity{};       // plasma drift past the vehicle, m/s
  bool wakeOn = false;
  static inline std::int32_t kSEYForm = 0;      // secondary-yield form 1, 2 or 3
  YieldLaw seyBase = nullptr;       // the run's secondary law; form 1 while unset

  // ---- geometry (DetermineCapacitance) ----
  bool densityForm = true;  // currents and capacitances per unit area
  double totalArea = 0.0;   // m^2, all elements of the solver
  double meanArea = 0.0;    // m^2, totalArea over the element count
  double defaultRadius = 0.0, minRadius = 0.0;  // m
  double vehicleCapacitance = 0.0;              // F
  int chassisIndex = 0;
  std::vector<double> chassisCapacitance;       // F, entry = chassis number - 1

  // ---- state of the network (N + 1 entries, chassis last) ----
  std::vector<double> potentials, potentialsOld, potentialsOld2, potentialsOld3;
  std::vector<double> currents, currentsOld, currentsOld2;
  std::vector<double> capDiagonal, capToChassis, capFromChassis;  // T(j, j), T(j, N), T(N, j)
  double chassisPotential = 0.0;
  std::vector<double> chassisPotentials;  // shared matrix: every chassis, entry = number - 1
  // Shared matrix: per chassis, whether its elements charge the solver's
  // chassis row (chassis 1 and the chassis held at a bias to it; all when
  // empty). A chassis off the row floats on its own: the control rank sums
  // its elements' current (A) and derivative by its potential (A/V) here.
  std::vector<char> chassisOnRow;
  std::vector<double> chassisCurrents, chassisDerivatives;
  // Normal-field history: per level, per element row, E . n (V/m).
  std::vector<std::vector<double>> normalFields;
  int allFieldsNegative = 0;  // every present normal field is negative

  // ---- per element row (M entries) ----
  std::vector<double> allPotentials;     // volts; conductor rows at their chassis
  std::vector<double> solverPotentials;  // conductor rows at this solver's chassis
  // Parts of the last step's currents (A/m^2): environment total, incident
  // plasma, bulk conduction, photoemission, secondary, proton-induced,
  // backscatter, barrier.
  std::vector<double> envFlux, plasmaFlux, bulkFlux, photoFlux, seyFlux, peyFlux, backsFlux, barrierFlux;

  // ---- steps ----
  std::vector<double> stepTable;  // s, in the order taken
  double stepSize = 0.0;

  // ---- inputs of the element under evaluation, set by the caller ----
  double curField = 0.0, curFieldOld = 0.0;  // normal field, V/m
  double curLength = 0.0;  // length scale, m
  double curRadius = 0.0;  // curvature radius, m
  int currentRow = 0;
  // The field solver's surface-node potentials, when it carries the charging;
  // otherwise the lowest, highest and mean element potential of the last step.
  double potentialLow = 0.0, potentialHigh = 0.0, potentialMean = 0.0;

  // ---- parts of the last element current (A/m^2) ----
  double photoCurrentCopy = 0.0, photoCurrent = 0.0, incidentCurrent = 0.0, secondaryCurrent = 0.0,
         protonCurrent = 0.0, backscatterCurrent = 0.0, barrierCurrent = 0.0;
  double picTallyCurrent = 0.0;  // the particles' hits with their yields
  std::array<double, 5> photoState{};  // escape fraction, n_e, radius, field, barrier
  // Sums of a step over the elements this rank evaluated.
  double grossCurrent = 0.0, netCurrent = 0.0;
  double chassisBulkCurrent = 0.0;  // the bulk currents that leave towards this solver's chassis
  double bulkDerivative = 0.0;      // -sigma / t of the element just evaluated, or 0

  // The quadrature member of the root object (surface time, illumination,
  // grid scratch); bound with the root object.
  NumericalIntegrator* quadrature = nullptr;
  // Replaces the environment model when set: a test's own current law.
  std::function<double(double, PROPERTY&, LPROPERTY&)> environmentCurrent;
  // Species whose parameters left the model's domain, logged once per time.
  SpeciesWarnings speciesWarnings;

  // Net environment current density into an element at potential phi, its
  // parts left in the members above.
  double EnvTerm(double phi, PROPERTY& material, LPROPERTY& element);
  // The charge-limited potential; sets barrierCurrent.
  double DuravaLimit(double phi);
  // Reads "environments.dat" (working directory) and its table files into the
  // members above and kSEYForm, and logs the summary. With the particle
  // environment only (the particle-in-cell model without its hybrid) the file
  // is not read. Failed naming file and line, or ok when read.
  RunStatus ReadEnvs(bool particleEnvironmentOnly = false);
  // Writes the form-1 secondary yield of `material`, 0.09 to 14.999 keV, to
  // "temp_plot_data.dat".
  static void SeyCurveGenerate(PROPERTY& material);
  // Triangle area by Heron's formula; a negative radicand (a sliver rounded
  // below zero) is area 0.
  static double TriangularArea(const std::vector<double>& p1, const std::vector<double>& p2,
                               const std::vector<double>& p3);

  // Appends n steps covering e to stepTable: geometric from c, capped at d.
  // Ok, or failed, appending nothing, with why no growth rate fits.
  RunStatus MapTimesteps(double c, double d, int n, double e);

  // ---- element currents (the scratch inputs above set first) ----
  // Net current density of dielectric element e at potentials[e], with its
  // derivatives by its potential and by its normal field; Vc is the potential
  // of its chassis.
  double CurrentControl(int e, PROPERTY& p, LPROPERTY& l, double& dIdV, double& dIdE, double Vc);
  // The conductor elements of this rank's list (ownedItemsB), one entry each:
  // the sum of their current densities, each weighted by its area over
  // meanArea (the chassis row sums charges, not densities), its potential
  // derivatives likewise in sumDerivative, and each field derivative,
  // unweighted, at its conductor number; the weighted current and derivative
  // of each also at its conductor number when asked for.
  double CurrentControl(const std::vector<double>& V, const std::vector<std::array<double, 2>>& scales,
                        const std::vector<double>& E, const std::vector<double>& Eold,
                        const std::vector<PROPERTY*>& p, const std::vector<LPROPERTY*>& l, double& sumDerivative,
                        std::vector<double>& fieldDerivative, std::vector<double>* weightedCurrent = nullptr,
                        std::vector<double>* weightedDerivative = nullptr);
  // The analytic current density of an element at V; Vc its chassis potential.
  double IncCurrent(double V, PROPERTY& p, LPROPERTY& l, double Vc);
  // The particle-in-cell form, from the tallies of element row `row`.
  double IncCurrent(double V, PROPERTY& p, LPROPERTY& l, double Vc, int row);
  // Its particle part alone: the hits of row `row` with the yields they
  // raise at V (the tally's share also in picTallyCurrent), plus the
  // photocurrent when the particles are the whole environment.
  double PicCurrent(double V, PROPERTY& p, LPROPERTY& l, int row);
  // (dJ/dV of the environment current, J at the first point).
  std::pair<double, double> DiagonalDer(double V, PROPERTY& p, LPROPERTY& l);
  // (dJ/dE of the environment current, the width of the field interval);
  // (0, 0) when switched off or in darkness with every field negative.
  std::pair<double, double> DiagonalEDer(double V, PROPERTY& p, LPROPERTY& l);
  // Chassis number (1-based) of mesh element k: 1 without a chassis table.
  int ChassisOfMesh(int k) const {
    if (!run.tables.chassis) return 1;
    const auto it = run.tables.chassis->find(k);
    return it == run.tables.chassis->end() ? 1 : it->second;
  }
  // Weight of an element's terms in the chassis row: its area over meanArea.
  double ChassisWeight(const LPROPERTY& l) const { return meanArea > 0.0 ? l.area / meanArea : 1.0; }
};

// The tables a solver works on and its copy of the loader. A solver that works
// on its own loader's tables keeps doing so when it is copied: the pointers of
// the copy point at the copy's loader, not at the original's.
struct SurfaceTables {
  MeshInitialize mesh;
  std::vector<std::vector<double>>* nodesRef = nullptr;  // per node x, y, z (m)
  std::vector<std::vector<int>>* elementsRef = nullptr;  // per element, 1-based node numbers
  std::vector<PROPERTY*>* materialsRef = nullptr;        // per element; its length is the element count
  std::vector<LPROPERTY>* recordsRef = nullptr;

  SurfaceTables() = default;
  SurfaceTables(const SurfaceTables& o);
  SurfaceTables& operator=(const SurfaceTables& o);
};

class SurfacePotentials : public SurfaceUtilities, public SurfaceTables {
 public:
  int solveCount = 0;  // solves since the set-up: the order of the multistep scheme

  // ---- the element order (after CapacitanceMatrixII) ----
  std::unordered_map<int, int> meshToSolver;  // mesh element -> element row
  std::unordered_map<int, int> solverToMesh;
  std::vector<std::vector<int>> conductorNodes, dielectricNodes;  // node triples in row order
  std::vector<PROPERTY*> conductorMaterials, dielectricMaterials;
  // The solver's own record copies in row order: dielectric, then conductor;
  // the neighbour conductances live in these.
  std::vector<LPROPERTY> dielectricRecords, conductorRecords;

  // ---- the capacitance network ----
  // Potential and field coefficients, the inverse and K = F C^-1 (1/m) over
  // the M elements; C, F and C^-1 exist only during the set-up.
  DenseMatrix cMatrix, fMatrix, cInverse, fieldCoupling;
  CSRFormat cMatrixCSR, fMatrixCSR, cInverseCSR, fieldCouplingCSR;
  // Layer part L and vacuum part V of the system capacitance T = V + L
  // (F/m^2, N + 1 rows); released once T is built.
  DenseMatrix cmx, enmx;
  CSRFormat cmxCSR, enmxCSR;
  DenseMatrix capacitance;
  CSRFormat capacitanceCSR;
  // Field solver's surface mode: 2 pi / C(e, e) per element row, the weight of
  // the current's field derivative.
  std::vector<double> enVector;
  bool hashStorage = true;
  bool degenerateFound = false;  // a sliver or a non-finite coefficient was met

  // ---- neighbours and surface conduction ----
  std::vector<std::unordered_set<int>> elementNeighbours;  // per element row, its edge neighbours
  std::unordered_map<std::uint64_t, std::vector<int>> nodeElements;  // edge key -> elements
  // The constant conduction terms (A/m^2 per V): +g / area off the diagonal
  // (dielectric rows only), held in conductionCSR in both forms (it has the
  // edge pattern), and -sum g / area per row added to the diagonal derivative.
  CSRFormat conductionCSR;
  DenseMatrix conduction;  // not used: the dense form holds its few entries in conductionCSR
  std::vector<double> conductionDiagonal;

  // ---- the step ----
  bool analyticStep = true;  // approximate steps; off: the direct solve
  // Current Jacobian off the diagonal (N + 1 rows) and the diagonal derivatives.
  DenseMatrix jacobian;
  CSRFormat jacobianCSR;
  std::vector<double> diagonalDerivative;
  // The off-diagonal step matrix of the two-term step is applied as it is
  // formed, never stored.
  DenseMatrix stepMatrix;
  CSRFormat stepMatrixCSR;

  // ---- per element row ----
  std::vector<double> curvatureRadius;  // m, within [0.3, 2]
  std::vector<double> lengthScale;      // m
  int fieldLevel = 1, fieldLevelOld = 0;  // rows of normalFields: present, previous

  // ---- wake model (EstablishBounds) ----
  double boxXMin = 0.0, boxXMax = 0.0, boxYMin = 0.0, boxYMax = 0.0, boxZMin = 0.0, boxZMax = 0.0;
  std::vector<DenseMatrix> boxTriangles;  // the box faces, two triangles each
  RayTriangles boxFaces;                  // the same, for the ray tests
  RayTriangles elementTriangles;          // the elements, for the ray tests

  std::string resultsFileName;
  // "diagnostic_information.dat" as the set-up computed it, written with the
  // other result files at the first step.
  std::string diagnosticText;
  // The text result files the solver starts afresh: the element table, the
  // build-stamp file and "simple_plot.dat".
  std::vector<std::string> ResultFileNames() const {
    return {resultsFileName, kOutStr, std::string("simple_plot.dat")};
  }
  // Control rank: truncates those and writes "diagnostic_information.dat";
  // "" or the first file that could not be made. Not collective.
  std::string StartResultFiles() const;
  int chassisNumber = 0;
  bool checksPassed = false;

  // ---- the hand-over with the field solver ----
  // 1-based surface node -> surface elements (mesh order) that contain it.
  std::map<int, std::vector<int>> surfaceNodeElements;
  // Surface element -> nearest field-mesh node of each of its nodes.
  std::unordered_map<int, std::vector<int>> surfaceElementFieldNodes;
  std::vector<double> elementMeanPotential;   // per surface element, its field nodes' mean
  std::map<int, int> surfaceElementIndex;     // surface element -> its row of the mesh's boundary elements
  bool keepConductorNodes = false;            // conductor elements keep their own field nodes

  // ---- statics of the surface solvers ----
  static inline int kStableLevel = 1;       // step regulation: 1, 2 or 3 (no limits)
  static inline bool kTimeAdapt = false;    // early approximate steps may be retried
  static inline bool kShading = true;       // sunlit elements are ray-tested for shadow
  static inline bool kAnalytic = true;      // approximate steps
  static inline double kFullEfield = 0.0;   // sparse form: fraction of far pairs filled
  static inline bool kHigherOrder = true;   // multistep orders above 1
  static inline double kTV = 1e-6;          // convergence tolerance, echoed only
  static inline double kMinS = 0.0, kMaxS = 0.0, kEndT = 0.0;  // s
  static inline int kNumS = 0;
  static inline bool kOnce = true;          // the build-stamp name is still to be made
  static inline std::string kOutStr;        // the build-stamp file name

  SurfacePotentials() = default;

  // Releases the storage of v.
  template <class T>
  static void VectorMemoryFree(std::vector<T>& v) {
    std::vector<T>().swap(v);
  }

  // ---- set-up ----
  // Fills the solver from its input files and builds its network; collective
  // over the surface group. Fails with the problem, the same on every rank
  // of the group, before any result file is touched when an input is bad.
  RunStatus SurfPotentialsFirst(MeshInitialize mesh, bool buildNetwork);
  // The loaded mesh and materials; a problem is also logged, framed.
  RunStatus BasicChecks();
  void CapacitanceMatrixII();
  void AllotMatrices();
  void CMXFill(double s);
  void ENMXFill();
  void ENVector();
  void FillMatrices(int M);
  void FillMatricesUM(int M);
  bool NeighBs(int a, int b) const;
  void MatchNeighbors();
  void MatchNeighborsUM();
  bool Matched(int a, int b);
  void InitialValues();
  // "surf_initial.dat" as this solver reads it: every line, or a chassis
  // solver's lines of the whole surface; `elements` lines for the former.
  RunStatus ReadOwnInitialValues(std::vector<InitialValueLine>& lines, bool& present, std::size_t elements) const;

  // ---- one surface step (BalanceCurrent on every rank of the group) ----
  void BalanceCurrent(int& step);
  void UpdateMatrices();
  void UpdateMatrices2();
  void SolveVector(double& dt);
  void SolveVectorII(double& dt, int& step);
  void SolveVectorIII(double& dt, int& step);
  void UpdatePotentials();
  void ReversePotentials();
  bool Regulate(double& dt, int k);
  double RegulateG(double g, double& dt);
  double DeltaPhiC(double& dt);
  // C(N, N) - dt D(N), the product kept below 0.99 of C(N, N): the chassis
  // row's capacitance in a step of dt (per mean element area).
  double GuardedChassisDiagonal(double dt) const;
  double DeltaPhiC2(double& dt, const std::vector<double>& b);
  double DeltaPhiI2(double g, double& dt, int i, const std::vector<double>& b);
  std::pair<double, double> EDotN(int r) const;
  void GlobalUpdate2();
  void RadiusCurvature();
  void UpdateLocals();
  void PrintResults();
  // Appends the time and the lowest, highest and mean potential of every
  // element row to "simple_plot.dat".
  void PlotLineOfElements() const;
  // "" when every result of the step is a finite number, else the first
  // that is not, naming quantity, element (mesh line) and time.
  std::string NonFiniteResult() const;

  // Areas, normals, centroids and capacitances of the elements; the control
  // rank (`writer`) writes "diagnostic_information.dat". With `sharedMatrix`
  // the capacitance is summed per chassis (chassisOf: element -> 1-based
  // chassis, chassis 1 .. chassisCount).
  // Returns the problem when the writer could not write the file ("" else);
  // only the writer can fail, so the caller agrees the verdict over the group.
  std::string DetermineCapacitance(bool sharedMatrix, int chassisCount, const std::unordered_map<int, int>& chassisOf,
                                   bool writer);
  // Illumination factors of the period in force on every element; collective
  // over the solver's communicator, each rank ray-testing the elements it owns.
  void DetermineIllum();
  // The factors copied into dielectricRecords and conductorRecords.
  void UpdateIllum();
  // The vehicle's bounding box as 12 triangles and the element ray set.
  void EstablishBounds();
  // 1 when the ray from P along (dx, dy, dz) passes no element, else 0.
  double WakeReduceG(const std::vector<double>& P, double dx, double dy, double dz) const;
  // Fraction of species j's drifting Maxwellian that reaches P unblocked.
  double WakeDensity(std::vector<double> P, int j) const;
  static double Azimuthal(double x, double y);

  // The dielectric count N and the element count M of the split.
  int DielectricCount() const { return static_cast<int>(dielectricNodes.size()); }
  int ElementCount() const { return static_cast<int>(dielectricNodes.size() + conductorNodes.size()); }
  // The solver's record copy of element row r.
  LPROPERTY& RecordOfRow(int r) {
    const int N = DielectricCount();
    return r < N ? dielectricRecords.at(static_cast<std::size_t>(r)) : conductorRecords.at(static_cast<std::size_t>(r - N));
  }
  PROPERTY& MaterialOfRow(int r) const;

 private:
  // Per species, the velocity cells of the wake integral: each cell's weight
  // and the direction cell its velocity relative to the drift falls in. They
  // do not depend on the point, so they are made once per temperature, mass
  // and drift, not for every node.
  struct WakeCells {
    double temperature = -1.0, mass = -1.0;
    std::array<double, 3> drift{};
    std::vector<double> weight;          // 7 x 7 x 20, azimuth outermost
    std::vector<std::uint8_t> direction; // a' * 7 + b'
    double norm = 0.0;
  };
  const WakeCells& CellsOf(std::size_t species, double temperature, double mass) const;
  mutable std::vector<WakeCells> wakeCells_;
  std::mt19937_64 ownEngine_{5489u};  // pair sampling when the run gives no engine
  std::mt19937_64& Engine() { return run.random ? *run.random : ownEngine_; }
  // The element currents and derivatives of one step; shared by both assemblers.
  void AssembleStep(bool shared);
  // Regulates attempt k of an approximate step; true when the early adaptive
  // step is to be tried again with half the step (potentials back at start).
  bool RetryHalved(int k, double& dt, int& step);
};

}  // namespace tarrow
