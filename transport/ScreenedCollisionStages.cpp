#include "transport/ScreenedCollisionStages.h"

#include <algorithm>
#include <cmath>

#include "G4DynamicParticle.hh"
#include "G4ParticleChange.hh"
#include "G4ParticleDefinition.hh"
#include "G4Step.hh"
#include "G4SystemOfUnits.hh"
#include "G4Track.hh"
#include "Randomize.hh"
#include "core/Globals.h"
#include "transport/NielPartition.h"
#include "transport/RunNotes.h"
#include "transport/ScreenedCoulombCrossSection.h"
#include "transport/ScreenedNuclearRecoil.h"

namespace {

constexpr G4double kAmuC2 = 931.494028;                  // MeV
constexpr G4double kCoulomb = 1.4399645470586227e-12;    // e^2 / (4 pi eps0), MeV mm
// The four-point Gauss-Mehler rule of the scattering integral.
constexpr G4double kNodes[4] = {0.98302349, 0.84652241, 0.53235309, 0.18347974};
constexpr G4double kWeights[4] = {0.03472124, 0.14769029, 0.23485003, 0.18602489};

}  // namespace

G4ScreenedCoulombClassicalKinematics::G4ScreenedCoulombClassicalKinematics()
    : phiFunc(new c2_const_plugin_function_p<G4double>()), xovereps(new c2_linear_p<G4double>(0.0, 0.0, 0.0)) {
  auto* square = new c2_quadratic_p<G4double>(0.0, 0.0, 1.0, 0.0);
  auto* product = new c2_product_p<G4double>(*xovereps, *phiFunc);
  diff.set_function(new c2_diff_p<G4double>(*square, *product));
}

G4bool G4ScreenedCoulombClassicalKinematics::DoScreeningComputation(G4ScreenedNuclearRecoil* master,
                                                                    const G4ScreeningTables* screen, G4double eps,
                                                                    G4double beta) {
  const G4ScreenedCollisionRecord& record = master->GetCurrentCollision();
  const G4double A = record.amu2, a1 = record.amu1, au = screen->au;
  G4double x0;
  if (eps < 5.0) {
    const G4double l = std::log(eps);
    const G4double rho4 = std::exp(-(2.22 + l * (2.734 + l * (0.2393 + l * (0.01401 + 3.517e-4 * l)))));
    const G4double b = 0.5 * beta * beta;
    x0 = std::sqrt(b + std::sqrt(b * b + rho4));
  } else {
    // The Rutherford apsis.
    const G4double e = 1.0 / (2.0 * eps);
    x0 = e + std::sqrt(e * e + beta * beta);
    if (master->CheckNuclearCollision(A, a1, x0 * au)) return false;
  }
  xovereps->set_slope(au / eps);
  const c2_function<G4double>& phi = screen->screeningFunction.get();
  phiFunc->set_function(&phi);
  phiFunc->set_domain(phi.xmin(), phi.xmax());
  const G4double upper = std::min(phi.xmax(), 10.0 * x0 * au), start = std::min(phi.xmax(), x0 * au);
  const G4double target = beta * beta * au * au;
  int error = 0;
  G4double yprime = 0;
  const G4double r = diff.get().find_root(phi.xmin(), upper, start, target, &error, &yprime);
  const G4double x1 = r / au;
  if (error) {
    if (kTransportRunNotes.failedRootFinds == 0)
      G4cout << "Screened Coulomb Root Finder Error" << G4endl << "au " << au << " A " << A << " a1 " << a1
             << " xx1 " << x1 << " eps " << eps << " beta " << beta << G4endl << " xmin " << phi.xmin() << " xmax "
             << upper << " f(xmin) " << phi(phi.xmin()) << " f(xmax) " << phi(upper) << " xstart " << start
             << " target " << target << G4endl;
    phiFunc->unset_function();
    throw c2_exception("Failed root find");
  }
  const G4double lambda0 = 1.0 / std::sqrt(0.5 + beta * beta / (2.0 * x1 * x1) - au * yprime / (2.0 * eps));
  G4double alpha = (1.0 + lambda0) / 30.0;
  for (int k = 0; k < 4; ++k) {
    const G4double x = x1 / kNodes[k];
    alpha += kWeights[k] / std::sqrt(1.0 - (*phiFunc)(au * x) / (x * eps) - beta * beta / (x * x));
  }
  phiFunc->unset_function();
  const G4double phiAngle = CLHEP::pi * beta * alpha / x1;
  G4ScreenedCollisionRecord& out = master->GetCurrentCollision();
  out.sinTheta = std::sin(phiAngle);
  out.cosTheta = -std::cos(phiAngle);
  const G4double zeta = std::atan2(out.sinTheta, 1.0 - out.cosTheta);
  out.sinZeta = std::sin(zeta);
  out.cosZeta = std::cos(zeta);
  return true;
}

