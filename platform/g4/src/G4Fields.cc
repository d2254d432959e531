// Fields, the Lorentz equation, the Dormand-Prince stepper, drivers, the
// chord finder and the field manager.
#include <algorithm>
#include <cmath>

#include "G4ChordFinder.hh"
#include "G4DormandPrince745.hh"
#include "G4ElectricField.hh"
#include "G4EqMagElectricField.hh"
#include "G4FieldManager.hh"
#include "G4MagIntegratorDriver.hh"
#include "G4PhysicalConstants.hh"
#include "G4SystemOfUnits.hh"

// Moves a charged particle's state through an electromagnetic field, with an error estimate for
// each step and a measure of how far the path bows away from its chord. The equation needs its
// charge and mass set before a step, because every stage takes derivatives from it. The stepper
// remembers the ends of its latest step, and the chord distance is computed from those. The field
// manager holds the field, the chord finder and the accuracy limits, and refuses an unusable
// epsilon with a warning.
G4Field::~G4Field() = default;

// A field that can be copied has to override this. The null return is reached when the fatal
// exception does not end the program, as when the abort state is refused.
G4Field* G4Field::Clone() const {
  G4Exception("G4Field::Clone", "GeomField004", FatalException, "Clone is not implemented by this field.");
  return nullptr;
}

G4ElectroMagneticField::~G4ElectroMagneticField() = default;
G4ElectricField::~G4ElectricField() = default;
G4EquationOfMotion::~G4EquationOfMotion() = default;
G4EqMagElectricField::~G4EqMagElectricField() = default;

// Must run before derivatives are taken for a new particle. The momentum argument is not needed
// here, since the evaluation reads the current momentum from y[3] to y[5].
void G4EqMagElectricField::SetChargeMomentumMass(G4ChargeState particleCharge, G4double, G4double mass) {
  fElectroMagCof = eplus * particleCharge.GetCharge() * c_light;
  // Stored squared because the evaluation needs it only in the energy, sqrt(p^2 + m^2).
  fMassCof = mass * mass;
}

// Field holds B in 0 to 2 and E in 3 to 5; y holds the position, then the momentum as an energy.
// The momentum must not be zero, as its inverse is taken, and dydx needs room for eight values.
// For p along x and B along z, dydx[4] is -fElectroMagCof * B, so a positive charge bends towards
// -y.
void G4EqMagElectricField::EvaluateRhsGivenB(const G4double y[], const G4double Field[], G4double dydx[]) const {
  // d(pc)/ds = q (E / beta + c (p^ x B)), dx/ds = p^, dt/ds = 1 / v.
  const G4double pSquared = y[3] * y[3] + y[4] * y[4] + y[5] * y[5];
  const G4double energy = std::sqrt(pSquared + fMassCof);
  const G4double cof2 = energy / c_light;
  const G4double pModuleInverse = 1.0 / std::sqrt(pSquared);
  const G4double cof1 = fElectroMagCof * pModuleInverse;
  dydx[0] = y[3] * pModuleInverse;
  dydx[1] = y[4] * pModuleInverse;
  dydx[2] = y[5] * pModuleInverse;
  dydx[3] = cof1 * (cof2 * Field[3] + (y[4] * Field[2] - y[5] * Field[1]));
  dydx[4] = cof1 * (cof2 * Field[4] + (y[5] * Field[0] - y[3] * Field[2]));
  dydx[5] = cof1 * (cof2 * Field[5] + (y[3] * Field[1] - y[4] * Field[0]));
  dydx[6] = 0.0;
  dydx[7] = energy * pModuleInverse / c_light;
}

// The state is never smaller than the integrated part: 8 integrated and 6 state variables give 8.
G4MagIntegratorStepper::G4MagIntegratorStepper(G4EquationOfMotion* Equation, G4int numIntegrationVariables,
                                               G4int numStateVariables, G4bool isFSAL)
    : fEquation_Rhs(Equation), fNoIntegrationVariables(numIntegrationVariables),
      fNoStateVariables(std::max(numStateVariables, numIntegrationVariables)), fIsFSAL(isFSAL) {}
G4MagIntegratorStepper::~G4MagIntegratorStepper() = default;

// The count is capped at kMax because the stage arrays have that fixed length.
G4DormandPrince745::G4DormandPrince745(G4EquationOfMotion* equation, G4int numberOfVariables)
    : G4MagIntegratorStepper(equation, std::min(numberOfVariables, kMax), 12, true) {}
G4DormandPrince745::~G4DormandPrince745() = default;

// For callers that do not want the derivative at the end point; it is computed all the same and
// dropped.
void G4DormandPrince745::Stepper(const G4double yInput[], const G4double dydx[], G4double hstep, G4double yOutput[],
                                 G4double yError[]) {
  G4double dydxOut[kMax];
  Stepper(yInput, dydx, hstep, yOutput, yError, dydxOut);
}

