// The fluid matrices: lumped mass plus dt times the transport terms, the
// fixed rows and the symmetric diagonal scaling, from the per-node element
// tables; the terms are chosen at compile time.
#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "core/Globals.h"
#include "fem/BlockAssembly.h"
#include "linalg/ParVectorShape.h"
#include "mesh/PairTraces.h"
#include "plasma/FluidNew.h"

namespace tarrow {

namespace {

const char* const kEquationNames[3] = {"temperature", "density", "velocity"};

// What the velocity rows read: the old velocity at the element nodes and the
// element viscosities through the owner and slot tables (owned part or ghost
// copy).
struct VelocityInputs {
  const FieldTables& m;
  const std::uint32_t* entryNode;  // [entry] into velocityCopy (coupling only)
  const double* velocityCopy;
  const std::vector<double>* viscosity[3];
  const FluidSlots& slots;
  double dt;
  std::size_t n;
};

// The three velocity block rows of every owned node. Node i's own columns of
// the first kVc blocks take the lumped mass of every entry: they are summed in
// registers, with the terms of the entry that is node i itself added in the
// same place of the sequence, so each sum is formed in the order of a pass
// that adds every term in memory, bit for bit (a chain of stores and reloads
// of the same three values was the loop's bound).
template <bool kCompressible, bool kCoupling, std::size_t kVc>
void VelocityRows(CSRFormat& A, const VelocityInputs& in) {
  const FieldTables& m = in.m;
  const RowTermIndex& ix = m.rowTermIndex;
  const FluidSlots& sl = in.slots;
  const double dt = in.dt;
  const std::size_t n = in.n;
  const std::uint32_t* entryNode = in.entryNode;
  const std::uint64_t* elementOwners = m.rowElementOwners.data();
  const std::uint64_t* elementSlots = m.rowElementSlots.data();
  const std::uint64_t* pairStart = ix.pairStart.data();
  const double* mass = m.rowMassTerms.data();
  const double* grad[3] = {m.rowBasisGradTerms[0].data(), m.rowBasisGradTerms[1].data(),
                           m.rowBasisGradTerms[2].data()};
  const GradGradRows gradGrad = m.rowGradGradTerms.Rows();
  for (std::size_t i = 0; i < ix.Rows(); ++i) {
    double* row[3] = {A.rowValues[i].data(), A.rowValues[n + i].data(), A.rowValues[2 * n + i].data()};
    // Cleared here, not in StartSolve: the rows are then still in cache when
    // their terms are added, one pass over the values fewer.
    for (std::size_t b = 0; b < 3; ++b) std::fill_n(row[b], A.rowValues[b * n + i].size(), 0.0);
    const std::uint32_t own = sl.Own(i, 0);  // slot of node i's first column; block b's at + b
    double diagonal[kVc > 0 ? kVc : 1];
    for (std::size_t r = 0; r < kVc; ++r) diagonal[r] = row[r][own + r];
    // The coupling lands on node i's own columns: summed here, stored once.
    double coupling[3][3] = {};
    for (std::size_t pair = ix.rowStart[i]; pair < ix.rowStart[i + 1]; ++pair) {
      const auto eo = elementOwners[pair], es = elementSlots[pair];
      const double mu[3] = {in.viscosity[0][eo][es], in.viscosity[1][eo][es], in.viscosity[2][eo][es]};
      const PairGradGrad G = gradGrad.Pair(pair);
      const std::size_t first = pairStart[pair];
      // Inlined by force: the compiler declines a body this large at the
      // walk's five call sites, and the call costs the sums their registers.
      ForEachTrace(G, pairStart[pair + 1] - first, [&](std::size_t q, double trace) __attribute__((always_inline)) {
        const std::size_t e = first + q;
        const std::uint32_t c = sl.At(e, 0);  // block b's column at c + b
        for (std::size_t r = 0; r < kVc; ++r) diagonal[r] += mass[e];
        double term[3];
        for (std::size_t b = 0; b < 3; ++b) {
          if constexpr (kCompressible)
            term[b] = trace * ((dt * mu[b]) * 4.0 / 3.0);
          else
            term[b] = trace * (dt * mu[b]);
        }
        if (c == own) {
          for (std::size_t b = 0; b < kVc; ++b) diagonal[b] += term[b];
          for (std::size_t b = kVc; b < 3; ++b) row[b][own + b] += term[b];
        } else {
          for (std::size_t b = 0; b < 3; ++b) row[b][c + b] += term[b];
        }
        if constexpr (kCoupling) {
          const double* v = in.velocityCopy + entryNode[e];
          for (std::size_t b = 0; b < 3; ++b) {
            const double a = dt * grad[b][e];
            for (std::size_t r = 0; r < kVc; ++r) coupling[r][b] += a * v[r];
          }
        }
        if constexpr (kCompressible) {
          constexpr std::size_t kPairs[6][2] = {{0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}};
          for (const auto& ab : kPairs) row[ab[0]][c + ab[1]] += (dt * mu[ab[0]]) * G.Term(q, ab[0], ab[1]);
        }
      });
    }
    for (std::size_t r = 0; r < kVc; ++r) row[r][own + r] = diagonal[r];
    if constexpr (kCoupling)
      for (std::size_t r = 0; r < kVc; ++r)
        for (std::size_t b = 0; b < 3; ++b) row[r][own + b] += coupling[r][b];
  }
}

}  // namespace

void FluidNew::StartSolve(FluidConfig& rec) {
  CSRFormat& A = rec.matrix;
  const int mc = rec.componentCount;
  if (!A.patternMode || A.layoutIndex != rec.layoutIndex || A.unknownsPerNode != mc) {
    A.layoutIndex = rec.layoutIndex;
    A.unknownsPerNode = mc;
    A.patternMode = false;
    A.Initialize(0, false);
  }
  // The velocity build clears each of its three block rows itself (VelocityRows).
  if (A.patternMode && rec.isVelocity && !rec.isGradient && mc == 3)
    A.ShapeRows();
  else
    A.RST();
  A.rowScale.assign(A.rowValues.size(), 1.0);
  // The scales are kept from solve to solve: the build rewrites every owned
  // and ghost entry before a product or source reads one, and the entries
  // of other ranks' nodes stay as shaped (1 in the matrix, 0 in the
  // vectors). Shaping them afresh cost every rank a pass over N values per
  // block and solve, whatever its share of the mesh.
  const auto columns = static_cast<std::size_t>(A.rowCount) + 1;
  if (A.colScale.size() != columns) A.colScale.assign(columns, 1.0);
  const auto m = static_cast<std::size_t>(mc);
  auto shape = [m](std::vector<std::vector<double>>& v, std::size_t length) {
    if (v.size() != m || std::any_of(v.begin(), v.end(), [&](const auto& b) { return b.size() != length; }))
      v.assign(m, std::vector<double>(length, 0.0));
  };
  shape(rec.diagonalRoots, localNodeCount);
  shape(rec.rowScales, localNodeCount);
  shape(rec.columnScales, nodeCount);
  rec.sources.resize(m);
  for (auto& s : rec.sources) s.clear();
  rec.slots = TakeSlots(rec);
}

FluidSlots FluidNew::TakeSlots(const FluidConfig& rec) {
  const FluidDomain& d = *domain_;
  const auto mc = static_cast<std::size_t>(rec.componentCount);
  const int nodeLayout = mc == 1 ? rec.layoutIndex : d.part.nodeLayout;
  if (nodeSlotsLayout_ != nodeLayout) nodeSlots_ = {}, nodeSlotsLayout_ = nodeLayout;
  TakeBlockSlots(nodeSlots_, nodeLayout, 1, d.field);
  if (mc == 1) return {nodeSlots_.entrySlot.data(), nodeSlots_.diagonalSlot.data(), 1};

  const FieldTables& m = d.field.mesh;
  const auto L = static_cast<std::size_t>(rec.layoutIndex);
  auto build = [&](std::size_t l) { return l < m.patternBuilds.size() ? m.patternBuilds[l] : 0; };
  const BlockSlotsKey key{rec.layoutIndex, rec.componentCount, build(L), build(static_cast<std::size_t>(nodeLayout)),
                          m.rowGradGradTerms.size()};
  if (!(key == blockSlotsKey_)) {
    // Binary searches once per pattern, none in the assemblies.
    const RowTermIndex& ix = m.rowTermIndex;
    const std::vector<int>& owned = d.field.owned;
    const std::size_t n = owned.size();
    const auto N = static_cast<int>(m.meshNodeCoords.size());
    const ColumnSlotRows& rows = d.part.columnSlots.at(L);
    if (ix.Rows() != n || rows.size() < n * mc)
      throw std::logic_error("fluid assembly: " + std::to_string(n) + " owned nodes, " + std::to_string(rows.size()) +
                             " pattern rows on layout " + std::to_string(L) + " for " + std::to_string(mc) +
                             " values per node");
    std::vector<std::uint32_t> entry(m.rowGradGradTerms.size()), diagonal(n);
    bool shared = true;
    for (std::size_t i = 0; i < n; ++i) {
      const ColumnSlotRow row = SameComponentRows(rows, i, n, mc, owned[i], L, "fluid assembly");
      // The one slot of a node's first column; the others follow it.
      auto first = [&](int node) {
        const int s = row.at(node);
        for (std::size_t k = 1; k < mc; ++k)
          if (row.at(node + static_cast<int>(k) * N) != s + static_cast<int>(k))
            throw std::logic_error("fluid assembly: the columns of node " + std::to_string(node) + " in the row of node " +
                                   std::to_string(owned[i]) + " on layout " + std::to_string(L) +
                                   " do not lie side by side");
        return static_cast<std::uint32_t>(s);
      };
      diagonal[i] = first(owned[i]);
      shared = shared && diagonal[i] == mc * nodeSlots_.diagonalSlot[i];
      for (std::size_t j = 0; j < ix.Elements(i); ++j) {
        const std::size_t pair = ix.Pair(i, j);
        const std::vector<int>& nodes = m.volumeElements[static_cast<std::size_t>(m.nodeElements[i][j])];
        for (std::size_t q = 0; q < ix.Nodes(pair); ++q) {
          const std::size_t e = ix.Entry(pair, q);
          entry[e] = first(nodes[q]);
          shared = shared && entry[e] == mc * nodeSlots_.entrySlot[e];
        }
      }
    }
    blockSlots_ = {};
    if (!shared) blockSlots_.entrySlot = std::move(entry), blockSlots_.diagonalSlot = std::move(diagonal);
    blockSlotsShared_ = shared;
    blockSlotsKey_ = key;
  }
  if (blockSlotsShared_)
    return {nodeSlots_.entrySlot.data(), nodeSlots_.diagonalSlot.data(), static_cast<std::uint32_t>(mc)};
  return {blockSlots_.entrySlot.data(), blockSlots_.diagonalSlot.data(), 1};
}

void FluidNew::BuildGeneralMatrix(FluidConfig& rec) {
  FluidTimerAccumulator total("BuildGeneralMatrix_Total");
  const bool comp = case_->compressible;
  if (rec.isGradient) {
    FluidTimerAccumulator t("BuildGeneralMatrix_Identity");
    BuildMatrixImpl<false, true, false, false, false, false>(rec);
  } else if (rec.isThermal) {
    FluidTimerAccumulator t("BuildGeneralMatrix_Therm");
    comp ? BuildMatrixImpl<true, false, false, false, true, false>(rec)
         : BuildMatrixImpl<true, false, false, false, false, false>(rec);
  } else if (rec.isDensity) {
    FluidTimerAccumulator t("BuildGeneralMatrix_Density");
    comp ? BuildMatrixImpl<false, false, false, true, true, false>(rec)
         : BuildMatrixImpl<false, false, false, true, false, false>(rec);
  } else if (rec.isVelocity) {
    FluidTimerAccumulator t("BuildGeneralMatrix_Velocity");
    if (inVelocityLoop)
      comp ? BuildMatrixImpl<false, false, true, false, true, true>(rec)
           : BuildMatrixImpl<false, false, true, false, false, true>(rec);
    else
      comp ? BuildMatrixImpl<false, false, true, false, true, false>(rec)
           : BuildMatrixImpl<false, false, true, false, false, false>(rec);
  }
}

double FluidNew::SlotBytes() const {
  double b = 0.0;
  for (const AssemblySlots* t : {&nodeSlots_, &blockSlots_})
    b += static_cast<double>((t->entrySlot.capacity() + t->diagonalSlot.capacity()) * sizeof(std::uint32_t));
  b += static_cast<double>(entryNode_.capacity() * sizeof(std::uint32_t) + velocityCopy_.capacity() * sizeof(double));
  return b;
}

// One flat index per entry instead of a 64-bit owner and slot, and the three
// components of a node in one line instead of three slots.
const std::uint32_t* FluidNew::TakeVelocityCopy(std::size_t species, std::size_t components) {
  const FieldTables& m = domain_->field.mesh;
  const std::vector<std::vector<double>>& x = solutions[2][species].slots;
  const auto nodeLayout = static_cast<std::size_t>(domain_->part.nodeLayout);
  const std::uint64_t build = nodeLayout < m.patternBuilds.size() ? m.patternBuilds[nodeLayout] : 0;
  bool current = entryNodeBuild_ == build && entryNode_.size() == m.rowNodeOwners.size() &&
                 entryNodeSlots_.size() == x.size();
  for (std::size_t r = 0; current && r < x.size(); ++r) current = entryNodeSlots_[r] == x[r].size();
  std::size_t total = 0;
  if (!current) {
    std::vector<std::size_t> start(x.size() + 1, 0);
    for (std::size_t r = 0; r < x.size(); ++r) start[r + 1] = start[r] + x[r].size();
    total = start.back();
    if (3 * total > std::numeric_limits<std::uint32_t>::max())
      throw std::logic_error("fluid assembly: " + std::to_string(total) + " velocity slots exceed a 32-bit index");
    entryNode_.resize(m.rowNodeOwners.size());
    for (std::size_t e = 0; e < entryNode_.size(); ++e) {
      const auto o = static_cast<std::size_t>(m.rowNodeOwners[e]);
      const auto at = static_cast<std::size_t>(m.rowNodeSlots[e]);
      if (o >= x.size() || at >= x[o].size())
        throw std::logic_error("fluid assembly: entry " + std::to_string(e) + " reads slot " + std::to_string(at) +
                               " of rank " + std::to_string(o) + ", which the velocity does not hold");
      entryNode_[e] = static_cast<std::uint32_t>(3 * (start[o] + at));
    }
    entryNodeSlots_.resize(x.size());
    for (std::size_t r = 0; r < x.size(); ++r) entryNodeSlots_[r] = x[r].size();
    entryNodeBuild_ = build;
  } else {
    for (const std::size_t l : entryNodeSlots_) total += l;
  }
  velocityCopy_.resize(3 * total);
  for (std::size_t c = 0; c < components; ++c) {
    const std::vector<std::vector<double>>& v = solutions[2 + c][species].slots;
    std::size_t at = c;
    for (std::size_t r = 0; r < entryNodeSlots_.size(); ++r) {
      if (r >= v.size() || v[r].size() != entryNodeSlots_[r])
        throw std::logic_error("fluid assembly: the velocity components are held on different layouts");
      for (const double value : v[r]) velocityCopy_[at] = value, at += 3;
    }
  }
  return entryNode_.data();
}

template <bool kThermal, bool kGradient, bool kVelocity, bool kDensity, bool kCompressible, bool kCoupling>
void FluidNew::BuildMatrixImpl(FluidConfig& rec) {
  const FluidDomain& d = *domain_;
  const FieldTables& m = d.field.mesh;
  const RowTermIndex& ix = m.rowTermIndex;
  const auto me = static_cast<std::size_t>(d.field.rank);
  const auto s = static_cast<std::size_t>(rec.species);
  const std::size_t n = localNodeCount;
  const FluidSlots& sl = rec.slots;
  // One value per node: the scale is 1.
  const std::uint32_t* slot = sl.entry;
  const std::uint32_t* diag = sl.diagonal;
  const double dt = timeStep;
  if constexpr (kGradient) {
    for (std::size_t i = 0; i < ix.Rows(); ++i) {
      double* row = rec.matrix.rowValues[i].data();
      const std::size_t end = ix.pairStart[ix.rowStart[i + 1]];
      for (std::size_t e = ix.pairStart[ix.rowStart[i]]; e < end; ++e) row[slot[e]] += m.rowMassTerms[e];
    }
  } else if constexpr (kThermal || kDensity) {
    const std::vector<std::vector<double>>& kappa = viscosity[static_cast<std::size_t>(rec.equationKind)][s].slots;
    const std::vector<double>& vx = solutions[2][s].slots[me];
    const std::vector<double>& vy = solutions[3][s].slots[me];
    const std::vector<double>& vz = solutions[4][s].slots[me];
    const GradGradRows gradGrad = m.rowGradGradTerms.Rows();
    for (std::size_t i = 0; i < ix.Rows(); ++i) {
      double* row = rec.matrix.rowValues[i].data();
      double gamma = 0.0;
      if constexpr (kCompressible) gamma = velocityGradient[s].slots[me][i];
      for (std::size_t j = 0; j < ix.Elements(i); ++j) {
        const std::size_t pair = ix.Pair(i, j);
        const double B = m.rowBasisIntegrals[pair];
        row[diag[i]] += B;
        if constexpr (kCompressible) {
          if constexpr (kThermal)
            row[diag[i]] += ((case_->mass[s] * kAvogadro) * dt) * gamma * B;
          else
            row[diag[i]] += gamma * dt * B;
        }
        const double k = kappa[m.rowElementOwners[pair]][m.rowElementSlots[pair]] * dt;
        const std::size_t first = ix.pairStart[pair];
        ForEachTrace(gradGrad.Pair(pair), ix.pairStart[pair + 1] - first, [&](std::size_t q, double trace) {
          const std::size_t e = first + q;
          row[slot[e]] += k * trace;
          row[slot[e]] += ((vx[i] * m.rowBasisGradTerms[0][e] + vy[i] * m.rowBasisGradTerms[1][e]) +
                           vz[i] * m.rowBasisGradTerms[2][e]) *
                          dt;
        });
      }
    }
  } else if constexpr (kVelocity) {
    const auto components = static_cast<std::size_t>(std::clamp(velocityComponents, 0, 3));
    const std::uint32_t* entryNode = kCoupling ? TakeVelocityCopy(s, components) : nullptr;
    const VelocityInputs in{m, entryNode, velocityCopy_.data(),
                            {viscosity[2][s].slots.data(), viscosity[3][s].slots.data(), viscosity[4][s].slots.data()},
                            sl, dt, n};
    switch (velocityComponents) {
      case 0: VelocityRows<kCompressible, kCoupling, 0>(rec.matrix, in); break;
      case 1: VelocityRows<kCompressible, kCoupling, 1>(rec.matrix, in); break;
      case 2: VelocityRows<kCompressible, kCoupling, 2>(rec.matrix, in); break;
      default: VelocityRows<kCompressible, kCoupling, 3>(rec.matrix, in); break;
    }
  }
  if constexpr (!kGradient) DirichletRows(rec);
  ScaleRows(rec);
}

void FluidNew::DirichletRows(FluidConfig& rec) {
  const std::size_t n = localNodeCount;
  const auto mc = static_cast<std::size_t>(rec.componentCount);
  auto fix = [&](std::size_t b, int local) {
    if (local < 0 || static_cast<std::size_t>(local) >= n)
      throw std::logic_error("fluid assembly: a fixed node has the row " + std::to_string(local) +
                             ", which this rank does not own");
    std::vector<double>& row = rec.matrix.rowValues[b * n + static_cast<std::size_t>(local)];
    std::fill(row.begin(), row.end(), 0.0);
    row[rec.slots.Own(static_cast<std::size_t>(local), b)] = 1.0;
  };
  if (rec.isVelocity) {
    if (!rec.velocityDirichletLocalPtr) return;
    for (std::size_t b = 0; b < mc && b < rec.velocityDirichletLocalPtr->size(); ++b)
      for (int local : (*rec.velocityDirichletLocalPtr)[b]) fix(b, local);
  } else if (rec.dirichletLocal) {
    for (int local : *rec.dirichletLocal) fix(0, local);
  }
}

void FluidNew::ScaleRows(FluidConfig& rec) {
  const FluidDomain& d = *domain_;
  const std::vector<int>& owned = d.field.owned;
  const std::size_t n = localNodeCount;
  const auto mc = static_cast<std::size_t>(rec.componentCount);
  double badNode = std::numeric_limits<double>::infinity();
  double badKind = 0.0;
  double badBlock = 0.0;
  for (std::size_t b = 0; b < mc; ++b)
    for (std::size_t i = 0; i < n; ++i) {
      const double before = badNode;
      if (SplitDiagonal(rec.matrix.rowValues[b * n + i][rec.slots.Own(i, b)], owned[i], badNode,
                        badKind, rec.diagonalRoots[b][i], rec.rowScales[b][i],
                        rec.columnScales[b][static_cast<std::size_t>(owned[i])]))
        rec.matrix.rowScale[b * n + i] = rec.rowScales[b][i];
      else if (badNode != before)
        badBlock = static_cast<double>(b);
    }
  if (const DiagonalFault fault = AgreeOnFault(d.field, badNode, badKind != 0.0)) {
    double block = badNode == fault.node ? badBlock : -1.0;
    d.part.MaxDoubleToZero(block);
    std::ostringstream os;
    os.precision(6);
    os << "fluid component " << rec.species + 1 << ", " << kEquationNames[std::clamp(rec.equationKind, 0, 2)]
       << " equation";
    if (rec.isVelocity) os << " (" << "xyz"[static_cast<std::size_t>(std::max(block, 0.0))] << " block)";
    os << ": the assembled diagonal of node " << fault.node << " is " << (fault.finite ? "zero" : "not finite")
       << " at fluid time " << fluidTime << " s; the lumped mass was cancelled by the compressible or advection "
       << "terms: shorten the fluid step";
    status.Fail(os.str());
    return;
  }
  HaloColumnScales(rec);
  d.part.GetParallelStructure(rec.matrix);
}

// The products read the column scales of owned and ghost columns only, so the
// owners' values reach the ghosts through the layout's halo exchange; a sum of
// the full-length vectors over the group would cost N values per block and
// build whatever the rank's share. Other ranks' nodes keep 0 in columnScales
// and 1 in the matrix: no product or source reads them.
void FluidNew::HaloColumnScales(FluidConfig& rec) {
  const FluidDomain& d = *domain_;
  const std::vector<int>& owned = d.field.owned;
  const std::size_t n = localNodeCount;
  const auto mc = static_cast<std::size_t>(rec.componentCount);
  const auto me = static_cast<std::size_t>(d.field.rank);
  const auto N = static_cast<std::uint64_t>(nodeCount);
  const init_parvector& layout = d.part.layouts.at(static_cast<std::size_t>(rec.layoutIndex));
  parvector<double>& h = rec.haloScales;
  if (!HasShapeOf(h, layout)) h.resize(layout);
  double* S = rec.matrix.colScale.data();  // this matrix's own table from here on
  for (std::size_t b = 0; b < mc; ++b)
    for (std::size_t i = 0; i < n; ++i) {
      const auto g = static_cast<std::size_t>(owned[i]);
      const double c = rec.columnScales[b][g];
      h.slots[me][b * n + i] = c;
      S[b * nodeCount + g] = c;
    }
  d.part.SendRecv(h);
  const FluidConfig::HaloColumns& t = TakeHaloColumns(rec, layout);
  for (std::size_t r = 0; r + 1 < t.start.size(); ++r) {
    const std::vector<double>& ghosts = h.slots[r];
    for (std::size_t k = t.start[r]; k < t.start[r + 1]; ++k) {
      const double c = ghosts[t.pos[k]];
      rec.columnScales[t.block[k]][t.node[k]] = c;
      S[t.block[k] * N + t.node[k]] = c;
    }
  }
}

// The walk of the layout's ghost maps, once per pattern of the record's layout.
const FluidConfig::HaloColumns& FluidNew::TakeHaloColumns(FluidConfig& rec, const init_parvector& layout) const {
  const FieldTables& m = domain_->field.mesh;
  const auto L = static_cast<std::size_t>(rec.layoutIndex);
  const std::uint64_t build = L < m.patternBuilds.size() ? m.patternBuilds[L] : 0;
  FluidConfig::HaloColumns& t = rec.haloColumns;
  const auto me = static_cast<std::size_t>(domain_->field.rank);
  bool current = t.layout == rec.layoutIndex && t.build == build && t.start.size() == layout.slotMaps.size() + 1;
  for (std::size_t r = 0; current && r < layout.slotMaps.size(); ++r)
    current = t.start[r + 1] - t.start[r] == (r == me ? 0 : layout.slotMaps[r].size());
  if (current) return t;
  const auto N = static_cast<std::uint64_t>(nodeCount);
  t = {};
  t.layout = rec.layoutIndex;
  t.build = build;
  t.start.push_back(0);
  for (std::size_t r = 0; r < layout.slotMaps.size(); ++r) {
    if (r != me)
      for (const auto& [g, p] : layout.slotMaps[r]) {
        t.block.push_back(static_cast<std::uint32_t>(g / N));
        t.node.push_back(static_cast<std::uint32_t>(g % N));
        t.pos.push_back(static_cast<std::uint32_t>(p));
      }
    t.start.push_back(t.block.size());
  }
  return t;
}

}  // namespace tarrow