void G4ScreenedCoulombClassicalKinematics::DoCollisionStep(G4ScreenedNuclearRecoil* master, const G4Track& track,
                                                           const G4Step&) {
  if (!master->GetValidCollision()) return;
  G4ScreenedCollisionRecord& record = master->GetCurrentCollision();
  const G4DynamicParticle* particle = track.GetDynamicParticle();
  const G4double energy = particle->GetKineticEnergy();
  const G4double gamma = 1.0 + energy / particle->GetDefinition()->GetPDGMass();
  const G4double a1g = record.amu1 * gamma;
  const G4double A = record.recoilIon->GetPDGMass() / kAmuC2;
  const auto Z = static_cast<G4int>(record.recoilIon->GetPDGCharge() / eplus + 0.5);
  const G4double Ec = energy * A / (A + a1g);
  const G4ScreeningTables* screen = record.crossSection->GetScreening(Z);
  const G4double beta = record.impactParameter / screen->au;
  const G4double eps = Ec / (Z * screen->z1 * kCoulomb / screen->au);
  if (!DoScreeningComputation(master, screen, eps, beta)) {
    master->SetValidCollision(false);
    return;
  }
  const G4double recoil =
      4.0 * energy * a1g * A * record.cosZeta * record.cosZeta / ((a1g + A) * (a1g + A));
  record.recoilEnergy = recoil;
  G4ParticleChange& change = master->GetParticleChange();
  if (energy - recoil < master->GetRecoilCutoff() * a1g) {
    change.ProposeEnergy(0.0);
    master->DepositEnergy(static_cast<G4int>(screen->z1), a1g, record.targetMaterial, energy - recoil);
  }
  if (master->GetEnableRecoils() && recoil > master->GetRecoilCutoff() * record.amu2) return;
  record.recoilIon = nullptr;
  if (const G4VNIELPartition* p = master->GetNIELPartitionFunction()) {
    const G4double part = p->PartitionNIEL(Z, A, record.targetMaterial, recoil);
    master->AddIonisingLoss((1.0 - part) * recoil);
    master->AddNIEL(part * recoil);
  } else {
    master->AddIonisingLoss(recoil);
  }
}

void G4SingleScatter::DoCollisionStep(G4ScreenedNuclearRecoil* master, const G4Track& track, const G4Step&) {
  if (!master->GetValidCollision()) return;
  const G4ScreenedCollisionRecord& record = master->GetCurrentCollision();
  const G4DynamicParticle* particle = track.GetDynamicParticle();
  const G4ThreeVector incident = particle->GetMomentumDirection();
  const G4double phi = CLHEP::twopi * G4UniformRand();
  G4ThreeVector recoilDirection(record.sinZeta * std::cos(phi), record.sinZeta * std::sin(phi), record.cosZeta);
  recoilDirection.rotateUz(incident);
  G4ParticleChange& change = master->GetParticleChange();
  if (change.GetEnergy() != 0.0) {
    const G4double energy = particle->GetKineticEnergy();
    const G4double p1 = std::sqrt(energy * energy + 2.0 * energy * particle->GetMass());
    const G4double pr = std::sqrt(2.0 * record.recoilEnergy * record.amu2 * kAmuC2);
    const G4ThreeVector v = p1 * incident - pr * recoilDirection;
    change.ProposeMomentumDirection(v.mag2() > 0 ? v.unit() : v);
    change.ProposeEnergy(energy - record.recoilEnergy);
  }
  if (record.recoilIon) {
    change.SetNumberOfSecondaries(1);
    change.AddSecondary(new G4DynamicParticle(record.recoilIon, recoilDirection, record.recoilEnergy), false);
  }
}
