// The thruster-plume source: what the transport's actions read of it while
// the plume's own reader and beam operations are not yet part of the
// transport (a case with the plume is refused before the transport starts).
#pragma once

class Plume {
 public:
  static inline int kBeamOn = 0;             // events per plume run
  static inline int kBeamAcum = 0;           // events done in the current plume run
  static inline double kIonScaleFactor = 0;  // effective beam ion current
};