// dydx must already hold the derivative at yIn, as it serves as the first stage. yOut and dydxOut
// must not overlap yIn and dydx, which are read again after the outputs are written.
void G4DormandPrince745::Stepper(const G4double yIn[], const G4double dydx[], G4double h, G4double yOut[],
                                 G4double yErr[], G4double dydxOut[]) {
  // Dormand and Prince (1980), J. Comp. Appl. Math. 6, 19: the 5th-order
  // solution is advanced, the difference to the embedded 4th-order one is
  // the error estimate.
  constexpr G4double b21 = 0.2, b31 = 3.0 / 40.0, b32 = 9.0 / 40.0, b41 = 44.0 / 45.0, b42 = -56.0 / 15.0,
                     b43 = 32.0 / 9.0, b51 = 19372.0 / 6561.0, b52 = -25360.0 / 2187.0, b53 = 64448.0 / 6561.0,
                     b54 = -212.0 / 729.0, b61 = 9017.0 / 3168.0, b62 = -355.0 / 33.0, b63 = 46732.0 / 5247.0,
                     b64 = 49.0 / 176.0, b65 = -5103.0 / 18656.0, b71 = 35.0 / 384.0, b73 = 500.0 / 1113.0,
                     b74 = 125.0 / 192.0, b75 = -2187.0 / 6784.0, b76 = 11.0 / 84.0;
  // These weights sum to zero, so a constant derivative gives no error.
  constexpr G4double e1 = 71.0 / 57600.0, e3 = -71.0 / 16695.0, e4 = 71.0 / 1920.0, e5 = -17253.0 / 339200.0,
                     e6 = 22.0 / 525.0, e7 = -1.0 / 40.0;
  const G4int n = GetNumberOfVariables();
  G4double ak2[kMax], ak3[kMax], ak4[kMax], ak5[kMax], ak6[kMax], yTemp[kMax];
  // Variables beyond the integrated ones (the time) are carried along.
  for (G4int i = 0; i < kMax; ++i) yTemp[i] = yIn[i < 8 ? i : 7];
  for (G4int i = 0; i < n; ++i) yTemp[i] = yIn[i] + b21 * h * dydx[i];
  RightHandSide(yTemp, ak2);
  for (G4int i = 0; i < n; ++i) yTemp[i] = yIn[i] + h * (b31 * dydx[i] + b32 * ak2[i]);
  RightHandSide(yTemp, ak3);
  for (G4int i = 0; i < n; ++i) yTemp[i] = yIn[i] + h * (b41 * dydx[i] + b42 * ak2[i] + b43 * ak3[i]);
  RightHandSide(yTemp, ak4);
  for (G4int i = 0; i < n; ++i) yTemp[i] = yIn[i] + h * (b51 * dydx[i] + b52 * ak2[i] + b53 * ak3[i] + b54 * ak4[i]);
  RightHandSide(yTemp, ak5);
  for (G4int i = 0; i < n; ++i)
    yTemp[i] = yIn[i] + h * (b61 * dydx[i] + b62 * ak2[i] + b63 * ak3[i] + b64 * ak4[i] + b65 * ak5[i]);
  RightHandSide(yTemp, ak6);
  for (G4int i = 0; i < n; ++i)
    yOut[i] = yIn[i] + h * (b71 * dydx[i] + b73 * ak3[i] + b74 * ak4[i] + b75 * ak5[i] + b76 * ak6[i]);
  // Has to precede the last evaluation, which takes yOut as a full state.
  for (G4int i = n; i < 8; ++i) yOut[i] = yIn[i];
  // This seventh stage lies at the end point, so a caller can pass it as dydx for the next step.
  RightHandSide(yOut, dydxOut);
  for (G4int i = 0; i < n; ++i)
    yErr[i] = h * (e1 * dydx[i] + e3 * ak3[i] + e4 * ak4[i] + e5 * ak5[i] + e6 * ak6[i] + e7 * dydxOut[i]);
  // Kept for DistChord, which therefore describes the most recent call only.
  for (G4int i = 0; i < 3; ++i) {
    fyIn[i] = yIn[i];
    fyOut[i] = yOut[i];
    fdydxIn[i] = dydx[i];
    fdydxOut[i] = dydxOut[i];
  }
  fLastStepLength = h;
}

