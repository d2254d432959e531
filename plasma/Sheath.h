// The one-dimensional sheath model: one object per sheath face, a line along
// the face normal from the wall (x = 0) to the plasma side (x = DomainLength),
// kinetic (macro-particles on a grid that follows the Debye length) or steady
// (closed formulas). It reads no root object: the binding hands it its face,
// species, first step length and draw source, and reads its results back.
#pragma once

#include <array>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Globals.h"
#include "core/RunStatus.h"
#include "plasma/Directions.h"
#include "plasma/SheathRates.h"
#include "surface/SurfacePotentials.h"

namespace tarrow {

// The initial values of the object, in one place.
struct SheathDefaults {
  static constexpr double kRotationAngle = 0.5 * 3.14159265;
  static constexpr double kDebyeLength = 1e12;
  static constexpr double kLaplaceDiagonal = 2.0;
  static constexpr double kTotalDurava = 1e-12;
  static constexpr double kSolveTolerance = 1e-6;
  static constexpr double kSheathWidth = 1e-6;
  static constexpr double kPreviousSurfacePotential = 100.0;
  static constexpr double kIonResponse = 1.0;
  static constexpr double kThetaWeight = 0.5;
  static constexpr double kPotentialLimit = 300.0;
  static constexpr double kPotentialCap = 10.0;
  static constexpr double kNoVelocity = -1.1e10;  // a wall velocity component not given
};

// The particles kept, injected and emitted during one sub-step, before the
// rebuild. Eleven parallel arrays of one length (OldPosition and
// OldVelocityX included), and each entry's bin, cell x species count + species,
// so that the rebuild visits cells in order and species within a cell.
struct TransferParticles {
  std::vector<double> Position, VelocityX, OldPosition, OldVelocityX, VelocityY, VelocityZ, Zadizi, Mass, Weight,
      StepFraction, Species;
  std::vector<std::uint32_t> Bin;
  // The rebuild's counting sort: entries of bin b are Order[Start[b] .. Start[b + 1]).
  std::vector<std::uint32_t> Start, Order, Fill;
  // The merge's candidates (weight, entry) and its removal marks, kept for reuse.
  std::vector<std::pair<double, std::uint32_t>> Candidates;
  std::vector<char> Removed;

  std::size_t size() const { return Position.size(); }
  void clear();
};

// What one species gained and lost over some sub-steps, as sums of f x w
// (physical particles per square metre of wall).
struct SheathLedger {
  double wall = 0.0;     // absorbed at x <= 0
  double exits = 0.0;    // left at x >= L
  double dropped = 0.0;  // removed from a refilled cell (reservoir, density surface)
  double injected = 0.0; // plasma-side supply
  double emitted = 0.0;  // wall processes
  std::uint32_t merges = 0, splits = 0;  // merges three into two and splits one into two of the rebuild
  void Add(const SheathLedger& o) {
    wall += o.wall, exits += o.exits, dropped += o.dropped, injected += o.injected, emitted += o.emitted;
    merges += o.merges, splits += o.splits;
  }
};

// A copy is deep but draws from the same source as its original.
class ONEDPIC {
 public:
  ONEDPIC() = default;

  // Inputs the binding sets before FirstPIC.
  DrawSource* Draws = nullptr;                  // the rank's engine; tests pass keyed draws
  std::string SpeciesFile = "environmentsS.dat";
  std::string CaseLine;                         // "file, line N" of the face's sheath line, for messages
  double FirstStepLength = 0.0;                 // s: the case's first step
  std::ostream* Print = &std::cout;             // where the test solvers and diagnostics print
  std::string ResultFolder = ".";               // where "plot_1d.dat" is written
  // The continuum collisions of every kinetic sub-step; none without. Shared
  // by copies: the tables are read-only.
  std::shared_ptr<const SheathRates> Collisions;

  // Reads the species file into Species and logs the summary. A malformed
  // file or table is a failed status naming file and line.
  RunStatus ReadEnvs(std::ostream& log);
  // Orientation, grid, store and the first particles. Refuses a particle
  // count whose store does not fit 32-bit indices.
  RunStatus FirstPIC();
  // A Maxwell-Boltzmann kinetic energy in units of kT (three draws).
  double RandomMaxwell();
  void PICControl();
  void PotentialSolve2();
  void PICSolve(double dt);
  double EFvalue(double x) const;
  void Injection(double& u);
  void SpecialSurfaces(double& u);
  void Renormalize();
  void Scatter(double x, double unused, double Q);
  void PotentialSolve1();
  void TriDiagonal2(std::vector<double> d, std::vector<double>& b) const;
  void EfieldSolve1();
  void ManageResolution();
  // The equal sub-steps of one kinetic PICControl call: 1 while the step
  // moves the fastest thermal particles no more than half a cell.
  std::uint32_t ReservoirParts() const;
  static constexpr double kMostReservoirParts = 1000.0;
  void SizeVectorsAgain(std::uint32_t count);

