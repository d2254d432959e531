// Surface charging solver objects: the environment species record, the
// FemMatrix-based solver base and the solver (ReadNew::SurfaceUtilities,
// ReadNew::SurfacePotentials). The models live in their own files beside it:
// EnvironmentCurrent, EnvironmentReader, Illumination, WakeModel,
// ElementCapacitance.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "linalg/FemMatrix.h"
#include "surface/Property.h"
#include "surface/RayTriangles.h"
#include "surface/SpeciesWarnings.h"

namespace tarrow {
class NumericalIntegrator;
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

class SurfaceUtilities : public FemMatrix {
 public:
  // ---- environment (ReadEnvs) ----
  std::vector<SMAX> environments;
  std::vector<std::int32_t> wakeFactors;        // per species, nonzero: the wake applies
  std::array<double, 3> globalVelocity{};       // plasma drift past the vehicle, m/s
  bool wakeOn = false;
  static inline std::int32_t kSEYForm = 0;      // secondary-yield form 1, 2 or 3

  std::vector<double> allPotentials;  // per element row, volts

  // ---- inputs of the element under evaluation, set by the caller ----
  double curField = 0.0;   // normal field, V/m
  double curLength = 0.0;  // length scale, m
  double curRadius = 0.0;  // curvature radius, m
  bool fieldDuravaLimit = true;     // the charge limit acts on the potential
  bool photoBarrierLimit = false;   // photoemission under its space-charge barrier
  YieldLaw seyBase = nullptr;       // the run's secondary law; form 1 while unset
  double totalArea = 0.0;           // m^2, all elements of the solver
  // The field solver's surface-node potentials, when it carries the charging;
  // otherwise the lowest, highest and mean element potential of the last step.
  double potentialLow = 0.0, potentialHigh = 0.0, potentialMean = 0.0;

  // ---- parts of the last environment current (A/m^2) ----
  double photoCurrent = 0.0, incidentCurrent = 0.0, secondaryCurrent = 0.0, protonCurrent = 0.0,
         backscatterCurrent = 0.0, barrierCurrent = 0.0;
  std::array<double, 5> photoState{};  // escape fraction, n_e, radius, field, barrier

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
  // is not read. Returns the problem, naming file and line, or "" when read.
  std::string ReadEnvs(bool particleEnvironmentOnly = false);
  // Writes the form-1 secondary yield of `material`, 0.09 to 14.999 keV, to
  // "temp_plot_data.dat".
  static void SeyCurveGenerate(PROPERTY& material);
  // Triangle area by Heron's formula (not a number for some slivers).
  static double TriangularArea(const std::vector<double>& p1, const std::vector<double>& p2,
                               const std::vector<double>& p3);
};

class SurfacePotentials : public SurfaceUtilities {
 public:
  std::unordered_map<int, int> meshToSolver;  // mesh element -> element row
  // 1-based surface node -> surface elements that contain it.
  std::map<int, std::vector<int>> surfaceNodeElements;
  // Surface element -> nearest field-mesh node of each of its nodes.
  std::unordered_map<int, std::vector<int>> surfaceElementFieldNodes;

  // ---- the surface tables the solver works on (program-wide or its own) ----
  std::vector<std::vector<double>>* nodesRef = nullptr;  // per node x, y, z (m)
  std::vector<std::vector<int>>* elementsRef = nullptr;  // per element, 1-based node numbers
  std::vector<PROPERTY*>* materialsRef = nullptr;        // per element; its length is the element count
  std::vector<LPROPERTY>* recordsRef = nullptr;
  // The solver's own record copies in row order: dielectric, then conductor.
  std::vector<LPROPERTY> dielectricRecords, conductorRecords;

  // ---- geometry and capacitance (DetermineCapacitance) ----
  bool densityForm = true;  // layer capacitance per unit area
  double defaultRadius = 0.0, minRadius = 0.0;  // m
  double vehicleCapacitance = 0.0;              // F
  int chassisIndex = 0;
  std::vector<double> chassisCapacitance;       // F, entry = chassis number - 1
  static inline bool kShading = true;           // sunlit elements are ray-tested for shadow

  // ---- wake model (EstablishBounds) ----
  double boxXMin = 0.0, boxXMax = 0.0, boxYMin = 0.0, boxYMax = 0.0, boxZMin = 0.0, boxZMax = 0.0;
  std::vector<DenseMatrix> boxTriangles;  // the box faces, two triangles each
  RayTriangles boxFaces;                  // the same, for the ray tests
  RayTriangles elementTriangles;          // the elements, for the ray tests

  // ---- the hand-over with the field solver ----
  // Normal-field history: per level, per surface element, E . n (V/m).
  std::vector<std::vector<double>> normalFields;
  int fieldLevel = 1, fieldLevelOld = 0;
  int allFieldsNegative = 0;  // every normal field handed over is negative
  std::vector<double> potentials;  // the elements solved for, the chassis last
  std::vector<double> elementMeanPotential;  // per surface element, its field nodes' mean
  std::vector<double> lengthScale;            // per surface element, m
  std::vector<double> fieldCoefficientTable;  // per surface element, weight of the field derivative
  std::map<int, int> surfaceElementIndex;     // surface element -> its row of the mesh's boundary elements
  bool keepConductorNodes = false;            // conductor elements keep their own field nodes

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
};

}  // namespace tarrow
