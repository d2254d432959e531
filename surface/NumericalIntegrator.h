// Quadrature member of the surface current model (ReadNew::NumericalIntegrator):
// the surface clock, the illumination table, the energy-grid scratch and the
// models that integrate over a species' spectrum or a material's yields.
#pragma once

#include <array>
#include <vector>

#include "surface/SurfacePotentials.h"

namespace tarrow {

class NumericalIntegrator {
 public:
  double surfaceTime = 0.0;  // s
  // The last energy grid: upper limit 0.1, lower limit L, nodes and weights
  // (252 after any spectrum average), its first node value L.
  double gridUpper = 0.0, gridLower = 0.0;
  std::vector<double> weights, nodes;
  double rangeStart = 0.0;

  // ---- illumination periods ----
  std::vector<double> illumIntensity;
  std::vector<int> illumSteps;    // surface steps of the period, 0 when not given
  std::vector<double> illumStart;  // s
  std::vector<double> sunX, sunY, sunZ;  // the direction sunlight travels in
  int illumIndex = 0;                    // the period in force

  void NumIFirst() {}
  // One period without sun from time 0: the table of a case without
  // illumination blocks.
  void DarkPeriod() {
    illumIntensity = {0.0};
    illumSteps = {0};
    illumStart = {0.0};
    sunX = {0.0};
    sunY = {1.0};
    sunZ = {0.0};
    illumIndex = 0;
  }
  // Intensity of the period in force; 0 when the table does not reach it.
  double PresentIntensity() const;

  // ---- material yield laws (energy in keV; electrons per incident particle) ----
  static double SEYBaseDeform(PROPERTY& material, double E);  // secondary, form 1
  static double SEYBaseForm2(PROPERTY& material, double E);
  static double SEYBaseForm3(PROPERTY& material, double E);   // 0, logged once per process
  static double BackSBaseForm(PROPERTY& material, double E);  // backscatter, isotropic incidence
  static double PEYBaseDeform(PROPERTY& material, double E);  // electrons per incident proton
  static double HS(double x);     // 0 below 0, else 1
  static double Gamma(double x);  // Gamma(x - 1) / Gamma(x - 0.5)
  static double AbVV(double x);

  // ---- spectrum-averaged yields at potential x (V), flux-weighted ----
  // Each builds its grid in nodes and weights; a species of another code, or
  // parameters outside the spectrum's domain, give 0. The proton-induced
  // averages are negative.
  double SeyBasicFunc(const SMAX& s, PROPERTY& material, double x, YieldLaw Y);
  double BsyBasic(const SMAX& s, PROPERTY& material, double x);
  double PeyBasic(const SMAX& s, PROPERTY& material, double x);
  double SeyBasicKappa(const SMAX& s, PROPERTY& material, double x, YieldLaw Y);
  double BsyBasicKappa(const SMAX& s, PROPERTY& material, double x);
  double PeyBasicKappa(const SMAX& s, PROPERTY& material, double x);
  double SeyBasicGauss(const SMAX& s, PROPERTY& material, double x, YieldLaw Y);
  double BsyGauss(const SMAX& s, PROPERTY& material, double x);
  double SeyBasicPower(const SMAX& s, PROPERTY& material, double x, YieldLaw Y);
  double BsyPower(const SMAX& s, PROPERTY& material, double x);

  // ---- incident current densities at potential phi (A/m^2, closed forms) ----
  double AnalyticalMaxw(double phi, const SMAX& s) const;
  double AnalyticalKappa(double phi, const SMAX& s) const;
  double AnalyticalGauss(double phi, const SMAX& s) const;
  double AnalyticalPower(double phi, const SMAX& s) const;
  double AnalyticalDrift(double, const SMAX&) const { return 1.0; }

  // ---- photoemission ----
  // state: [escape fraction, n_e (m^-3), curvature radius (m), field, barrier (V)].
  double PhotoElectric(PROPERTY& material, LPROPERTY& element, double phi, std::array<double, 5>& state,
                       int noBarrier) const;
  static double PhotoBarrier1(double J, const std::array<double, 5>& state);
  static double PhotoBarrier2(double J, const std::array<double, 5>& state);
  static double Newton(double a, double b, double c, double d, double x0);  // root of a x^3 + b x^2 + c x + d
  static double PhotoFraction(double x);  // part of the photoelectron spectrum above x (V)
  static double PhotoSpectrum(double x);
  double WeightedlnInt(double x);  // -x times the grid's integral of ln r over (0, 1]

  // The tanh grid of lower value L scaled to end at `end`, in nodes and
  // weights. The unscaled grid of L is built once.
  void BuildGrid(double L, double end);

 private:
  // Q(F) = F(r_0) w_0 / 2 + F(r_251) w_251 / 2 + sum of F(r_k) w_k between.
  template <class F>
  double Quadrature(F&& f) const;
  // The Maxwellian average of node function weight * E * Y(E / 1000) with
  // E = -T ln r + shift, on the grid of (1e-9, 1).
  template <class Yield>
  double MaxwellianSum(double T, double shift, double weight, Yield&& y, PROPERTY& material);
  template <class Yield>
  double KappaAverage(const SMAX& s, PROPERTY& material, double x, bool protons, Yield&& y);
  template <class Yield>
  double GaussAverage(const SMAX& s, PROPERTY& material, double x, Yield&& y);
  template <class Yield>
  double PowerAverage(const SMAX& s, PROPERTY& material, double x, Yield&& y);

  // The grid vectors hold 252 entries after every call, also one that
  // returns before building its grid.
  void KeepGridSized();

  double baseLower_ = -1.0;                      // L of the unscaled grid held
  std::vector<double> baseNodes_, baseWeights_;  // unscaled
  double scratchLower_ = -1.0, scratchEnd_ = -1.0;  // the grid now in nodes and weights
  std::vector<double> unitLogNodes_;             // ln r of the grid (1e-9, 1)
};

}  // namespace tarrow