  // Test solvers and references that no run calls.
  void TriDiagonal(std::vector<double>& d, std::vector<double>& b) const;
  void Poisson1(std::vector<double>& d, std::vector<double>& b) const;
  void ExampleSolver();
  void PotentialSolve1B();
  void PotentialSolveTest();
  double Pvalue(double x);
  double PDvalue(double x);
  double Analytic1(double x);
  double Analytic2(double x);
  double FTEST(double phi);
  double FTEST2(double phi, double unused);
  double BisectionSolve(double (ONEDPIC::*f)(double));
  double LaplaceIJ(int i, int j) const;
  double av(double c, double d, double e) const;
  double bv(double c, double d, double e) const;
  double SpecialSolve(double dt, std::uint32_t k, double a);
  double SpecialBeta(double v);
  double Fractions(double& unused, double a, double b, double c);

  // Diagnostics of the fixed-length implicit run, and the plasma addition.
  void EfieldSolve2();
  void ConserveCheck();
  void WriteOneDResults();
  void PlasmaAdd(double& speed);
  // Collisions and reactions of the store's particles over one StepInterval.
  void ScatterContinuum(const SheathRates& rates);
  // StepInterval in equal sub-steps of about SubStep, one PICSolve each.
  void PICIterate();
  void PICIterate2();
  void PICIterate3();
  void Propagate(double unused);
  // The fixed-length implicit-midpoint run and the drivers beside it.
  void PICControlBeta();
  void Flush();
  void PICSolveLangM(double dt);
  void ThetaIterate(double dt);
  void PropagateBeta();
  // The reservoir variant: a fixed grid loaded in its last cell, and its step.
  void FirstPICBeta();
  void PICSolveBeta();
  // Seconds spent in Flush (tintegral1) and in PICSolveLangM's binning
  // (tintegral2), over every object of the program run.
  static inline double tintegral1 = 0.0, tintegral2 = 0.0;

  // Members.
  double RotationAngle = SheathDefaults::kRotationAngle;
  std::array<double, 3> RotationAxis{};
  double DebyeLength = SheathDefaults::kDebyeLength;
  double CellSize = 0.0;
  double VacuumPermittivity = kVacPerm;
  double ElementaryDurava = keDurava;
  double PoissonFactor = 0.0;
  double WallPotential = 0.0, FarBoundaryValue = 0.0, EdgePotential = 0.0;
  double LaplaceDiagonal = SheathDefaults::kLaplaceDiagonal;
  double AnalyticParameter = 0.0;
  double IonDensity = 0.0, ElectronDensity = 0.0, ElectronTemperature = 0.0, IonTemperature = 0.0;
  double BulkDistance = 0.0, StepInterval = 0.0, SurfacePotential = 0.0, PlasmaPotential = 0.0, IonMass = 0.0;
  double TotalDurava = SheathDefaults::kTotalDurava;
  double EdgeVelocity = 0.0, EdgeTransitTime = 0.0;
  double SolveTolerance = SheathDefaults::kSolveTolerance;
  double TestValue = 0.0, SheathVelocity = 0.0;
  double SheathWidth = SheathDefaults::kSheathWidth;
  double PreviousSheathWidth = 0.0;
  bool FirstSteadyCall = true;
  double PreviousSurfacePotential = SheathDefaults::kPreviousSurfacePotential;
  double SheathDrop = 0.0;
  double IonResponse = SheathDefaults::kIonResponse;
  double BracketLow = 0.0, BracketHigh = 0.0, IonEnergyTerm = 0.0, SolvedPlasmaPotential = 0.0;
  double PlasmaPotentialResult = 0.0, CellCrossingSpeed = 0.0;
  std::vector<SMAX> Species;
  std::vector<double> ExitPosition, ExitSpeed, ExitDurava, ExitMass, ExitWeight, ExitStepFraction;
  std::vector<int> ExitSpecies;
  std::vector<std::vector<double>> SpeciesTallyA, SpeciesTallyB;
  TransferParticles Transfer;
  std::array<double, 3> SurfaceNormal{1.0, 0.0, 0.0};
  double SurfaceArea = 0.0;
  double SubStep = 0.0;
  double ThetaWeight = SheathDefaults::kThetaWeight;
  double PotentialLimit = SheathDefaults::kPotentialLimit;
  bool FarGradientBoundary = false;
  double PotentialCap = SheathDefaults::kPotentialCap;
  bool StepFractionLimit = false, AdaptiveStep = false, OwnEnvironments = false, ExplicitField = false,
       SplineField = false;
  double TotalEnergy = 0.0;
  std::vector<bool> DensityBoundarySet, FieldEmissionOn;
  double FieldEmissionCount = 0.0;
  std::vector<bool> ThermionicOn;
  double ThermionicCount = 0.0;
  std::vector<double> BoundaryDensity, BoundaryVelocityX, BoundaryVelocityY, BoundaryVelocityZ;
  bool VerboseSolve = false, OverBudget = false;
  std::vector<double> OldPosition, OldVelocityX, OldPotential;
  std::vector<double> ParticlePosition, ParticleVelocityX, ParticleVelocityY, ParticleVelocityZ, ParticleDurava,
      ParticleMass, ParticleWeight, ParticleStepFraction;
  std::vector<std::uint32_t> ParticleSpecies;
  std::vector<double> ArrivalVelocityX, ArrivalVelocityY, ArrivalVelocityZ, ArrivalDurava, ArrivalMass, ArrivalWeight;
  std::vector<int> ArrivalSpecies;
  std::uint32_t InteriorNodeCount = 0;
  double GridSpacing = 0.0, DomainLength = 0.0, DepositSpacing = 0.0;
  double IonWeight = 0.0, ElectronWeight = 0.0;
  double IonLoadTemperature = 0.0, ElectronLoadTemperature = 0.0;
  double ElectronMassFactor = 0.0;
  std::int32_t SolveCount = 0;
  std::vector<double> SlopeCubicA, SlopeCubicB, SlopeCubicC;
  std::vector<double> CorrectionCubicA, CorrectionCubicB, CorrectionCubicC, CorrectionCubicD;
  std::vector<double> DuravaDensity, Potential, ElectricField;
  double FieldSpacing = 0.0;
  std::int32_t OwnerRank = 0;
  std::vector<double> NodeElectronDensity, NodeIonDensity, NodeElectronEnergy;
  std::array<double, 6> WallMomentum{};
  std::uint32_t ParticleCount = 0, ParticleBudget = 0, ParticlesPerCell = 0;
  bool Kinetic = false;
  // Per species, the gains and losses of the last PICSolve, or of all the
  // sub-steps of the last kinetic PICControl call (tests read it).
  std::vector<SheathLedger> Ledger;
  // The wall hits of the last PICControl call, one entry each: charge per
  // square metre of wall (q w f, C/m^2) and the kinetic energy of one
  // physical particle (J). A charging surface behind the wall takes them.
  std::vector<double> WallHitDurava, WallHitEnergy;

