#include "fem/MaterialUpdate.h"

#include <stdexcept>
#include <string>

#include "core/Globals.h"

namespace tarrow {

const MaterialRecord* BodyMaterial(const MaterialSource& src, int b) {
  if (b < 0 || static_cast<std::size_t>(b) >= src.bodySources.size()) return nullptr;
  const std::vector<int>& row = src.bodySources[static_cast<std::size_t>(b)];
  if (row.size() < 2) return nullptr;
  const int m = row[1] - 1;
  return m >= 0 && static_cast<std::size_t>(m) < src.materials.size() ? &src.materials[static_cast<std::size_t>(m)]
                                                                       : nullptr;
}

namespace {

using Record = MaterialRecord;

// Per body its material record (null where the body names none), so that
// the element loops index instead of searching.
std::vector<const Record*> BodyMaterials(const MaterialSource& src) {
  std::vector<const Record*> out(src.bodySources.size(), nullptr);
  for (std::size_t b = 0; b < src.bodySources.size(); ++b) out[b] = BodyMaterial(src, static_cast<int>(b));
  return out;
}

const Record& MaterialOf(const FieldTables& mesh, const std::vector<const Record*>& bodies, int e) {
  const std::vector<int>& row = mesh.volumeElements.at(static_cast<std::size_t>(e));
  const int b = row.empty() ? -1 : row.back();
  if (b < 0 || static_cast<std::size_t>(b) >= bodies.size() || !bodies[static_cast<std::size_t>(b)])
    throw std::runtime_error("volume element " + std::to_string(e) + ": body " + std::to_string(b + 1) +
                             " has no material record");
  return *bodies[static_cast<std::size_t>(b)];
}

const init_parvector& Layout(const FieldDomain& fm, int index) {
  return fm.part.layouts.at(static_cast<std::size_t>(index));
}

const std::vector<int>& OwnedElements(const FieldDomain& fm) {
  static const std::vector<int> kNone;
  const auto me = static_cast<std::size_t>(fm.rank);
  return me < fm.part.rankElements.size() ? fm.part.rankElements[me] : kNone;
}

// Owned entries of an element vector: the material entry, or the element's
// override. The overrides are few, so they are applied after the sweep.
void FillOwnedElements(const FieldDomain& fm, const std::vector<const Record*>& bodies, MaterialField field,
                       const std::unordered_map<int, double>* overrides, parvector<double>& v) {
  const std::vector<int>& owned = OwnedElements(fm);
  std::vector<double>& own = v.slots.at(static_cast<std::size_t>(fm.rank));
  if (own.size() != owned.size())
    throw std::logic_error("material update: " + std::to_string(owned.size()) + " owned elements, " +
                           std::to_string(own.size()) + " owned entries");
  for (std::size_t j = 0; j < owned.size(); ++j) own[j] = Fields(MaterialOf(fm.mesh, bodies, owned[j]))[field];
  if (!overrides || overrides->empty()) return;
  const IndexMap& pos = Layout(fm, fm.part.auxLayout).ownedPos;
  for (const auto& [e, value] : *overrides) {
    const auto it = pos.find(static_cast<std::uint64_t>(e));
    if (it != pos.end()) own[it->second] = value;
  }
}

enum : unsigned char { kOnPath = 1, kEverOnPath = 2 };

}  // namespace

void FillPermittivity(const FieldDomain& fm, const MaterialSource& src, parvector<double>& eps) {
  eps.resize(Layout(fm, fm.part.auxLayout));
  FillOwnedElements(fm, BodyMaterials(src), MaterialField::kPermittivity, src.permittivityOverride, eps);
  fm.part.SendRecv(eps);
}

void StartConductivity(const FieldDomain& fm, const MaterialSource& src, ConductivityFields& out) {
  const init_parvector& nodes = Layout(fm, fm.part.nodeLayout);
  out.sigma.resize(nodes, 0.0);
  out.elementSigma.resize(Layout(fm, fm.part.auxLayout), 0.0);
  out.sigmaAux.resize(nodes, 0.0);
  out.arcNode.resize(nodes, 0.0);
  FillOwnedElements(fm, BodyMaterials(src), MaterialField::kConductivity, src.sigmaOverride, out.elementSigma);
}

void EndConductivity(const FieldDomain& fm, ConductivityFields& out) {
  fm.part.SendRecv(out.elementSigma);
  fm.part.SendRecv(out.sigma);
  fm.part.SendRecv(out.sigmaAux);
  fm.part.SendRecv(out.arcNode);
}

std::vector<double> MaterialValues(const FieldTables& mesh, const MaterialSource& src, MaterialField field) {
  const std::vector<const Record*> bodies = BodyMaterials(src);
  std::vector<double> out(mesh.volumeElements.size(), 0.0);
  for (std::size_t e = 0; e < out.size(); ++e) out[e] = Fields(MaterialOf(mesh, bodies, static_cast<int>(e)))[field];
  return out;
}

void FillConductivity(const FieldDomain& fm, const MaterialSource& src, const DischargeState& ds,
                      ConductivityFields& out, parvector<double>& raise) {
  StartConductivity(fm, src, out);
  raise.resize(Layout(fm, fm.part.auxLayout), 0.0);
  const std::vector<const Record*> bodies = BodyMaterials(src);

  const FieldTables& m = fm.mesh;
  const RowTermIndex& ix = m.rowTermIndex;
  const auto me = static_cast<std::size_t>(fm.rank);
  std::vector<unsigned char> flag(ix.Rows(), 0);
  for (int t : ds.discharge)
    if (t >= 0 && static_cast<std::size_t>(t) < flag.size()) flag[static_cast<std::size_t>(t)] |= kOnPath;
  for (int t : ds.postArc)
    if (t >= 0 && static_cast<std::size_t>(t) < flag.size()) flag[static_cast<std::size_t>(t)] |= kEverOnPath;

  std::vector<double>& sig = out.sigma.slots[me];
  std::vector<double>& aux = out.sigmaAux.slots[me];
  std::vector<double>& arc = out.arcNode.slots[me];
  // A node's elements come in element order, so the element that first offers
  // a node its largest value, and so every raise, is the same on any partition.
  for (std::size_t i = 0; i < ix.Rows(); ++i) {
    const bool onPath = (flag[i] & kOnPath) != 0;
    const bool everOnPath = (flag[i] & kEverOnPath) != 0;
    for (std::size_t j = 0; j < ix.Elements(i); ++j) {
      const std::size_t pair = ix.Pair(i, j);
      const auto mat = Fields(MaterialOf(m, bodies, m.nodeElements[i][j]));
      double v = mat.conductivity();
      bool marked = false;
      if (!ds.soften && onPath) {
        v = mat.channelConductivity();
        marked = true;
      } else if (everOnPath) {
        v = mat.postArcConductivity();
        marked = true;
      }
      if (marked) aux[i] = 1.0;
      if (v > sig[i]) {
        sig[i] = v;
        if (marked)
          raise.slots[m.rowElementOwners[pair]][m.rowElementSlots[pair]] += v / static_cast<double>(ix.Nodes(pair));
      }
      arc[i] = marked ? 1.0 : 0.0;
      aux[i] = 0.0;
      if (ds.arcReset && !onPath && everOnPath) arc[i] = 0.0;
    }
  }

  fm.part.SendRecvAdd(raise);
  std::vector<double>& own = out.elementSigma.slots[me];
  const std::vector<double>& add = raise.slots[me];
  for (std::size_t j = 0; j < own.size(); ++j) own[j] += add[j];
  EndConductivity(fm, out);
}

}  // namespace tarrow
