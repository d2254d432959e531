// The thruster-plume source: the control file "plume_spectrum.dat" and the
// plume description it names, turned once into weighted point sources of the
// General Particle Source (ten azimuths per grid cell, one source per
// populated table), then one plume run of kBeamOn events per time step.
//
// A control file or description that cannot be read, or one that gives no
// source at all, leaves `failure` ("file:line: problem"); the owner stops
// every process with it before the first run.
#pragma once

#include <array>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

class VoskPrimaryGeneratorAction;
class G4ParticleDefinition;

class Plume {
 public:
  // One staged point source.
  struct PtSrc {
    double weight = 0;                    // volume element (mm3) times density
    std::vector<double> position;         // world frame, mm
    double beta = 0;                      // |v| / 3e8
    double theta = 0, phi = 0;            // polar angle and azimuth of the reversed velocity
  };

  // Reads "plume_spectrum.dat" of the working directory, logging to kGCout
  // (as every later operation does).
  Plume();
  Plume(const std::string& controlFile, std::ostream& log);
  Plume(const Plume&) = delete;
  Plume& operator=(const Plume&) = delete;

  // Adds the plume sources to the generator's General Particle Source, the
  // last staged first; once only (a later call adds nothing). False, with
  // `failure`, without a generator or without the plume ion.
  bool PlumeBeam();
  // "/run/beamOn kBeamOn"; false, with `failure`, when the toolkit refuses it.
  bool PlumeNextRun();
  // The plume sources back at their weights (before a plume run) and down to
  // 1.0e-20 (after it), so that ordinary runs fire only their own sources;
  // the generator's current source is left as it was.
  void ResetSources();
  void ZeroSources();
  // Not called by any run: five empty sources added, then every source cleared.
  void DeleteSources();

  // ---- list and rotation operations (three components where a vector) ----
  static std::vector<double> VecAdd(std::vector<double> a, std::vector<double> b);
  static std::vector<double> VecSub(std::vector<double> a, std::vector<double> b);
  static std::vector<double> VecMult(std::vector<double> a, double s);
  static double VecDot(std::vector<double> a, std::vector<double> b);
  static double Dot2(std::vector<double> a);
  static std::vector<double> CrossVec(std::vector<double> a, std::vector<double> b);
  // Right-handed rotation of v by t about the unit axis k.
  static std::vector<double> Rodrigues(std::vector<double> v, std::vector<double> k, double t);
  // About y by a, then about z by b.
  static std::vector<double> SphericalRot(std::vector<double> v, double a, double b);
  // (1 / sqrt(1 - beta^2) - 1) m, without the cancellation at small beta.
  static double Ekinetic(double m, double beta);

  // ---- members ----
  bool mainBeam = false, scatteredBinned = false, duravaExchange = false;
  std::vector<double> radii, thetas;  // mm; radians from the plume axis
  std::vector<double> mainVelocity, mainDensity;
  std::vector<double> scatteredVelocity, scatteredDensity;  // read; no source uses them
  std::vector<double> exchangeVelocity, exchangeDensity;
  std::vector<PtSrc> sources;  // staging; empty outside PlumeBeam
  std::array<std::vector<double>, 5> binnedVelocity, binnedDensity;
  VoskPrimaryGeneratorAction* generator = nullptr;  // not owned
  std::string descriptionFile;
  int atomicNumber = 0;  // echoed only: plume ions are singly charged
  int massNumber = 0;
  double excitationEnergy = 0;  // MeV
  double restEnergy = 0;        // A kAmuMeV, MeV
  std::array<double, 3> origin{};       // mm, world frame
  std::array<double, 2> orientation{};  // tilt about y, turn about z, radians

  std::string failure;  // "file:line: problem"; empty when the plume is usable

  // The General Particle Source's indices of the registered sources and
  // their intensities (the weights normalised to a sum of 1).
  std::vector<int> sourceIndex;
  std::vector<double> sourceIntensity;
  double totalWeight = 0;  // of the registered sources: mm3 times density

  static constexpr double kAmuMeV = 931.5;

  static inline int kBeamOn = 0;             // events per plume run
  static inline int kBeamAcum = 0;           // events done in the current plume run
  static inline double kIonScaleFactor = 0;  // effective beam ion current

 private:
  void ReadControl(const std::string& path, std::ostream& log);
  void TakeDescription(std::ostream& log);
  // Cells whose weight is positive, and of those the ones whose velocity
  // gives no direction (zero, or at or above light speed).
  void CountCells(std::size_t& usable, std::size_t& skipped) const;
  void Stage(double w, const std::vector<double>& p, std::vector<double> v);
  void Register(G4ParticleDefinition* ion, std::ostream& log);
  void SetIntensities(bool on);
  bool added_ = false;
};
