// What the transport's user actions take from the root object: the option
// switches of the transport's option files and the run file, the case's
// determinism, the field time step and the surface model's charge yield.
// The transport start-up fills it from the root object (RunOptionsOf) before
// it registers the action set; tests fill it themselves.
#pragma once

class ReadNew;

// The net charge, in units of e, that one particle of kinetic energy E (MeV)
// and charge q (units of e) leaves on surface element j; no side effect.
using SurfaceChargeYield = double (*)(const ReadNew* root, double energy, double charge, int element);

struct VoskRunOptions {
  bool quietNavigator = false;  // "navigator_verbosity.in"
  bool spectrumInterp = false;  // "linear_spectrum_interp.in"
  bool trackEnergy = false;     // "energy_verbosity.in", first value
  int trackDurava = 0;          // ... and its second
  bool trackInfo = false;       // "track_verbosity.in"
  bool surfaceFlux = false;     // flux-source line of "globalSim.dat"
  bool backgroundField = true;  // background-field line of "globalSim.dat"
  double minEpsilon = -1.0, maxEpsilon = -1.0;
  bool evaluateFlux = false;  // "Evaluate Flux ... True"
  // No input sets these three.
  bool seriesDone = false, spareOption = false, noRunOutput = false;
  bool deterministic = false;  // "Deterministic = True"
  // The length (s) of the current field time step, read at every run end.
  const double* currentDt = nullptr;
  SurfaceChargeYield surfaceYield = nullptr;
  const ReadNew* root = nullptr;  // handed to surfaceYield
};

namespace tarrow::transport {
// The options as the root object holds them.
VoskRunOptions RunOptionsOf(const ReadNew& root);
}  // namespace tarrow::transport
