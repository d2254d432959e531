// The root simulation object. It holds the whole case and one object of every
// solver class; solvers reach each other's data through it. The program's one
// instance, RN, is declared in root/ProgramRoot.h, which only the top layer
// and tests include.
//
// Each subsystem owns one record in its own folder (mesh/MeshRecord.h,
// driver/RunFileRecord.h, ...) holding its members of the root object and
// the root-object methods it defines; ReadNew derives from all of them, so a
// subsystem adds members and methods to its record without touching this
// class. The solver members are references to classes declared, not defined,
// here: a file that uses a solver includes that solver's header, and a change
// to one solver header rebuilds only its users. The root object is built in
// root/ReadNewAssembly.cpp (target td_root), above every subsystem library.
// This header is the interface library td_root_object's: a subsystem's
// binding library (td_fem_binding, ...) includes it, its kernel library never.
#pragma once

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "circuit/CircuitRecord.h"
#include "core/CaseInputRecord.h"
#include "core/EvaluationRecord.h"
#include "core/FirstPassRecord.h"
#include "core/SettingOwners.h"
#include "driver/DriverRecord.h"
#include "fem/FemRecord.h"
#include "linalg/FemMatrix.h"
#include "mesh/MeshRecord.h"
#include "plasma/PlasmaRecord.h"
#include "surface/SurfaceRecord.h"
#include "transport/TransportRecord.h"

namespace tarrow {
class PIC;
class FemAll;
class FemSweeps;
class FluidNew;
class ESD;
class G4Control;
class SurfControl;
class NumericalIntegrator;
class Rates;
class SurfaceKinetics;
class CircuitAll;
class MeshInitialize;
class SurfaceUtilities;
class SurfacePotentials;
}  // namespace tarrow
class OctTree;
class Extract;

