// The net current density into one element and its derivatives: the
// environment current, bulk conduction to the chassis, triboelectric,
// deposited and plume currents and surface conduction from the neighbours, or
// the currents of the particle-in-cell tallies.
#include <cmath>
#include <stdexcept>

#include "core/Globals.h"
#include "surface/NumericalIntegrator.h"
#include "surface/SurfacePotentials.h"

namespace tarrow {

namespace {

// |x| into the gross sum, x into the net sum.
struct Sums {
  double gross = 0.0, net = 0.0;
  // Terms of +3 and -2 give a gross of 5 and a net of 1.
  void Add(double x) {
    gross += std::fabs(x);
    net += x;
  }
};

double SurfaceTime(const SurfaceUtilities& s) {
  if (!s.quadrature) throw std::logic_error("the surface current model has no quadrature member");
  return s.quadrature->surfaceTime;
}

// Bulk conduction, triboelectric, deposited and plume currents, and surface
// conduction from the neighbours: the terms besides the environment's.
void LocalTerms(SurfaceUtilities& s, double V, PROPERTY& p, LPROPERTY& l, double Vc, Sums& sums) {
  double bulk = 0.0;
  if (!p.conductor) {
    // Positive when the chassis stands above the element: Vc = -100 and V = -300 give +200 times
    // conductivity over thickness.
    bulk = (Vc - V) * p.bulkConductivity / p.thickness;
    sums.Add(bulk);
  }
  // currentRow picks the slot, so CurrentControl sets it before the current is made. A conductor
  // stores 0.
  s.bulkFlux.at(static_cast<std::size_t>(s.currentRow)) = bulk;
  // A NaN value counts as set.
  if (p.triboValue != 0.0 || p.hasTriboTable) sums.Add(p.TriboFunc(SurfaceTime(s)));
  if (l.transportCurrent != 0.0) sums.Add(l.transportCurrent);
  if (l.plumeCurrent != 0.0) sums.Add(l.plumeCurrent);
  if (!s.femSolver)
    for (const auto& [n, G] : l.neighbourConductance)
      sums.Add((s.allPotentials.at(static_cast<std::size_t>(n)) - V) * G / l.area);
  // The charge that leaves this solver's chassis through the layer.
  if (std::fabs(Vc - s.chassisPotential) < 1e-12) s.chassisBulkCurrent += -bulk * s.ChassisWeight(l);
}

}  // namespace

// Returns this element's net alone, while grossCurrent and netCurrent run on over the elements
// until AssembleStep clears them.
double SurfaceUtilities::IncCurrent(double V, PROPERTY& p, LPROPERTY& l, double Vc) {
  Sums sums;
  sums.Add(EnvTerm(V, p, l));
  LocalTerms(*this, V, p, l, Vc, sums);
  grossCurrent += sums.gross;
  netCurrent += sums.net;
  return sums.net;
}

// Turns the particle tallies of one row into a current per area, left in picTallyCurrent without
// the photo part and returned with it.
double SurfaceUtilities::PicCurrent(double V, PROPERTY& p, LPROPERTY& l, int row) {
  // Scales the emitted currents, not the arriving flux: V = 2 gives exp(-1), about 0.37, and V at
  // or below zero gives 1.
  const double f = V > 0.0 ? std::exp(-V / 2.0) : 1.0;
  double photo = 0.0;
  // Only in this mode are the parts set afresh. In the added mode they keep what the analytic pass
  // left, and the tallies below add to them.
  if (picCurrentsOnly) {
    if (!quadrature) throw std::logic_error("the surface current model has no quadrature member");
    photo = -f * l.illumination * quadrature->PresentIntensity() * p.photoemission;
    photoCurrent = photo;
    incidentCurrent = secondaryCurrent = protonCurrent = backscatterCurrent = 0.0;
  }
  const double g = run.pic.scale1 * run.pic.scale2;
  double tally = 0.0;
  const auto r = static_cast<std::size_t>(row);
  // Absent tables, or a row beyond either of them, give a tally of zero rather than an error.
  if (run.pic.charges && run.pic.energies && r < run.pic.charges->size() && r < run.pic.energies->size()) {
    const std::vector<double>& charges = (*run.pic.charges)[r];
    const std::vector<double>& energies = (*run.pic.energies)[r];
    for (std::size_t j = 0; j < charges.size() && j < energies.size(); ++j) {
      const double q = charges[j];
      const double flux = q / g;
      const double E = energies[j] / keDurava / 1000.0;  // keV
      incidentCurrent += flux;
      tally += flux;
      // Emission caused by negative charge counts as positive current, hence -q. With f = g = 1, q
      // = -1 and yields of 0.8 and 0.1, the tally is -1 + 0.9 = -0.1.
      if (q < 0.0) {
        const double secondary = f * NumericalIntegrator::SEYBaseDeform(p, E) * (-q) / g;
        const double backscatter = f * NumericalIntegrator::BackSBaseForm(p, E) * (-q) / g;
        tally += secondary + backscatter;
        secondaryCurrent += secondary;
        backscatterCurrent += backscatter;
      } else {
        const double proton = f * NumericalIntegrator::PEYBaseDeform(p, E) * q / g;
        tally += proton;
        protonCurrent += proton;
      }
    }
  }
  picTallyCurrent = tally / l.area;
  return photo + picTallyCurrent;
}

double SurfaceUtilities::IncCurrent(double V, PROPERTY& p, LPROPERTY& l, double Vc, int row) {
  double result = PicCurrent(V, p, l, row);
  Sums sums;
  sums.Add(picTallyCurrent);
  if (picCurrentsOnly) {
    // The tally is already in the net sum and in result, so only the growth from LocalTerms is
    // added. In the added mode the analytic overload has counted these terms, and a second pass
    // would double them.
    const double before = sums.net;
    LocalTerms(*this, V, p, l, Vc, sums);
    result += sums.net - before;
  }
  grossCurrent += sums.gross;
  netCurrent += sums.net;
  return result;
}

// Slope of the environment term alone, by differences, paired with the current at the first point.
// AssembleStep adds the bulk and conduction derivatives separately. At V = 200 the points are 198
// and 202 and the divisor is 4.
std::pair<double, double> SurfaceUtilities::DiagonalDer(double V, PROPERTY& p, LPROPERTY& l) {
  const double h = 0.01 * std::fabs(V);
  double first, second, divisor;
  if (V >= 1.0) {
    first = V - h;
    second = V + h;
    divisor = second - first;
  } else if (V > -0.01) {
    // A step of 1% of V would vanish near zero, so a fixed 0.01 is used here.
    first = V - 0.01;
    second = V + 0.01;
    divisor = second - first;
  } else if (V > -10.0) {
    // One-sided from zero potential.
    first = 0.0;
    // The divisor V is negative, as is the step from 0 to V, so the slope keeps its sign: V = -5
    // gives (J(-5) - J(0)) / -5.
    second = V;
    divisor = V;
  } else {
    first = V - h;
    second = V + h;
    divisor = second - first;
  }
  const double Jf = EnvTerm(first, p, l);
  const double Js = EnvTerm(second, p, l);
  return {(Js - Jf) / divisor, Jf};
}

// Central difference in the normal field, made by moving curField, which EnvTerm is evaluated
// under. It returns zeros when fieldDuravaLimit is off, or when the light is below 1e-6 and
// allFieldsNegative is 1.
std::pair<double, double> SurfaceUtilities::DiagonalEDer(double V, PROPERTY& p, LPROPERTY& l) {
  if (!fieldDuravaLimit) return {0.0, 0.0};
  if (!quadrature) throw std::logic_error("the surface current model has no quadrature member");
  if (quadrature->PresentIntensity() < 1e-6 && allFieldsNegative == 1) return {0.0, 0.0};
  // The half-width exceeds |F|, so the two points lie on either side of zero field: F = 3 gives w
  // = 6, points -3 and 9, and a width of 12.
  const double F = curField, w = std::max(2.0, 2.0 * std::fabs(F));
  curField = F - w;
  const double below = EnvTerm(V, p, l);
  curField = F + w;
  const double above = EnvTerm(V, p, l);
  const double width = (F + w) - (F - w);
  // Rounding can leave this slightly off F, so CurrentControl puts the exact field back at its
  // end.
  curField = (F + w) - w;
  return {(above - below) / width, width};
}

namespace {

// The per-element results at `row` from the parts of the current just made.
void StoreParts(SurfaceUtilities& s, std::size_t row, double I) {
  s.photoCurrentCopy = s.photoCurrent;
  s.photoFlux.at(row) = s.photoCurrent;
  s.envFlux.at(row) = I;
  s.plasmaFlux.at(row) = s.incidentCurrent;
  s.seyFlux.at(row) = s.secondaryCurrent;
  s.barrierFlux.at(row) = s.barrierCurrent;
  s.peyFlux.at(row) = s.protonCurrent;
  s.backsFlux.at(row) = s.backscatterCurrent;
}

double ByMode(SurfaceUtilities& s, double V, PROPERTY& p, LPROPERTY& l, double Vc, int row) {
  if (s.picCurrentsOnly) return s.IncCurrent(V, p, l, Vc, row);
  if (s.picCurrentsAdded) {
    // Held in a variable to fix the order: the operands of + may be evaluated either way round,
    // and the tally pass must add to the parts that the analytic pass leaves.
    const double analytic = s.IncCurrent(V, p, l, Vc);
    return analytic + s.IncCurrent(V, p, l, Vc, row);
  }
  return s.IncCurrent(V, p, l, Vc);
}

}  // namespace

// The caller sets curField, curFieldOld, curLength and curRadius for the element first, as
// AssembleStep does. The derivatives come before the current because StoreParts copies the parts
// as the last evaluation left them.
double SurfaceUtilities::CurrentControl(int e, PROPERTY& p, LPROPERTY& l, double& dIdV, double& dIdE, double Vc) {
  const double V = potentials.at(static_cast<std::size_t>(e));
  const double keep = curField;
  photoCurrentCopy = 0.0;
  dIdE = picCurrentsOnly || picCurrentsAdded ? 0.0 : DiagonalEDer(V, p, l).first;
  dIdV = DiagonalDer(V, p, l).first;
  currentRow = e;
  const double I = ByMode(*this, V, p, l, Vc, e);
  StoreParts(*this, static_cast<std::size_t>(e), I);
  // Derivative of (Vc - V) * conductivity / thickness by V, kept out of dIdV; AssembleStep reads
  // this member right after the call.
  bulkDerivative = std::fabs(Vc - chassisPotential) < 1e-12 ? -p.bulkConductivity / p.thickness : 0.0;
  curField = keep;
  return I;
}

double SurfaceUtilities::CurrentControl(const std::vector<double>& V, const std::vector<std::array<double, 2>>& scales,
                                        const std::vector<double>& E, const std::vector<double>& Eold,
                                        const std::vector<PROPERTY*>& p, const std::vector<LPROPERTY*>& l,
                                        double& sumDerivative, std::vector<double>& fieldDerivative,
                                        std::vector<double>* weightedCurrent, std::vector<double>* weightedDerivative) {
  // Inputs are packed in the order of ownedItemsB and indexed by j, while outputs are indexed by
  // conductor number k and must have room for all conductors. Entries of conductors owned
  // elsewhere stay as they were.
  const int N = itemCountA;
  double sum = 0.0;
  sumDerivative = 0.0;
  for (std::size_t j = 0; j < ownedItemsB.size(); ++j) {
    const int k = ownedItemsB[j];
    const auto kk = static_cast<std::size_t>(k);
    PROPERTY& material = *p[j];
    LPROPERTY& record = *l[j];
    curLength = scales[j][0];
    curRadius = scales[j][1];
    curField = E[j];
    curFieldOld = Eold[j];
    photoCurrentCopy = 0.0;
    fieldDerivative.at(kk) = picCurrentsOnly || picCurrentsAdded ? 0.0 : DiagonalEDer(V[j], material, record).first;
    const double d = DiagonalDer(V[j], material, record).first;
    currentRow = N + k;
    // The chassis potential is passed as 0 because LocalTerms makes no bulk term for a conductor.
    const double I = ByMode(*this, V[j], material, record, 0.0, N + k);
    StoreParts(*this, static_cast<std::size_t>(N + k), I);
    curField = E[j];
    const double w = ChassisWeight(record);
    sum += w * I;
    sumDerivative += w * d;
    // The returned sum covers this rank's conductors only, so AssembleStep gathers these separate
    // products instead.
    if (weightedCurrent) weightedCurrent->at(kk) = w * I;
    if (weightedDerivative) weightedDerivative->at(kk) = w * d;
  }
  return sum;
}

}  // namespace tarrow
