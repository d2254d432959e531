#include "fem/StiffConductivityBinding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

#include "core/Globals.h"
#include "core/MaterialRecord.h"
#include "root/ReadNew.h"
#include "surface/MeshInitialize.h"

namespace tarrow {

namespace {

// Where the conductivity `sigma` comes from, with its permittivity: the
// coatings of "materials_defined.dat" that give it, else the first "Material"
// line; nothing when neither does (a plasma's or a discharge path's).
struct Source {
  std::string where;
  double permittivity = 0.0;
};

Source SourceOf(const ReadNew& rn, double sigma) {
  // The field solver's layers take over a conducting coating's conductivity
  // and leave 0 in its record.
  bool layer = false;
  for (const auto& [element, s] : rn.layerConductivity) layer = layer || s == sigma;
  // The surface elements' records hold the coatings the layers were made of.
  std::vector<const PROPERTY*> records;
  for (const PROPERTY* p : MeshInitialize::kMaterialsEle)
    if (p && std::find(records.begin(), records.end(), p) == records.end()) records.push_back(p);
  for (const PROPERTY& p : rn.materials) records.push_back(&p);
  std::ostringstream m;
  Source src;
  int named = 0;
  std::vector<std::string> names;
  for (const PROPERTY* r : records) {
    const PROPERTY& p = *r;
    if (!(p.bulkConductivity == sigma || (layer && p.conductor && p.bulkConductivity == 0.0))) continue;
    if (std::find(names.begin(), names.end(), p.name) != names.end()) continue;
    names.push_back(p.name);
    m << (named++ ? " or " : "") << "material \"" << p.name << "\"";
    // Its "Conductivity" line follows "Dielectric" and "Thickness".
    if (p.nameLine > 0) m << " (materials_defined.dat line " << p.nameLine + 3 << ": \"Conductivity\")";
    src.permittivity = p.dielectricConstant * kVacPerm;
  }
  if (named > 0) {
    src.where = m.str();
    if (named > 1) src.permittivity = 0.0;
    return src;
  }
  for (std::size_t k = 0; k < rn.materialDefinitions.size(); ++k)
    if (Fields(rn.materialDefinitions[k]).conductivity() == sigma) {
      m << "the \"Material " << k + 1 << "\" line of durava.call";
      return {m.str(), Fields(rn.materialDefinitions[k]).permittivity()};
    }
  return {"an element", 0.0};
}

}  // namespace

std::string StiffConductivity(const ReadNew& rn, const FieldDomain& fm, const PotentialMaterial& mat) {
  const auto me = static_cast<std::size_t>(fm.rank);
  double most = 0.0, least = std::numeric_limits<double>::max();
  if (me < mat.elementSigma.slots.size() && me < mat.elementPermittivity.slots.size()) {
    for (double s : mat.elementSigma.slots[me]) {
      if (mat.conductiveScaling) s = std::min(s * mat.subStepRatio, kScaledSigmaCap);
      if (std::isfinite(s)) most = std::max(most, s);
    }
    for (double e : mat.elementPermittivity.slots[me])
      if (e > 0.0) least = std::min(least, e);
  }
  fm.part.MaxDoubleToZero(most);
  fm.part.MinDoubleToZero(least);
  const double stiffness = most * mat.dt / least;
  if (!(stiffness > kStiffConductivity) || !std::isfinite(stiffness)) return {};
  const Source src = SourceOf(rn, most);
  std::ostringstream m;
  m.precision(3);
  m << "; the conductivity " << most << " S/m of " << src.where << " makes sigma dt " << stiffness
    << " times the smallest permittivity of the mesh at the step of " << mat.dt << " s";
  if (src.permittivity > 0.0) m << " (its charge relaxes in " << src.permittivity / most << " s)";
  m << ", too stiff a matrix for the iterative solve: more iterations or a looser \"Tolerance\" do not help. A "
       "layer that relaxes within the step is an equipotential on it either way: give it a conductivity of at most "
    << kRelaxedConductivity * least / mat.dt << " S/m (its charge still relaxes within 1/" << kRelaxedConductivity
    << " of the step)";
  return m.str();
}

}  // namespace tarrow
