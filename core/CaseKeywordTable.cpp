// The keyword tables. In the chain the first keyword found handles a line
// (so "FluidIntervals" is an "Intervals" line and "Nonlinear Tolerance"
// never reaches "Tolerance"); in the tail every keyword found applies.
#include "core/CaseKeywords.h"
#include "core/Globals.h"
#include "core/FieldSettings.h"
#include "linalg/FemMatrix.h"
#include "core/PlasmaSettings.h"
#include "core/TransportSettings.h"

namespace tarrow {

namespace {

using R = CaseInputRecord;
using S = SettingOwners;
using C = CaseReader;

// A switch: sets one thing, maybe echoes.
constexpr KeywordEntry On(const char* keyword, KeywordAction action, const char* echo = nullptr,
                          Frame frame = Frame::kBlock) {
  // Only the action is set, so handler stays null and HandleLine runs the action, then the echo.
  // With a null echo nothing is printed, whatever the frame; a frame of kNone would make Echo drop
  // the text.
  return {.keyword = keyword, .action = action, .echo = echo, .frame = frame};
}
// The handler gets the whole line and this entry, so one member function can serve several rows.
// Variant tells them apart: "InitTemp" to "InitVz" all call InitialValue, with 0 to 4. Rows that
// share both handler and variant, such as "XVel" and "YVel", differ only in the keyword, which the
// entry also carries.
constexpr KeywordEntry Read(const char* keyword, KeywordHandler handler, int variant = 0) {
  // echo stays null, so HandleLine prints nothing for such a row; any log text has to come from
  // the handler.
  return {.keyword = keyword, .handler = handler, .variant = variant};
}
// Takes the entry by value and returns the changed copy, so it can wrap Read or On inside a table
// row. HandleLine tests unless in the tail loop alone. It is needed because keywords are found as
// substrings: "PIC_Fixed_DT = False" holds "PIC_Fixed_DT" and would otherwise go to TailNumber as
// if it carried a number.
constexpr KeywordEntry Unless(KeywordEntry e, const char* unless) {
  e.unless = unless;
  return e;
}

}  // namespace

// HandleLine walks these rows from the top and stops at the first whose keyword occurs anywhere in
// the line, unless its passOn sends the line further. A keyword that contains another must
// therefore stand above it or be named in the other's passOn: "Fluid Cycles = Coupled" stands
// above "Coupled", while "PIC_Source" comes before "PIC_Source_Hist" and passes such lines down.
// passOn also opens the way to the tail, as "Density" does for "Sheath_Density_Surface".
std::span<const KeywordEntry> KeywordTables::Chain() {
  // Matching is a case-sensitive search in which spaces count: "Lumped=True" does not match
  // "Lumped = True". A switch row covers the one value it names; "Lumped = False" matches no row,
  // leaves lumpedMatrices as it was and draws the warning in ReadLines. A row with an empty action
  // still claims its line: "NewtonIterations = True" changes nothing, but counts as matched and
  // goes no further. The lambdas capture nothing, because KeywordAction is a plain function
  // pointer.
  static const KeywordEntry kChain[] = {
    Read("PIC_Thermionic_Surface", &C::PicThermionicSurface),
    Read("PIC_Thermionic_Threshold", &C::PicThermionicThreshold),
    Read("PIC_FieldEmission_Surface", &C::PicFieldEmissionSurface),
    Read("PIC_Density_Surface", &C::PicDensitySurface, 1),
    Read("PIC_MDensity_Surface", &C::PicDensitySurface, 0),
    Read("PIC_Open_Surface", &C::PicOpenSurface),

    Read("Intervals", &C::Intervals),
    Read("FluidInter", &C::ScheduleList, 0),
    On("QuilletOverride = True", [](R& r, S&) { r.quilletOverride = true; }, "Quillet Override",
       Frame::kLead),
    Read("OverrideTime", &C::OverrideTime),
    Read("PICCoupleTime", &C::PicCoupleTime),
    On("QuilletScalarIn = True", [](R&, S&) { kQuilletScalarIn = true; }),
    On("QuilletScalarOut = True", [](R&, S&) { kQuilletScalarOut = true; }),
    On("QuilletVectorIn = True", [](R&, S&) { kQuilletVectorIn = true; }),
    On("QuilletVectorOut = True", [](R&, S&) { kQuilletVectorOut = true; }),
    Read("Sizes", &C::ScheduleList, 1),
    Read("Output", &C::ScheduleList, 2),
    Read("FluidStep", &C::ScheduleList, 3),
    Read("FluidOut", &C::ScheduleList, 4),

    On("FluidTrackConserved = True", [](R& r, S&) { r.fluidTrackConserved = true; },
       "Fluid Track Conserved Quantities"),
    On("Fluid Cycles = True", [](R& r, S&) { r.fluidCycles = true; }, "Fluid RF Averaging is On"),
    On("Fluid Cycles = Coupled", [](R& r, S&) { r.fluidCyclesCoupled = true; },
       "Fluid RF Modeling is On"),
    On("Stabilize Momentum Transfer = True", [](R&, S& s) { s.fluid.stabilizeMomentumTransfer = true; }),
    On("Strict Cycles = True", [](R& r, S&) { r.strictCycles = true; }),
    Read("Fluid Cycle Time", &C::FluidCycleTime),
    Read("Fluid_Max_Iterations", &C::FluidMaxIterations),
    Read("Fluid Stabilized = Moderate", &C::FluidModerated),
    On("PressureGrad = True", [](R& r, S&) { r.pressureGradient = true; },
       "Fluid Solver: Pressure Gradient is On"),
    On("Compressible = True", [](R& r, S&) { r.compressibleFluid = true; },
       "Fluid Solver: Compressible"),
    On("NewtonIterations = True", [](R&, S&) {}),
    Read("Nonlinear Iterations", &C::NonlinearIterations),
    Read("Nonlinear Tolerance", &C::NonlinearTolerance),
    Read("Import Fluid Rates", &C::ImportFluidRates),
    On("Joule Heating = True", [](R&, S&) {}, "Fluid Solver: Joule Heating"),
    Read("Rate Preprocess = True", &C::RatePreprocess),

    Read("Polynomial", &C::Polynomial),
    Read("MaxIter", &C::MaxIter),
    Read("Tolerance", &C::Tolerance),
    On("Lumped = True", [](R& r, S&) { r.lumpedMatrices = true; }),
    On("MinVol = True", [](R& r, S&) { r.minVolume = true; }),
    Read("MinVolVal", &C::MinVolVal),
    Read("Precondition", &C::Precondition),
    Read("AdaptMesh = True", &C::AdaptMesh),
    Read("AdaptLimit", &C::AdaptLimit),
    On("Conductive Scaling = True", [](R& r, S&) { r.conductiveScaling = true; },
       "Using Conductive Scaling for quasistatic simulations"),
    Read("Conductive Steps", &C::ConductiveSteps),

    Read("Standalone_Transport = True", &C::StandaloneTransport),
    Read("Coupled", &C::CoupledSource),

    Read("ParticlePIC", &C::FlagSource),
    {.keyword = "PIC_Source", .handler = &C::FlagSource, .passOn = {{"PIC_Source_Hist"}, {}}},
    Read("PIC_Conductivity", &C::FlagSource),
    Read("Fluid_Source", &C::FlagSource),
    Read("Fluid_Conductivity", &C::FlagSource),
    Read("PIC_Nonlinear", &C::FlagSource),
    Read("RF_Nonlinear", &C::RfNonlinear),
    Read("PIC_Barometric", &C::FlagSource),

    Read("Evaluate Flux", &C::EvaluateFlux),
    On("NIEL Model = ScreenedCoulomb", [](R&, S&) { kIonizingSwitch = false; },
       "Using Screened Coulomb NIEL "),
    Read("Barometric_Hist", &C::HistoryWeights, 0),
    Read("Nonlinear_Hist", &C::HistoryWeights, 1),
    Read("PIC_Source_Hist", &C::HistoryWeights, 2),
    Read("PIC_dV_Limit", &C::PicDvLimit),
    On("SharedSurfaceMatrix = False",
       [](R& r, S&) { r.sharedSurfaceMatrix = r.sharedSurfaceMatrixInit = false; },
       "Surface Charging Independent Matrices", Frame::kLead),
    On("Flux Resolution", [](R&, S&) {}),
    Read("Flux Energy Bins", &C::FluxEnergyBins),

    Read("NodeBased", &C::ValueSource),
    Read("Analytic", &C::Analytic),
    Read("XVel", &C::ValueSource),
    Read("YVel", &C::ValueSource),
    Read("ZVel", &C::ValueSource),

    {.keyword = "Body",
     .handler = &C::BodyFamily,
     .passOn = {{"Transport_Dose_Per_Body", "Transport_Quantities_Per_Body"},
                {"PIC_Body", "Fluid_Body"}}},
    Read("Fluid_Particle_Mass", &C::FluidParticle, 0),
    Read("Fluid_Particle_Durava", &C::FluidParticle, 1),
    Read("InitTemp", &C::InitialValue, 0),
    Read("InitDens", &C::InitialValue, 1),
    Read("InitVx", &C::InitialValue, 2),
    Read("InitVy", &C::InitialValue, 3),
    Read("InitVz", &C::InitialValue, 4),

    {.keyword = "Heat", .handler = &C::ValueSource, .passOn = {{"Heating"}, {}}},
    Read("EMWAVE", &C::EmWave),
    Read("Fluid_Null", &C::FlagSource, 1),

    {.keyword = "Boundary",
     .handler = &C::Boundary,
     .passOn = {{"Vector", "Velocity", "SEY Boundary", "QLT Boundary", "Field Import"}, {}}},
    Read("QLT Boundary", &C::QltBoundary),
    Read("Field Import", &C::FieldImport),
    Read("Kinetic Surface", &C::KineticSurface),
    Read("Temperature", &C::FluidBoundary, 0),
    {.keyword = "Density",
     .handler = &C::FluidBoundary,
     .passOn = {{"Sheath_Density_Surface"}, {}},
     .variant = 1},
    Read("Vector Boundary X", &C::VectorBoundary, 0),
    Read("Vector Boundary Y", &C::VectorBoundary, 1),
    Read("Vector Boundary Z", &C::VectorBoundary, 2),
    Read("Velocity Boundary X", &C::FluidBoundary, 2),
    Read("Velocity Boundary Y", &C::FluidBoundary, 3),
    Read("Velocity Boundary Z", &C::FluidBoundary, 4),
    Read("Material", &C::MaterialFamily),

    On("PIC_Background FEM = True", [](R&, S&) {}),
    Read("PIC_Background Ex", &C::BackgroundComponent, 0),
    Read("PIC_Background Ey", &C::BackgroundComponent, 1),
    Read("PIC_Background Ez", &C::BackgroundComponent, 2),
    Read("PIC_Background Bx", &C::BackgroundComponent, 3),
    Read("PIC_Background By", &C::BackgroundComponent, 4),
    Read("PIC_Background Bz", &C::BackgroundComponent, 5),
    Read("Mapped BFields", &C::MappedBFields),  // the line then goes on to the tail
  };
  // The span views a static array, so it stays valid after the return and takes its length from
  // the rows. HandleLine spells out "Mapped BFields" to let that row's lines go on to the tail;
  // changing the text here alone would end that.
  return kChain;
}

// A line arrives here when no chain row took it, or after "Mapped BFields". Several rows can apply
// to one line, and table order decides which runs last: "Diffuse Azimuthal" calls Diffuse with
// variant 0 and then with 1. A new keyword that contains a chain keyword, as
// "Transport_Dose_Per_Body = True" contains "Body", is reached only if that chain row passes it
// on.
std::span<const KeywordEntry> KeywordTables::Tail() {
  // The rows that call TailNumber share one function, and the TailOption in variant says which
  // option is meant, so keyword and enumerator must stay paired. The " =" in "HDF5 =" is part of
  // the keyword: it keeps an "HDF5Parallel =" line from also matching the row with variant 0.
  // "QuadraticBasis = True" and "GlobTeT = True" both set kTetAll, but only the first sets
  // quadraticBasis too.
  static const KeywordEntry kTail[] = {
    Read("Sheath_Thermionic_Surface", &C::SheathThermionic),
    Read("Sheath_FieldEmission_Surface", &C::SheathFieldEmission),
    Read("Sheath_Density_Surface", &C::SheathDensity),
    Read("GMRES = True", &C::Gmres),
    Read("PIC_Max_Iterations", &C::TailNumber, kPicMaxIterations),
    On("Bulk Sheath Model = True", [](R& r, S&) { r.bulkSheathModel = true; }),
    Read("Circuit_Beta", &C::CircuitBeta),
    Read("PIC_Injection_Number", &C::TailNumber, kPicInjectionNumber),
    On("PIC_Recombination = Linear", [](R& r, S&) { r.picRecombination = 0; }),
    On("QuadraticBasis = True", [](R& r, S&) { kTetAll = r.quadraticBasis = true; }),
    On("PIC_Particle_Scatter = False", [](R& r, S&) { r.picParticleScatter = false; }),
    On("PIC_Drift_Velocity = True", [](R& r, S&) { r.picDriftVelocity = true; }),
    On("VUZUvorizTracking = True", [](R& r, S&) { r.vuzUvorizTracking = true; }),
    On("GlobTeT = True", [](R&, S&) { kTetAll = true; }),
    Read("PIC_Isotropy", &C::TailNumber, kPicIsotropy),
    Unless(Read("PIC_Fixed_DT", &C::TailNumber, kPicFixedDt), "PIC_Fixed_DT = False"),
    Unless(Read("SLPIC_Fixed_Vel", &C::TailNumber, kSlpicFixedVel), "SLPIC_Fixed_Vel = False"),
    On("PIC_Low_Res = False", [](R&, S&) {}, "PIC Low Resolution Grid: Off", Frame::kLead),
    On("PIC_Smoothing = True", [](R&, S&) {}, "PIC Smoothing is On", Frame::kLead),
    On("Deterministic = True", [](R& r, S&) { r.deterministicRun = true; },
       "Deterministic Simulation", Frame::kLead),
    Read("PIC_Plasma Model = ECSim", &C::EcsimModel),
    Read("PIC_Plasma Model = CCLF", &C::CclfModel),
    Read("ECSim_Smoothing_Kernel", &C::EcsimKernel),
    On("PIC_Renormalize = False", [](R& r, S&) { r.picRenormalize = false; },
       "PIC Renormalize False", Frame::kLead),
    Read("PIC_Loss_Surface", &C::PicLossSurface),
    On("SLPIC = True", [](R& r, S& s) { r.slpic = s.pic.slpic = true; }, "SLPIC True",
       Frame::kLead),
    Read("PIC_Track_Out = True", &C::TrackOut),
    Read("PIC_Flux = True", &C::PicFluxDrag, 0),
    Read("PIC_Drag = True", &C::PicFluxDrag, 1),
    On("PIC_Hybrid = True", [](R& r, S&) { r.picHybrid = true; }),
    Read("PIC_Temp_Width", &C::TailNumber, kPicTempWidth),
    Read("EEDF_Plot", &C::EedfPlot),
    Read("PIC Sheath Model", &C::PicSheathModel),
    Read("Implicit Upper Scale", &C::TailNumber, kImplicitUpperScale),
    Read("DC_Bias", &C::TailNumber, kDcBias),
    Read("Convective Bias", &C::TailNumber, kConvectiveBias),
    On("Fluid File Write = Iterations", [](R& r, S&) { r.fluidFileWriteIterations = true; }),
    On("Minimal File Writing = True", [](R& r, S&) { r.minimalFileWriting = true; }),
    On("Fixed Debye", [](R&, S&) {}),
    On("Asymptotic Initial Potentials = True",
       [](R& r, S&) { r.standardInitialPotentials = false; }, "Asymptotic Initial Potentials",
       Frame::kLead),
    On("Fluid Static = True", [](R& r, S&) { r.fluidStatic = true; }, "Fluid Static is True",
       Frame::kLead),
    Read("Diffuse", &C::Diffuse, 0),
    Read("Diffuse Azimuthal", &C::Diffuse, 1),
    Read("PIC_SEY_Surface", &C::PicSeySurface),
    Read("PIC_SCL_Current_Surface", &C::PicSclSurface),
    Read("RoughSurface", &C::RoughSurface),
    Read("HDF5 =", &C::Hdf5, 0),
    Read("HDF5Parallel =", &C::Hdf5, 1),
    On("ArcReset", [](R& r, S&) { r.arcReset = true; }),
    On("ReverseBoundaries = True", [](R& r, S&) { r.reverseBoundaries = true; }),
    On("MeshDeformation = True", [](R& r, S&) { r.meshDeformation = true; },
       "Mesh Deformation is True", Frame::kLead),
    On("Ohm = Scalar", [](R&, S& s) { s.field.tensorOhm = false; }),
    Read("Lambda Exclusions", &C::LambdaExclusions),
    Read("Mesh_Motion", &C::MeshMotion),
    On("Transport_Dose_Per_Body = True", [](R&, S& s) { s.transport.dosePerBody = true; }),
    On("Transport_Quantities_Per_Body = True", [](R&, S& s) { s.transport.quantitiesPerBody = true; }),
    On("Disable_Transport_Track_Mapping = True", [](R&, S&) { kTransportDisableTracking = true; }),
    On("Nodal Rates = True", [](R& r, S&) { r.nodalRates = true; }),
  };
  return kTail;
}

// ReadByOtherPass asks for these words only after both tables have left a line unmatched, so they
// affect nothing but the warning. A keyword that another pass starts to read has to be added here,
// or its lines are logged as ignored. The words are matched as substrings, so a very short one
// would also silence misspelt lines that happen to hold it.
std::span<const char* const> KeywordTables::OtherPasses() {
  static const char* const kOthers[] = {"FullWave", "FluidGlobal", "FieldsOff", "FluidComps", "FemSweepMode",
                                        "Timestep Controls"};
  return kOthers;
}

}  // namespace tarrow