class ReadNew : public FemMatrix,
                public CaseInputRecord,
                public FirstPassRecord,
                public EvaluationRecord,
                public DriverRecord,
                public MeshRecord,
                public FemRecord,
                public TransportRecord,
                public SurfaceRecord,
                public PlasmaRecord,
                public CircuitRecord {
 public:
  // Solver classes of the root object.
  using PIC = tarrow::PIC;
  using FemAll = tarrow::FemAll;
  using FemSweeps = tarrow::FemSweeps;
  using FluidNew = tarrow::FluidNew;
  using ESD = tarrow::ESD;
  using G4Control = tarrow::G4Control;
  using SurfControl = tarrow::SurfControl;
  using NumericalIntegrator = tarrow::NumericalIntegrator;
  using Rates = tarrow::Rates;
  using SurfaceKinetics = tarrow::SurfaceKinetics;
  using CircuitAll = tarrow::CircuitAll;
  using MeshInitialize = tarrow::MeshInitialize;
  using SurfaceUtilities = tarrow::SurfaceUtilities;
  using SurfacePotentials = tarrow::SurfacePotentials;

  ReadNew();
  ~ReadNew();
  ReadNew(const ReadNew&) = delete;
  ReadNew& operator=(const ReadNew&) = delete;

  // The program's one random source; re-seeded per process by ReadFirst
  // unless the case is deterministic.
  std::mt19937_64 randomEngine{5489u};
  std::uniform_real_distribution<double> uniformUnit{kRunDefaults.uniformUnit[0], kRunDefaults.uniformUnit[1]};
  std::uniform_real_distribution<double> uniformSymmetric{kRunDefaults.uniformSymmetric[0],
                                                          kRunDefaults.uniformSymmetric[1]};
  std::uniform_real_distribution<double> uniformCentral{kRunDefaults.uniformCentral[0],
                                                        kRunDefaults.uniformCentral[1]};

 private:
  // The solver objects, built in the order of their references below before
  // any of them is bound; defined with the assembly.
  struct Solvers;
  std::unique_ptr<Solvers> solvers_;

 public:
  PIC& pic;
  FemAll& femAll;
  FemSweeps& femSweeps;
  FluidNew& fluidNew;
  ESD& esd;
  G4Control& g4Control;
  SurfControl& surfControl;
  OctTree& octTree;
  Extract& extract;
  NumericalIntegrator& numericalIntegrator;
  Rates& rates;
  SurfaceKinetics& surfaceKinetics;
  // The Krylov base and the solvers' case-set fields, as the case input (core/)
  // writes them without seeing the solver classes.
  tarrow::SettingOwners caseSettings;
  // Created by the circuit set-up when the case names circuit boundaries.
  std::unique_ptr<CircuitAll> circuit;

  // ---- start-up forwarders, called by the driver in its set-up order ----
  void FemAllInit();
  void FemSweepsInit();
  void FluidNewInit();
  void ESDInit();
  void PICInit();
  void G4Init();
  void SurfInit();
  void ExtractInit();
  void NumIInit();
  void RatesInit();
  void SurfKinInit();

  // ---- the keyword pass over "durava.call" (working directory) ----
  // Fills the case input; problems set `callFileError`. Ends with PICLogic.
  void ReadCall();
  // A boundary line naming a ".cir" netlist: one circuit definition and the
  // boundary's kind entry.
  void CircuitParse(std::string line);

  // ---- first pass, mode logic, RF schedule ----
  // Run defaults, the early switches of "durava.call", seeding, and the
  // environment count of "environmentsP.dat" (working directory).
  void ReadFirst();
  // Precedence of the particle-in-cell models, after the keyword pass.
  void PICLogic();
  // 1 when the schedule fits RF modelling of the fluid model, else 0.
  int RFChecks();

  // ---- surface materials ----
  // Reads "materials_defined.dat" into `materials`; false when the file does
  // not open or a record's yield parameters are unusable.
  bool ReadMaterials();
  // Completes a record's secondary-yield parameters and fits its absorption
  // scale so that the yield curve peaks at the record's eMax.
  bool AlphaSet(PROPERTY& material);

  // ---- consistency of the case with the mesh and the run file ----
  bool BasicChecks();

  // ---- time tables: clamped piecewise-linear look-up ----
  static double InterpolatedData(double t, std::vector<std::vector<double>>& table);
  static double InterpolatedData(double t, const TimeTable& table);
  static double InterpolatedData(double t, const std::vector<std::pair<double, double>>& table);
  static double InterpolatedData2(double x, std::vector<double> xs, std::vector<double> ys);
  // The same results by bisection, for tables whose times never decrease
  // (cumulative distributions, tables sorted when read).
  static double InterpolatedDataAscending(double t, const TimeTable& table);
  static double InterpolatedDataAscending(double x, const std::vector<double>& xs,
                                          const std::vector<double>& ys);

  // ---- boundary, source and initial-value evaluation ----
  double NodalBoundary(int node, double t);
  double SurfaceBoundary(int boundaryElement, double t);
  double PICThermionic(double t, int surface);
  double PICSCL1(double t, int surface);
  double PICSCL2(double t, int surface);
  double PICDensBound(double t, int surface, int species, double& a, double& b, double& c);
  double SheathDensBound(double t, int surface, int species, double& a, double& b, double& c);
  bool NormVelBoundary(int node, int species, double t);
  double HeatInitial(int node, int element, int species, double t);
  double DensityInitial(int node, int element, int species, double t);
  double VXInitial(int node, int element, int species, double t);
  double VYInitial(int node, int element, int species, double t);
  double VZInitial(int node, int element, int species, double t);

  // ---- wake density reduction ----
  double Reduction(int i);
  void UpdateReduce();
  void NodalWakeReduce();

  // ---- surface mesh to field mesh matching ----
  void IndependentBoundaries();

 private:
  double BoundaryPotential(int b, double t, int node, int boundaryElement);
  double InitialValue(int list, int element, int species);
};

// A record's methods reach the rest of their root object through this; it
// needs this header, so record headers declare and sources define.
template <class Record>
ReadNew& RootOf(Record& record) {
  return static_cast<ReadNew&>(record);
}
template <class Record>
const ReadNew& RootOf(const Record& record) {
  return static_cast<const ReadNew&>(record);
}
