#include "FieldPropagator.hh"

#include <algorithm>
#include <cmath>

#include "G4ChordFinder.hh"
#include "G4DormandPrince745.hh"
#include "G4FieldManager.hh"
#include "G4Navigator.hh"
#include "G4SystemOfUnits.hh"

namespace g4standin {

namespace {

constexpr int kVars = 8;
constexpr int kSubStepBudget = 2000;
constexpr int kIntersectionTrials = 30;

struct Integrator {
  G4MagIntegratorStepper* stepper;
  G4DormandPrince745* dp;  // null for other steppers: the end derivative is then evaluated

  void Step(const G4double y[], const G4double dydx[], G4double h, G4double yout[], G4double yerr[],
            G4double dydxOut[]) const {
    if (dp) {
      dp->Stepper(y, dydx, h, yout, yerr, dydxOut);
    } else {
      stepper->Stepper(y, dydx, h, yout, yerr);
      stepper->RightHandSide(yout, dydxOut);
    }
  }
};

G4ThreeVector Position(const G4double y[]) { return {y[0], y[1], y[2]}; }
G4ThreeVector Momentum(const G4double y[]) { return {y[3], y[4], y[5]}; }

}  // namespace

G4bool PropagateInField(G4FieldManager& fm, G4Navigator& nav, const G4ThreeVector& position,
                        const G4ThreeVector& direction, G4double kineticEnergy, G4double mass, G4double charge,
                        G4double time, G4double maxLength, FieldStep& out) {
  G4ChordFinder* cf = fm.GetChordFinder();
  G4VIntegrationDriver* driver = cf ? cf->GetIntegrationDriver() : nullptr;
  G4MagIntegratorStepper* stepper = driver ? driver->GetStepper() : nullptr;
  G4EquationOfMotion* equation = stepper ? stepper->GetEquationOfMotion() : nullptr;
  if (!equation || !fm.GetDetectorField()) return false;
  const Integrator integrator{stepper, dynamic_cast<G4DormandPrince745*>(stepper)};

  const G4double p0 = std::sqrt(kineticEnergy * (kineticEnergy + 2.0 * mass));
  equation->SetChargeMomentumMass(G4ChargeState(charge), p0, mass);
  const G4double deltaChord = cf->GetDeltaChord();
  const G4double deltaIntersection = fm.GetDeltaIntersection();
  const G4double hmin = std::max(driver->GetHmin(), 1.0e-9 * mm);
  const G4double eps =
      std::clamp(fm.GetDeltaOneStep() / maxLength, fm.GetMinimumEpsilonStep(), fm.GetMaximumEpsilonStep());

  G4double y[12] = {position.x(),       position.y(),       position.z(), p0 * direction.x(),
                    p0 * direction.y(), p0 * direction.z(), 0.0,          time};
  G4double dydx[12], yout[12], yerr[12], dydxOut[12];
  stepper->RightHandSide(y, dydx);
  G4ThreeVector safetyOrigin = position;
  G4double safety = 0.0;
  G4double s = 0.0, hTry = maxLength, err = 0.0;
  out = FieldStep{};

  auto finish = [&](const G4double* state) {
    const G4ThreeVector p = Momentum(state);
    const G4double pmag = p.mag();
    out.direction = pmag > 0 ? p / pmag : direction;
    out.kineticEnergy = std::sqrt(pmag * pmag + mass * mass) - mass;
    out.length = s;
    out.elapsedTime = state[7] - time;
    out.safety = std::max(0.0, safety - (out.position - safetyOrigin).mag());
  };

  for (int sub = 0; s < maxLength; ++sub) {
    if (sub == kSubStepBudget) {
      out.looping = true;
      break;
    }
    const G4double pmag = Momentum(y).mag();
    G4double h = std::min(hTry, maxLength - s);
    // Sagitta of a chord of length h is about h^2 curvature / 8.
    const G4double curvature = (Momentum(y) / pmag).cross(G4ThreeVector(dydx[3], dydx[4], dydx[5])).mag() / pmag;
    if (curvature > 0.0) h = std::min(h, std::sqrt(8.0 * deltaChord / curvature));
    h = std::max(h, std::min(hmin, maxLength - s));
    for (;;) {
      integrator.Step(y, dydx, h, yout, yerr, dydxOut);
      const G4double ePos = std::sqrt(yerr[0] * yerr[0] + yerr[1] * yerr[1] + yerr[2] * yerr[2]) / h;
      const G4double eMom = std::sqrt(yerr[3] * yerr[3] + yerr[4] * yerr[4] + yerr[5] * yerr[5]) / pmag;
      err = std::max(ePos, eMom) / eps;
      if (err <= 1.0 || h <= hmin) break;
      h = std::max(h * std::max(0.9 * std::pow(err, -0.25), 0.1), hmin);
    }
    const G4double chordDistance = stepper->DistChord();
    if (chordDistance > deltaChord && h > hmin) {
      hTry = std::max(h * std::max(0.1, 0.9 * std::sqrt(deltaChord / chordDistance)), hmin);
      continue;
    }

    G4ThreeVector a = Position(y), b = Position(yout);
    if ((b - safetyOrigin).mag() >= safety) {
      if (s > 0.0) nav.LocateGlobalPointWithinVolume(a);
      G4ThreeVector chord = b - a;
      G4double length = chord.mag();
      if (length > 0.0) {
        G4ThreeVector u = chord / length;
        G4double newSafety = 0.0;
        G4double linear = nav.ComputeStep(a, u, length, newSafety);
        safetyOrigin = a;
        safety = newSafety;
        if (linear < length) {
          // A boundary on this chord: find where the path meets it.
          G4double hb = h;
          G4double ye[12], yeErr[12], dydxE[12];
          for (int trial = 0; trial < kIntersectionTrials; ++trial) {
            const G4ThreeVector hit = a + linear * u;
            const G4double hPart = hb * linear / length;
            integrator.Step(y, dydx, hPart, ye, yeErr, dydxE);
            const G4ThreeVector e = Position(ye);
            if ((e - hit).mag() <= deltaIntersection || trial + 1 == kIntersectionTrials) {
              // Leave the navigator with the chord that ends on the boundary.
              G4double sft = 0.0;
              nav.ComputeStep(a, u, length, sft);
              s += hPart;
              out.position = hit;
              out.boundary = true;
              safety = 0.0;
              finish(ye);
              return true;
            }
            const G4ThreeVector toE = e - a;
            G4double sft = 0.0;
            const G4double linE = nav.ComputeStep(a, toE.unit(), toE.mag(), sft);
            if (linE < toE.mag()) {
              // The crossing lies before e: shorten the chord.
              hb = hPart;
              u = toE.unit();
              length = toE.mag();
              linear = linE;
              continue;
            }
            // The crossing lies beyond e: advance to e and look again.
            std::copy(ye, ye + 12, y);
            std::copy(dydxE, dydxE + 12, dydx);
            s += hPart;
            hb -= hPart;
            a = e;
            integrator.Step(y, dydx, hb, yout, yerr, dydxOut);
            chord = Position(yout) - a;
            length = chord.mag();
            nav.LocateGlobalPointWithinVolume(a);
            linear = length > 0.0 ? nav.ComputeStep(a, chord / length, length, sft) : length;
            safetyOrigin = a;
            safety = sft;
            if (length <= 0.0 || linear >= length) {
              h = hb;  // no crossing after all: accept the rest of the sub-step
              break;
            }
            u = chord / length;
          }
        }
      }
    }
    std::copy(yout, yout + 12, y);
    std::copy(dydxOut, dydxOut + 12, dydx);
    s += h;
    hTry = h * (err > 0.0 ? std::min(5.0, 0.9 * std::pow(err, -0.2)) : 5.0);
  }
  out.position = Position(y);
  finish(y);
  return true;
}

}  // namespace g4standin
