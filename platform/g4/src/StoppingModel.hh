// The formulas of the bundled electromagnetic model set for one material:
// collision stopping of electrons and positrons (ICRU Report 37, the
// Rohrlich-Carlson form with the density effect), radiative stopping (the
// Bethe-Heitler unscreened and complete-screening limits), stopping of
// heavier charged particles (Bethe with the density effect above 2 MeV per
// proton mass, the Andersen-Ziegler fit below, joined smoothly, with
// effective charges for helium and heavier ions), the Tsai radiation length
// and photon cross sections (Heitler's photoelectric K-shell formulas,
// Klein-Nishina, Maximon's pair-production formulas). Energies in MeV,
// lengths in mm, stopping powers in MeV/mm, cross sections in 1/mm.
#pragma once

#include <map>
#include <string>
#include <vector>

class G4Element;
class G4Material;

namespace g4standin {

const char* PhysicsDataText();

struct ProtonFit {
  double a1, a2, a3, a4, a5;
};

struct SternheimerRow {
  std::string material;
  double cbar, x0, x1, a, m, delta0;
};

struct PhysicsData {
  std::vector<double> ionisationEv;  // index Z, 1 ... 92
  std::map<int, ProtonFit> proton;
  std::vector<SternheimerRow> sternheimer;
};

// Parsed once; a malformed table is a build fault and throws std::logic_error.
const PhysicsData& GetPhysicsData();

// delta(X), X = log10(beta gamma), from Sternheimer's parametrisation.
struct DensityEffect {
  double cbar = 0, x0 = 0, x1 = 0, a = 0, m = 3, delta0 = 0;
  bool tabulated = false;
  double operator()(double x) const;
};

// How a heavy charged particle's charge is screened at low velocity.
enum class EffectiveCharge { kBare, kHelium, kHeavyIon };

struct HeavyParticle {
  double mass;    // MeV
  double charge;  // units of e
  EffectiveCharge screening;
};

class MaterialModel {
 public:
  struct Element {
    const G4Element* element;
    int z;
    double atomsPerVolume;  // 1/mm3
    double ionisation;      // MeV
    const ProtonFit* fit;   // null without low-energy proton data
  };

  explicit MaterialModel(const G4Material* material);

  const G4Material* Material() const { return material_; }
  double MeanExcitation() const { return meanExcitation_; }
  double RadiationLength() const { return radiationLength_; }
  const DensityEffect& Delta() const { return delta_; }
  // The first element without stopping data for hadrons (null: none).
  const Element* ElementWithoutProtonData() const;
  // An element beyond the ionisation table (null: none).
  const Element* ElementWithoutIonisationData() const { return unknownElement_; }

  double ElectronCollision(double kinetic, bool positron) const;
  double ElectronRadiative(double kinetic) const;
  double Heavy(double kinetic, const HeavyParticle& particle) const;
  // Proton electronic stopping from the low-energy fit alone.
  double ProtonFitStopping(double protonKinetic) const;

  double Photoelectric(double photon) const;
  double Compton(double photon) const;
  double PairProduction(double photon) const;

  // Highland's width of the projected scattering angle over a path x.
  double HighlandWidth(double x, double betaTimesMomentum, double beta, double charge) const;
  // 1 / transport mean free path of electrons and positrons (1/mm):
  // screened Rutherford scattering with Moliere's screening angle.
  double ElectronTransportCrossSection(double kinetic) const;
  // The same with scatterings through less than the angle whose 1 - cos is
  // uCut only: half the mean square polar angle per path of the soft part.
  double ElectronTransportBelow(double kinetic, double uCut) const;
  // The scatterings through more than that angle: their cross section per
  // volume (1/mm) and, from two uniform numbers, the 1 - cos of one.
  double ElectronScatteringAbove(double kinetic, double uCut) const;
  double SampleElectronScatteringAbove(double kinetic, double uCut, double r1, double r2) const;

 private:
  double BetheUnitCharge(double kinetic, double mass) const;
  double EffectiveChargeSquared(double protonKinetic, double beta, const HeavyParticle& p) const;

  const G4Material* material_;
  std::vector<Element> elements_;
  const Element* unknownElement_ = nullptr;
  double electronDensity_ = 0;
  double meanExcitation_ = 0;
  double meanZ_ = 0;
  double radiationLength_ = 0;
  double bremsUnscreened_ = 0;  // sum n Z (Z + 1) alpha r_e^2, 1/mm
  DensityEffect delta_;
};

// Klein-Nishina cross section per electron (mm2).
double KleinNishinaPerElectron(double photon);
// The scattered photon's energy fraction, sampled from Klein-Nishina.
double SampleComptonFraction(double photon);

}  // namespace g4standin
