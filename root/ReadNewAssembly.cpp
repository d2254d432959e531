// Assembly of the root object: the one place that sees every solver class.
// It is in the top library (td_root), linked above every subsystem library, so
// a solver may define its constructor, destructor or implementation objects in
// its own library without a cycle.
#include "root/ProgramRoot.h"

#include "circuit/CircuitAll.h"
#include "circuit/CircuitBinding.h"
#include "fem/ESD.h"
#include "fem/FemAll.h"
#include "fem/FemSweeps.h"
#include "fem/ImportBinding.h"
#include "linalg/cudagpu.h"
#include "mesh/ElementShapes.h"
#include "plasma/FluidNew.h"
#include "plasma/PIC.h"
#include "plasma/PICBinding.h"
#include "plasma/PICMotionBinding.h"
#include "plasma/Rates.h"
#include "root/SurfaceRoot.h"
#include "surface/NumericalIntegrator.h"
#include "surface/SurfControl.h"
#include "surface/SurfaceKinetics.h"
#include "transport/Extract.h"
#include "transport/G4Control.h"
#include "transport/OctTree.h"

// Built in declaration order and destroyed in reverse.
struct ReadNew::Solvers {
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
};

// The FemMatrix base and the records first, then the random source and the
// solver members from `pic` to `surfaceKinetics`. Nothing here reads a file or
// needs another process.
ReadNew::ReadNew()
    : solvers_(std::make_unique<Solvers>()),
      pic(solvers_->pic),
      femAll(solvers_->femAll),
      femSweeps(solvers_->femSweeps),
      fluidNew(solvers_->fluidNew),
      esd(solvers_->esd),
      g4Control(solvers_->g4Control),
      surfControl(solvers_->surfControl),
      octTree(solvers_->octTree),
      extract(solvers_->extract),
      numericalIntegrator(solvers_->numericalIntegrator),
      rates(solvers_->rates),
      surfaceKinetics(solvers_->surfaceKinetics),
      caseSettings{*this, solvers_->femAll, solvers_->g4Control, solvers_->fluidNew, solvers_->pic} {
  femAll.root = this;
  femSweeps.root = this;
  esd.root = this;
  extract.root = this;
  surfControl.wholeSurface.quadrature = &numericalIntegrator;
  wakeDensity = tarrow::WakeDensityOfRoot;
  tarrow::BindSurfaceResults(*this);
  importTable = tarrow::ImportTable;
  dischargeMeshReset = tarrow::ResetDischargeForMesh;
  motionParticles = tarrow::PicMotionSteps;
  tarrow::BindCircuit(*this);
  surfaceCoatingsHook = tarrow::SurfaceCoatings;
  surfaceGroupPotential = tarrow::SurfaceGroupPotential;
  surfaceNodePotential = tarrow::SurfaceNodePotential;
  circuitReady = [](const ReadNew& rn) {
    if (!rn.circuit) return tarrow::RunStatus::Failed("no circuit engine was set up");
    if (rn.circuit->circuitOk) return tarrow::RunStatus{};
    return rn.circuit->status.ok() ? tarrow::RunStatus::Failed("the circuit engine was shut down") : rn.circuit->status;
  };
  transportBodyScorers = &g4Control.bodyScorers;
  transportBodyTimeTables = &g4Control.bodyTimeTables;
}

ReadNew::~ReadNew() = default;

void ReadNew::FemAllInit() { femAll.FemFirst(); }
void ReadNew::FemSweepsInit() { femSweeps.FemSweepsFirst(); }
void ReadNew::FluidNewInit() { fluidNew.FluidFirst(); }
void ReadNew::ESDInit() { esd.ESDFirst(); }
void ReadNew::PICInit() { tarrow::PicSetUp(*this); }
void ReadNew::G4Init() { g4Control.G4First(); }
void ReadNew::SurfInit() { surfControl.SurfFirst(); }
void ReadNew::ExtractInit() { extract.ExtractFirst(); }
void ReadNew::NumIInit() { numericalIntegrator.NumIFirst(); }
void ReadNew::RatesInit() { rates.RatesFirst(); }
void ReadNew::SurfKinInit() { surfaceKinetics.SurfKinFirst(); }

// The root object first, then the accelerator object: statics of one file are
// built in definition order and destroyed in reverse.
ReadNew RN;
CUDAGPU gpu;
