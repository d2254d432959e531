// The collision and reaction rates as the fluid sources read them: a
// read-only view of the rates' fluid containers (per second), handed in by
// the fluid binding, and the per-entry terms that carry them into the
// right-hand sides. Per fluid species on the node layout: density rates in
// m^-3 s^-1, temperature rates in eV/s, velocity rates [x, y, z] in m/s^2.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "linalg/ParVector.h"

namespace tarrow {

struct ImportedRates {
  const std::vector<parvector<double>>* density = nullptr;
  const std::vector<parvector<double>>* temperature = nullptr;
  const std::vector<std::vector<parvector<double>>>* velocity = nullptr;
};

// Which rate a component imports: 0 temperature, 1 density, 2-4 velocity.
enum class ImportedKind { kHeating, kProduction, kAcceleration };

constexpr ImportedKind ImportedKindOf(int component) {
  return component == 0 ? ImportedKind::kHeating
         : component == 1 ? ImportedKind::kProduction
                          : ImportedKind::kAcceleration;
}

// This rank's part of species s's rate vector for the component (axis
// component - 2 of a velocity). The collision phase before every fluid step
// gives each fluid species its vectors; one missing is a broken invariant,
// not a case error.
inline const std::vector<double>& ImportedPart(const ImportedRates& view, int component, std::size_t s,
                                               std::size_t rank, std::size_t nodes) {
  const std::vector<parvector<double>>* set = component == 0 ? view.temperature
                                              : component == 1 ? view.density
                                                               : nullptr;
  const char* what = component == 0 ? "temperature" : component == 1 ? "density" : "velocity";
  if (component >= 2 && view.velocity && s < view.velocity->size() &&
      static_cast<std::size_t>(component - 2) < (*view.velocity)[s].size())
    set = &(*view.velocity)[s];
  const std::size_t at = component >= 2 ? static_cast<std::size_t>(component - 2) : s;
  if (!set || at >= set->size() || rank >= (*set)[at].slots.size() || (*set)[at].slots[rank].size() < nodes)
    throw std::logic_error("fluid sources: fluid species " + std::to_string(s + 1) + " has no imported " + what +
                           " rate on the " + std::to_string(nodes) + " nodes of rank " + std::to_string(rank) +
                           " (the collision phase did not run before the fluid step)");
  return (*set)[at].slots[rank];
}

// One entry's imported term added to the row sum: alone the row weight leads
// the product, after another term of the same entry the step does.
template <ImportedKind kKind, bool kAfterOther>
inline void AddImportedTerm(double& row, double w, double dt, double B, double rate, double mass) {
  const double head = kAfterOther ? dt * w * B : w * dt * B;
  if constexpr (kKind == ImportedKind::kHeating)
    row += head * rate * kKelvinPerEV;
  else if constexpr (kKind == ImportedKind::kProduction)
    row += head * mass * rate;
  else
    row += head * rate;
}

// The source value of an imported rate in the solved unit per second: K/s,
// kg m^-3 s^-1 or m/s^2.
template <ImportedKind kKind>
constexpr double ImportedValue(double rate, double mass) {
  if constexpr (kKind == ImportedKind::kHeating)
    return rate * kKelvinPerEV;
  else if constexpr (kKind == ImportedKind::kProduction)
    return mass * rate;
  else
    return rate;
}

// A coupled member's share of a node's imported source value: each of the
// node's `entries` entries adds value / entries, so one assembly adds the
// value once. Uncoupled members pass no accumulator.
template <ImportedKind kKind>
inline void AddImportedShare(double* shares, std::size_t node, double rate, double mass, double entries) {
  if (shares) shares[node] += ImportedValue<kKind>(rate, mass) / entries;
}

}  // namespace tarrow