// With h = 10, start (0,0), end (8,0) and directions (0.8,0.6) and (0.8,-0.6), the midpoint is
// (4,1.5), along is 0.5 and the result is 1.5.
G4double G4DormandPrince745::DistChord() const {
  // The midpoint from the cubic Hermite interpolant of the end points and
  // their directions, against the chord between the end points.
  G4double mid[3], chord[3], rel[3];
  G4double chord2 = 0.0;
  for (G4int i = 0; i < 3; ++i) {
    mid[i] = 0.5 * (fyIn[i] + fyOut[i]) + 0.125 * fLastStepLength * (fdydxIn[i] - fdydxOut[i]);
    chord[i] = fyOut[i] - fyIn[i];
    rel[i] = mid[i] - fyIn[i];
    chord2 += chord[i] * chord[i];
  }
  // A path that closes on itself has no chord direction to project on, so the distance from the
  // start point is used and the division by zero avoided.
  if (chord2 <= 0.0) return std::sqrt(rel[0] * rel[0] + rel[1] * rel[1] + rel[2] * rel[2]);
  const G4double along = (rel[0] * chord[0] + rel[1] * chord[1] + rel[2] * chord[2]) / chord2;
  G4double d2 = 0.0;
  for (G4int i = 0; i < 3; ++i) {
    const G4double off = rel[i] - along * chord[i];
    d2 += off * off;
  }
  return std::sqrt(d2);
}

G4VIntegrationDriver::~G4VIntegrationDriver() = default;

G4MagInt_Driver::G4MagInt_Driver(G4double hminimum, G4MagIntegratorStepper* pItsStepper, G4int numberOfComponents,
                                 G4int statisticsVerbosity)
    : fMinimumStep(hminimum), pIntStepper(pItsStepper), fNoIntegrationVariables(numberOfComponents),
      fVerboseLevel(statisticsVerbosity) {}
G4MagInt_Driver::~G4MagInt_Driver() = default;

// The driver must come from new and be shared with no other owner, since the destructor deletes
// it.
G4ChordFinder::G4ChordFinder(G4VIntegrationDriver* pIntegrationDriver)
    : fDeltaChord(0.25 * mm), fIntgrDriver(pIntegrationDriver) {}
// As in the toolkit, the chord finder owns its driver.
G4ChordFinder::~G4ChordFinder() { delete fIntgrDriver; }

G4FieldManager::G4FieldManager(G4Field* detectorField, G4ChordFinder* pChordFinder, G4bool fieldChangesEnergy)
    : fDetectorField(detectorField), fChordFinder(pChordFinder) {
  // A given field decides this itself; the argument counts only when there is none.
  fFieldChangesEnergy = detectorField ? detectorField->DoesFieldChangeEnergy() : fieldChangesEnergy;
}

G4FieldManager::~G4FieldManager() = default;

// The chord finder is left untouched, so its equation is not switched to the new field here.
G4bool G4FieldManager::SetDetectorField(G4Field* detectorField, G4int) {
  fDetectorField = detectorField;
  fFieldChangesEnergy = detectorField ? detectorField->DoesFieldChangeEnergy() : false;
  return true;
}

G4bool G4FieldManager::SetMinimumEpsilonStep(G4double newEpsMin) {
  // The sum test rejects values lost in rounding: 1e-17 added to 1.0 gives 1.0 again, while 1e-5
  // passes.
  if (newEpsMin > 0.0 && 1.0 + newEpsMin > 1.0) {
    fEpsilonMin = newEpsMin;
    // Keeps minimum <= maximum by raising the maximum: a new minimum of 1e-3 lifts a maximum of
    // 1e-4 to 1e-3.
    if (fEpsilonMax < fEpsilonMin) fEpsilonMax = fEpsilonMin;
    return true;
  }
  G4ExceptionDescription ed;
  ed << "The minimum epsilon " << newEpsMin << " is not positive or below the machine precision; " << fEpsilonMin
     << " is kept.";
  G4Exception("G4FieldManager::SetMinimumEpsilonStep", "GeomField1001", JustWarning, ed);
  return false;
}

G4bool G4FieldManager::SetMaximumEpsilonStep(G4double newEpsMax) {
  // Unlike the minimum's setter, this one does not move the other limit, so to lower both, set the
  // minimum first.
  if (newEpsMax > 0.0 && newEpsMax >= fEpsilonMin && 1.0 + newEpsMax > 1.0) {
    fEpsilonMax = newEpsMax;
    return true;
  }
  G4ExceptionDescription ed;
  ed << "The maximum epsilon " << newEpsMax << " is not positive, below the minimum " << fEpsilonMin
     << " or below the machine precision; " << fEpsilonMax << " is kept.";
  G4Exception("G4FieldManager::SetMaximumEpsilonStep", "GeomField1001", JustWarning, ed);
  return false;
}

void G4FieldManager::SetAccuraciesWithDeltaOneStep(G4double valDeltaOneStep) {
  fDelta_One_Step_Value = valDeltaOneStep;
  // A one-step accuracy of 0.01 gives 0.004 here, replacing any earlier intersection value.
  fDelta_Intersection_Val = 0.4 * valDeltaOneStep;
}
