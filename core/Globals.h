// Process-wide settings and handles. Each process has its own copy; they agree
// across processes only because every process sets them the same way.
#pragma once

#include <iosfwd>
#include <numbers>
#include <string>
#include <vector>

#include "platform/mpi_wrapper/wmpi.h"

// Physical constants (SI, CODATA 2018): the program's one definition of each;
// pi is std::numbers::pi.
inline constexpr double kVacPerm = 8.8541878128e-12;  // vacuum permittivity, F/m
inline constexpr double kPerm = 1.25663706212e-6;     // vacuum permeability, H/m
inline constexpr double keDurava = 1.602176634e-19;   // elementary charge, C (exact)
inline constexpr double keMass = 9.1093837015e-31;    // electron mass, kg
inline constexpr double kpMass = 1.67262192369e-27;   // proton mass, kg
inline constexpr double kBoltzmann = 1.380649e-23;    // Boltzmann constant, J/K (exact)
inline constexpr double clight = 299792458.0;         // speed of light, m/s (exact)
inline constexpr double kKelvinPerEV = keDurava / kBoltzmann;  // temperature of 1 eV, K
inline constexpr double kAvogadro = 6.02214076e23;   // per mole (exact)

// Process layout (set by the driver before any solver set-up).
extern int kMyRank;
extern int kWorldSize;
extern int kMPIControl;
extern WMPI_Handle kFEMComm, kFEMGroup;
extern WMPI_Handle kSurfComm, kSurfGroup;
extern WMPI_Handle kInvComm, kInvGroup;
extern int kLocalFEMRank;
extern int kLocalSRank;
extern int kInvertRank;
// For each world rank its index inside the field-solver group (0 outside it).
extern std::vector<int> kFEMVec;

// This process's index inside the field-solver group: kFEMVec[kMyRank], or
// kMyRank while the table is not yet filled.
int Rank();

// Log streams: kGCout is the log ("durava.out" once the driver opens it),
// kConsole is standard output. Fatal messages go to both.
extern std::ostream* kGCout;
extern std::ostream* kConsole;
extern std::streambuf* old_buffer;

// Run switches.
extern int kVERBOSITY;
extern bool kElmerOut;
extern bool OSLinux;
extern bool kObjCast;
extern bool kCSRLight;
extern bool kQuilletCoupled;
extern bool kQuilletScalarIn, kQuilletScalarOut, kQuilletVectorIn, kQuilletVectorOut;
extern bool kG4Standalone;
extern bool kTransportDisableTracking;
extern bool kTetAll;  // quadratic or all-tetrahedron mesh handling

// Transport settings.
extern bool kPlumeSim;
extern bool kPlumeRun;
extern bool kPlumeBarrier;
extern bool kIonizingSwitch;
extern double kDeltaOneStep;
extern double kG4Cut;
extern bool kBERT, kBERT_HP, kBERT_NIEL;
extern int kMyGPE;
extern int kXGrid, kYGrid, kZGrid;
extern int kElmerStart;

// Particle-in-cell phase timers (seconds).
extern double tpart, treaction, trefresh, telupdate, tprop, treflect, tfieldupdates,
    tscattercharge, tsheath;

// Frames announced in the ElmerPost headers of the field and surface results.
extern int kElmerTotalTimes;
extern int kSElmerTotalTimes;

namespace tarrow {

// Points kGCout at `path` on the control rank, truncating it. Other ranks never
// open the file. Returns false (and leaves kGCout alone) if it cannot be opened.
bool OpenLogFile(const std::string& path);

// Closes the log file opened by OpenLogFile and points kGCout back at stdout.
void CloseLogFile();

// On every rank but the control rank (when there is more than one process),
// detaches the stream buffers of the log and the console so that their output
// is discarded; the log's buffer is kept in old_buffer.
void SilenceNonControlRanks();

// Lets the surface solver put the log's buffer back while it fills its
// matrices, and take it away again afterwards. No-ops where nothing was detached.
void ReattachLog();
void DetachLog();

// Writes a fatal message to the log and, if different, to the console.
void LogFatal(const std::string& message);

}  // namespace tarrow