 private:
  // Grows all eleven store arrays to at least `room` entries.
  void EnsureRoom(std::size_t room);
  // Appends one created particle to the transfer store.
  void AppendCreated(std::uint32_t s, std::uint32_t cell, double x, const std::array<double, 3>& v, double q,
                     double m, double w0, double& u, bool keepEntry);
  // A speed from a kinetic energy E (J) of mass m, capped at 0.995 c.
  static double SpeedOf(double E, double m);
  void Deposit();
  void CopyToStore(std::uint32_t i, std::uint32_t s, double ms);
  void MergeBin(std::uint32_t c, std::uint32_t s, double ms, const std::uint32_t* list, std::uint32_t k);
  void SplitBin(std::uint32_t c, std::uint32_t s, double ms, const std::uint32_t* list, std::uint32_t k);
  double SpeciesMass(std::uint32_t s) const;
  // A uniform position in cell c (one draw).
  double FreshPosition(std::uint32_t c);
  // The bin's members as (weight, entry) pairs in Transfer.Candidates.
  void ListCandidates(const std::uint32_t* list, std::uint32_t k);
  void GridSolve(double Te, double Ti, double TeV, double lambda, std::uint32_t nPrime);
  // The current's field change over a step of the given length, gathered on the nodes.
  std::vector<double> CurrentCorrection(double step) const;
  // Adds the cubics through the gathered correction to CorrectionCubicA..D.
  void AddCorrectionCubics(const std::vector<double>& G);
  // SlopeCubicA..C from Potential (the spline field's slope).
  void SlopeCubics();
  // Whether the object has species and a grid; says once on Print when not.
  bool Loaded(const char* operation);
  // The store's particles with 0 < x < L - dx into Transfer, in store order.
  void BinStore();
  // Empties the seven arrival lists together, so that they stay parallel.
  void ClearArrivals();
  // The rebuild, deposit and emptied lists that Flush and PICSolveLangM end with.
  void RebuildAndDeposit(double& u, bool adapt);
};

// The largest particle count a sheath line may ask for: its store, three
// times the count, must be indexable by 32 bits.
inline constexpr std::uint64_t kMostSheathStore = std::uint64_t{1} << 31;

}  // namespace tarrow
