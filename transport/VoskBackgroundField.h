// The electric field that the field solver computed, for the transport's
// charged particles: at a point, the mean of the nodal field over the nodes
// of the mesh element holding it (zero outside the domain box or the mesh).
// Units: positions in mm, the nodal field in V/m, the toolkit's field in
// MV/mm.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "G4ElectricField.hh"

class VoskRunAction;

class VoskBackgroundField : public G4ElectricField {
 public:
  explicit VoskBackgroundField(VoskRunAction* runAction) : fRunAction(runAction) {}
  void GetFieldValue(const G4double point[4], G4double* field) const override;

  VoskRunAction* fRunAction;

 private:
  // Each element's mean, formed at its first look-up after a field map: the
  // stepper asks several times per step, mostly in the same element, and a
  // look-up then reads one line beside the search.
  struct ElementMean {
    std::array<double, 3> e;
    std::uint64_t map = 0;  // the run action's field map it was formed from
  };
  mutable std::vector<ElementMean> fMeans;
};
