// The root simulation object. Its one instance, RN, holds the whole case and
// one object of every solver class; solvers reach each other's data through
// it. The data lives in per-subsystem records that ReadNew derives from, so a
// subsystem adds its members to its own record.
//
// A solver class lives in its subsystem's header (fem/FemAll.h holds
// tarrow::FemAll) and is named ReadNew::FemAll here; its methods are defined
// as ReadNew::FemAll::... in that subsystem's sources. The root object's
// source builds every member, so solver constructors and destructors are
// best left implicit (default member initialisers); one defined in another
// library makes td_core depend on that library.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "circuit/CircuitAll.h"
#include "core/CaseInputRecord.h"
#include "core/RootRecord.h"
#include "core/RunFileRecord.h"
#include "fem/ESD.h"
#include "fem/FemAll.h"
#include "fem/FemSweeps.h"
#include "linalg/FemMatrix.h"
#include "mesh/MeshRecord.h"
#include "plasma/FluidNew.h"
#include "plasma/PIC.h"
#include "plasma/Rates.h"
#include "surface/MeshInitialize.h"
#include "surface/NumericalIntegrator.h"
#include "surface/SurfControl.h"
#include "surface/SurfaceKinetics.h"
#include "surface/SurfacePotentials.h"
#include "transport/Extract.h"
#include "transport/G4Control.h"
#include "transport/OctTree.h"

class ReadNew : public FemMatrix,
                public RootRecord,
                public MeshRecord,
                public CaseInputRecord,
                public RunFileRecord {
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

  // Matrix-slot caches of the element rows, filled by the mesh set-up.
  std::vector<std::vector<std::uint64_t>> elementSlotIndices;
  std::vector<std::vector<std::uint64_t>> elementNodeSlotIndices;

  // The program's one random source; re-seeded per process by ReadFirst
  // unless the case is deterministic.
  std::mt19937_64 randomEngine{5489u};
  std::uniform_real_distribution<double> uniformUnit{0.0, 1.0};
  std::uniform_real_distribution<double> uniformSymmetric{0.0, 1.0};
  std::uniform_real_distribution<double> uniformCentral{0.0, 1.0};

  // Solver members, built in this order.
  PIC pic;
  FemAll femAll;
  FemSweeps femSweeps;
  FluidNew fluidNew;
  ESD esd;
  G4Control g4Control;
  SurfControl surfControl;
  OctTree octTree;
  Extract extract;
  NumericalIntegrator numericalIntegrator;
  Rates rates;
  SurfaceKinetics surfaceKinetics;
  // Created by the circuit set-up when the case names circuit boundaries.
  std::unique_ptr<CircuitAll> circuit;

  // ---- start-up forwarders, called by the driver in its set-up order ----
  void FemAllInit() { femAll.FemFirst(); }
  void FemSweepsInit() { femSweeps.FemSweepsFirst(); }
  void FluidNewInit() { fluidNew.FluidFirst(); }
  void ESDInit() { esd.ESDFirst(); }
  void PICInit() { pic.PICFirst(0); }
  void G4Init() { g4Control.G4First(); }
  void SurfInit() { surfControl.SurfFirst(); }
  void ExtractInit() { extract.ExtractFirst(); }
  void NumIInit() { numericalIntegrator.NumIFirst(); }
  void RatesInit() { rates.RatesFirst(); }
  void SurfKinInit() { surfaceKinetics.SurfKinFirst(); }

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
  std::vector<double> EF(double t, int node);
  std::vector<double> HF(double t, int node);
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
  double SurfIDuravaPotential(int node);
  double BoundaryPotential(int b, double t, int node, int boundaryElement);
  double InitialValue(int list, int element, int species);
};

extern ReadNew RN;

class CUDAGPU;
extern CUDAGPU gpu;  // GPU buffer registry, built right after RN
