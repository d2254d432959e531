// Members of the root object that particle transport owns: its options, its
// switches for other subsystems, and its results, one value per mesh element,
// written after each transport run.
#pragma once

#include <array>
#include <vector>

#include "transport/RunOptions.h"

struct TransportRecord {
  std::array<std::vector<std::vector<double>>, 3> g4FluxTables;  // per energy bin
  std::vector<double> g4DuravaSums, g4DuravaDens, g4EdepDens, g4IonDose, g4NIonDose, g4LET;

  // ---- options of the transport's option files ("track_verbosity.in",
  // "linear_spectrum_interp.in", ...), off unless a file says otherwise ----
  bool quietTransport = false;
  bool trackEnergy = false;
  int trackDurava = 0;
  bool trackInfo = false;
  bool spectrumInterp = false;

  // Set by the driver when the particle-in-cell model runs without transport:
  // the extraction then builds only the search tree.
  bool picSearchTree = false;
  // Radiation-induced conductivity, as the transport extraction asks for it.
  bool ricOn = false;
  // The surface model's net charge per particle on a surface element
  // (LPROPERTY::EnvT), for the transport's surface deposits; bound with the
  // transport's view of the root object.
  SurfaceChargeYield surfaceChargeYield = nullptr;
};
