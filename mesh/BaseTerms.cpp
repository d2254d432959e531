// Per-owned-node element integrals and the element-kind dispatch.
#include <algorithm>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>

#include "core/Globals.h"
#include "linalg/FemMatrix.h"
#include "mesh/ElementShapes.h"
#include "mesh/LargeTables.h"
#include "mesh/MeshRecord.h"

namespace {

// Turns a mesh element number into its position inside the shape object of its kind. Callers index
// the shape object with the result unchecked, so a missing entry, a missing shape object and a
// position outside 0 to ElementCount() - 1 each throw here.
template <class Shape>
int LocalIndex(const std::unordered_map<int, int>& index, const std::unique_ptr<Shape>& shape, int element,
               const char* indexName, int nodes) {
  const auto it = index.find(element);
  if (it == index.end())
    throw std::logic_error("element " + std::to_string(element) + " has no entry in " + indexName);
  if (!shape)
    throw std::logic_error("no shape object for the " + std::to_string(nodes) + "-node elements (element " +
                           std::to_string(element) + ")");
  if (it->second < 0 || it->second >= shape->ElementCount())
    throw std::logic_error("element " + std::to_string(element) + ": " + indexName + " gives " +
                           std::to_string(it->second) + ", outside its shape object's " +
                           std::to_string(shape->ElementCount()) + " elements");
  return it->second;
}

// Logs and returns without throwing; the dispatch functions that call it then return 0.0. The code
// in the message tells the log reader which kind of term was asked for.
void Unrecognised(const char* code) { *kGCout << "volume element " << "not recognized (code " << code << ")" << std::endl; }

}  // namespace

// Picks the kind from the length of the element's row alone. A row holds one more entry than the
// element has nodes, hence the + 1 in each test: with hexNodes at 8, a row of nine entries is a
// Hex. A length that matches no kind is not an error here, but a known length without a valid
// index entry throws from LocalIndex.
MeshRecord::ShapeRef MeshRecord::ShapeOf(int element) const {
  if (element < 0 || static_cast<std::size_t>(element) >= volumeElements.size())
    throw std::out_of_range("element " + std::to_string(element) + " is outside the " +
                            std::to_string(volumeElements.size()) + " volume elements");
  const std::size_t L = volumeElements[static_cast<std::size_t>(element)].size();
  if (L == static_cast<std::size_t>(hexNodes) + 1)
    return {ShapeKind::Hex, LocalIndex(eightNodeIndex, eightNodeShape, element, "eightNodeIndex", hexNodes)};
  if (L == static_cast<std::size_t>(wedgeNodes) + 1)
    return {ShapeKind::Wedge, LocalIndex(sixNodeIndex, sixNodeShape, element, "sixNodeIndex", wedgeNodes)};
  if (L == static_cast<std::size_t>(tetNodes) + 1)
    return {ShapeKind::Tet, LocalIndex(fourNodeIndex, fourNodeShape, element, "fourNodeIndex", tetNodes)};
  if (L == static_cast<std::size_t>(tet10Nodes) + 1)
    return {ShapeKind::Tet10, LocalIndex(tenNodeIndex, tenNodeShape, element, "tenNodeIndex", tet10Nodes)};
  // The local position -1 is no valid index, so callers must test the kind before they use it.
  return {ShapeKind::None, -1};
}

// Takes the element first, while the three dispatchers below take it last; as all arguments are
// int, a swapped call still compiles. Each call resolves the element again through a hash lookup,
// which is why FillBaseTermTables goes to the shape objects directly for known kinds.
double MeshRecord::BasisVol(int element, int a) const {
  const ShapeRef s = ShapeOf(element);
  switch (s.kind) {
    case ShapeKind::Hex: return eightNodeShape->BasisEight(s.local, a);
    case ShapeKind::Wedge: return sixNodeShape->BasisSix(s.local, a);
    case ShapeKind::Tet: return fourNodeShape->BasisFour(s.local, a);
    case ShapeKind::Tet10: return tenNodeShape->BasisTen(s.local, a);
    case ShapeKind::None: break;
  }
  *kGCout << "problem in element (code 51e)" << std::endl;
  return 0.0;
}

// Calls the two-node Basis overloads, which take no direction; UnrecognisedTerms files the result
// as the mass term of nodes a and b.
double MeshRecord::DbasisVolI(int a, int b, int element) const {
  const ShapeRef s = ShapeOf(element);
  switch (s.kind) {
    case ShapeKind::Hex: return eightNodeShape->BasisEight(s.local, a, b);
    case ShapeKind::Wedge: return sixNodeShape->BasisSix(s.local, a, b);
    case ShapeKind::Tet: return fourNodeShape->BasisFour(s.local, a, b);
    case ShapeKind::Tet10: return tenNodeShape->BasisTen(s.local, a, b);
    case ShapeKind::None: break;
  }
  Unrecognised("18l");
  return 0.0;
}

// The single direction d, 0 to 2 where UnrecognisedTerms calls it, selects the Dbasis overload
// with one direction; the result is filed as a gradient term.
double MeshRecord::BasisDVol(int a, int b, int d, int element) const {
  const ShapeRef s = ShapeOf(element);
  switch (s.kind) {
    case ShapeKind::Hex: return eightNodeShape->DbasisEight(s.local, a, b, d);
    case ShapeKind::Wedge: return sixNodeShape->DbasisSix(s.local, a, b, d);
    case ShapeKind::Tet: return fourNodeShape->DbasisFour(s.local, a, b, d);
    case ShapeKind::Tet10: return tenNodeShape->DbasisTen(s.local, a, b, d);
    case ShapeKind::None: break;
  }
  Unrecognised("18j");
  return 0.0;
}

// Two directions select the other Dbasis overload. UnrecognisedTerms stores the result at 3 * d1 +
// d2 of a nine-entry block.
double MeshRecord::DbasisVoldx(int a, int b, int d1, int d2, int element) const {
  const ShapeRef s = ShapeOf(element);
  switch (s.kind) {
    case ShapeKind::Hex: return eightNodeShape->DbasisEight(s.local, a, b, d1, d2);
    case ShapeKind::Wedge: return sixNodeShape->DbasisSix(s.local, a, b, d1, d2);
    case ShapeKind::Tet: return fourNodeShape->DbasisFour(s.local, a, b, d1, d2);
    case ShapeKind::Tet10: return tenNodeShape->DbasisTen(s.local, a, b, d1, d2);
    case ShapeKind::None: break;
  }
  Unrecognised("18j");
  return 0.0;
}

namespace {

// Cannot collide with a real owner: Place only returns owners that came from a non-negative int.
constexpr std::uint64_t kUnset = std::numeric_limits<std::uint64_t>::max();

// Owner and slot of one item, looked up once per call.
struct Placement {
  std::uint64_t owner = kUnset;
  std::uint64_t slot = 0;
};

// The two overloads let Place work on a hash map or a flat table. Both throw for a missing item;
// neither checks that the rank exists, which is left to Place.
int OwnerEntry(const std::unordered_map<int, int>& owners, int item, const char* ownerMap) {
  const auto o = owners.find(item);
  if (o == owners.end()) throw std::logic_error(std::string(ownerMap) + " has no entry for " + std::to_string(item));
  return o->second;
}

// -1 is the flat table's empty entry.
int OwnerEntry(const std::vector<int>& owners, int item, const char* ownerMap) {
  const int o = TableOwner(owners, item);
  if (o == -1) throw std::logic_error(std::string(ownerMap) + " has no entry for " + std::to_string(item));
  return o;
}

// Resolves an item in two steps, first to its rank and then to its slot in that rank's map. If
// item 12 belongs to rank 1 and slotMaps[1] holds 12 -> 3, the result is {1, 3}.
template <class Owners>
Placement Place(const Owners& owners, const init_parvector& layout, int item, const char* ownerMap,
                const char* layoutName) {
  const int o = OwnerEntry(owners, item, ownerMap);
  const auto r = static_cast<std::size_t>(o);
  // The sign is tested first because a negative rank has already wrapped to a huge index in r.
  if (o < 0 || r >= layout.slotMaps.size())
    throw std::logic_error(std::string(ownerMap) + " gives " + std::to_string(item) + " the rank " +
                           std::to_string(o) + ", which the " + layoutName + " does not have");
  const auto s = layout.slotMaps[r].find(static_cast<std::uint64_t>(item));
  if (s == layout.slotMaps[r].end())
    throw std::logic_error(std::string(layoutName) + " has no slot for " + std::to_string(item) + " of rank " +
                           std::to_string(o));
  return {static_cast<std::uint64_t>(o), s->second};
}

// One element's placement, kind, node count and where its node placements
// start in the per-call node table; owner kUnmet until the element is met.
constexpr std::uint32_t kUnmet = std::numeric_limits<std::uint32_t>::max();
// The table of these is indexed by element number. The other fields mean something only once owner
// has left kUnmet, which pass 1 does when it first meets the element.
struct ElementInfo {
  std::uint64_t slot = 0;
  std::uint64_t firstNode = 0;
  std::uint32_t owner = kUnmet;  // a rank of the group
  std::uint32_t nodes = 0;
  MeshRecord::ShapeRef shape{MeshRecord::ShapeKind::None, -1};
};

// Called only when a placement is really needed, so a rank without any elements or nodes to
// resolve can run with layouts that were not built.
const init_parvector& Layout(const FemMatrix& partition, int index, const char* name) {
  if (index < 0 || static_cast<std::size_t>(index) >= partition.layouts.size())
    throw std::logic_error(std::string("FillBaseTerms: the ") + name + " " + std::to_string(index) + " is not built");
  return partition.layouts[static_cast<std::size_t>(index)];
}

// The terms of an element of no known kind, through the dispatch: zeros and
// its log lines, in the order the terms are filed.
void UnrecognisedTerms(const MeshRecord& m, int e, int p, std::size_t n, const ElementRowTerms& out) {
  *out.basis = m.BasisVol(e, p);
  for (std::size_t k = 0; k < n; ++k) {
    const int kk = static_cast<int>(k);
    // Splits ab into row and column of the 3 by 3 block: ab = 5 gives directions 1 and 2.
    for (int ab = 0; ab < 9; ++ab) out.gradGrad[k][ab] = m.DbasisVoldx(p, kk, ab / 3, ab % 3, e);
    out.mass[k] = m.DbasisVolI(p, kk, e);
    for (int d = 0; d < 3; ++d) out.grad[d][k] = m.BasisDVol(p, kk, d, e);
  }
}

// Sizes a table to n entries. A table of a set-up on a mesh of the same shape
// (a mesh motion) keeps its memory, so that the set-up neither zeroes nor
// faults it in again; otherwise it is allocated afresh, so that it never holds
// much more than its entries.
template <class T>
void Size(std::vector<T>& table, std::size_t n) {
  // Spare capacity of up to an eighth is tolerated. For n = 800, a capacity of 900 is kept, while
  // 901 or 799 leads to a new allocation. Entries already in a kept table retain their old values,
  // so the caller must write every one.
  if (table.capacity() >= n && table.capacity() - n <= n / 8) {
    table.resize(n);
    return;
  }
  std::vector<T> fresh;
  large_tables::Resize(fresh, n, large_tables::adviseRowTables);
  table = std::move(fresh);
}

}  // namespace

// Three passes, so that the entry loop reads only flat tables in the order it
// writes them: the pairs give the sizes and resolve each distinct element
// once; the distinct elements resolve their nodes once into one contiguous run
// each; the pairs then copy those runs and take their terms from the shape
// objects. The element rows and the hash maps are read once per element, not
// once per pair and node, and every check is done before a table changes.
void FillBaseTermTables(const FemMatrix& partition, int ownRank, MeshRecord& m) {
  static const std::vector<int> kNone;
  // A rank outside rankNodes owns nothing and gets empty tables rather than an error. kNone is
  // static so that the reference bound here stays valid.
  const std::vector<int>& owned = ownRank >= 0 && static_cast<std::size_t>(ownRank) < partition.rankNodes.size()
                                      ? partition.rankNodes[static_cast<std::size_t>(ownRank)]
                                      : kNone;
  const std::size_t rows = owned.size();
  // Surplus rows are accepted and ignored; only the first rows entries, which run parallel to
  // owned, are read.
  if (m.nodeElements.size() < rows || m.ownedNodeElementPositions.size() < rows)
    throw std::logic_error("FillBaseTerms: " + std::to_string(rows) + " owned nodes but " +
                           std::to_string(m.nodeElements.size()) + " element rows and " +
                           std::to_string(m.ownedNodeElementPositions.size()) + " position rows");

  std::size_t pairs = 0;
  for (std::size_t i = 0; i < rows; ++i) {
    if (m.ownedNodeElementPositions[i].size() != m.nodeElements[i].size())
      throw std::logic_error("FillBaseTerms: owned node " + std::to_string(owned[i]) + " has " +
                             std::to_string(m.nodeElements[i].size()) + " elements but " +
                             std::to_string(m.ownedNodeElementPositions[i].size()) + " positions");
    pairs += m.nodeElements[i].size();
  }

  // Pass 1: the entry count, and each distinct element's placement and kind.
  const init_parvector* elementLayout = nullptr;
  std::vector<ElementInfo> elements(pairs > 0 ? m.volumeElements.size() : 0);
  std::vector<int> met;  // distinct elements in the order first met
  met.reserve(std::min(pairs, m.volumeElements.size()));
  // The three sums size different tables. An element shared by two owned nodes counts twice in
  // entries but once in elementNodes, and storedBlocks leaves tetrahedra out. An eight-node
  // hexahedron met twice adds 16, 8 and 16; a tetrahedron met twice adds 8, 4 and 0.
  std::size_t entries = 0, elementNodes = 0, storedBlocks = 0;
  for (std::size_t i = 0; i < rows; ++i) {
    const std::vector<int>& around = m.nodeElements[i];
    for (std::size_t j = 0; j < around.size(); ++j) {
      const int e = around[j];
      // An empty row must be refused here, because the node count below is its size minus one and
      // would wrap around.
      if (e < 0 || static_cast<std::size_t>(e) >= m.volumeElements.size() ||
          m.volumeElements[static_cast<std::size_t>(e)].empty())
        throw std::logic_error("FillBaseTerms: owned node " + std::to_string(owned[i]) + " lists element " +
                               std::to_string(e) + ", which has no row in volumeElements");
      ElementInfo& info = elements[static_cast<std::size_t>(e)];
      if (info.owner == kUnmet) {
        if (!elementLayout) elementLayout = &Layout(partition, partition.auxLayout, "element layout");
        const Placement place =
            Place(partition.elementOwnerRank, *elementLayout, e, "elementOwnerRank", "element layout");
        info.owner = static_cast<std::uint32_t>(place.owner);
        info.slot = place.slot;
        info.shape = m.ShapeOf(e);
        info.nodes = static_cast<std::uint32_t>(m.volumeElements[static_cast<std::size_t>(e)].size() - 1);
        // A running sum gives each element its own stretch of nodePlaces, in the order of met.
        info.firstNode = elementNodes;
        elementNodes += info.nodes;
        met.push_back(e);
      }
      const std::size_t n = info.nodes;
      const int p = m.ownedNodeElementPositions[i][j];
      // An element without nodes has no position to check; pass 3 handles it separately and writes
      // no entries for it.
      if (n > 0 && (p < 0 || static_cast<std::size_t>(p) >= n))
        throw std::logic_error("FillBaseTerms: owned node " + std::to_string(owned[i]) + " has position " +
                               std::to_string(p) + " in element " + std::to_string(e) + " of " +
                               std::to_string(n) + " nodes");
      // ShapeOf compares against tetNodes, while the scratch array in pass 3 is sized by
      // FourNode::kNodes. This check ties the two together, so RowTerms cannot be handed a
      // tetrahedron of another size.
      if (info.shape.kind == MeshRecord::ShapeKind::Tet && n != FourNode::kNodes)
        throw std::logic_error("FillBaseTerms: tetrahedron " + std::to_string(e) + " has " + std::to_string(n) +
                               " nodes");
      if (info.shape.kind != MeshRecord::ShapeKind::Tet) storedBlocks += n;
      entries += n;
    }
  }

  // Pass 2: the placements of each distinct element's nodes, once per node.
  std::vector<Placement> nodePlaces(elementNodes);
  if (elementNodes > 0) {
    const init_parvector& nodeLayout = Layout(partition, partition.nodeLayout, "node layout");
    // Indexed by mesh node and shared by all elements, so a node on the corner of eight elements
    // goes through the owner and slot lookups once and is copied the other seven times.
    std::vector<Placement> nodes(m.meshNodeCoords.size());
    for (int e : met) {
      const std::vector<int>& row = m.volumeElements[static_cast<std::size_t>(e)];
      Placement* run = &nodePlaces[elements[static_cast<std::size_t>(e)].firstNode];
      // Stops one short of the end, since the last entry of a row is not a node.
      for (std::size_t k = 0; k + 1 < row.size(); ++k) {
        const int g = row[k];
        if (g < 0 || static_cast<std::size_t>(g) >= nodes.size())
          throw std::logic_error("FillBaseTerms: element " + std::to_string(e) + " names node " + std::to_string(g) +
                                 ", outside the " + std::to_string(nodes.size()) + " mesh nodes");
        Placement& place = nodes[static_cast<std::size_t>(g)];
        if (place.owner == kUnset) place = Place(partition.ownerRank, nodeLayout, g, "ownerRank", "node layout");
        run[k] = place;
      }
    }
  }

  // Every entry is written below, so nothing of an earlier mesh survives.
  RowTermIndex& ix = m.rowTermIndex;
  // The extra closing entry lets row i be read as rowStart[i] to rowStart[i + 1] without a special
  // case for the last row; pairStart works the same way for pairs.
  Size(ix.rowStart, rows + 1);
  Size(ix.pairStart, pairs + 1);
  Size(m.rowBasisIntegrals, pairs);
  Size(m.rowElementOwners, pairs);
  Size(m.rowElementSlots, pairs);
  Size(m.rowMassTerms, entries);
  for (auto& t : m.rowBasisGradTerms) Size(t, entries);
  RowGradGradTerms& gg = m.rowGradGradTerms;
  Size(gg.pairCode, pairs);
  Size(gg.stored, storedBlocks);
  gg.entries = entries;
  // Keeps the address of the owning pointer, not of the shape object, so Rows() sees the shape
  // object the record holds at that later time. The count stored next lets it notice a replacement
  // of another size.
  gg.tetrahedra = &m.fourNodeShape;
  gg.tetrahedronCount = m.fourNodeShape ? static_cast<std::size_t>(m.fourNodeShape->ElementCount()) : 0;
  Size(m.rowNodeOwners, entries);
  Size(m.rowNodeSlots, entries);

  // Pass 3: the entries, in table order.
  std::size_t pair = 0, first = 0, block = 0;
  // Each tetrahedron overwrites this scratch space. It exists because RowTerms is given a place
  // for the gradient blocks even when they are not kept.
  std::array<double, 9> formed[FourNode::kNodes];  // a tetrahedron's blocks, which its readers form again
  for (std::size_t i = 0; i < rows; ++i) {
    ix.rowStart[i] = pair;
    const std::vector<int>& around = m.nodeElements[i];
    const std::vector<int>& positions = m.ownedNodeElementPositions[i];
    // pair advances in the loop header, so the continue for an element without nodes still moves
    // on to the next pair.
    for (std::size_t j = 0; j < around.size(); ++j, ++pair) {
      const int e = around[j];
      const ElementInfo& info = elements[static_cast<std::size_t>(e)];
      m.rowElementOwners[pair] = info.owner;
      m.rowElementSlots[pair] = info.slot;
      const std::size_t n = info.nodes, at = first;
      // For a first pair with eight nodes and a second with four, pairStart becomes 0, 8 and, from
      // the closing write, 12.
      ix.pairStart[pair] = at;
      first += n;

      const int p = positions[j];
      const Placement* run = nodePlaces.data() + info.firstNode;
      for (std::size_t k = 0; k < n; ++k) {
        m.rowNodeOwners[at + k] = run[k].owner;
        m.rowNodeSlots[at + k] = run[k].slot;
      }
      const bool tet = info.shape.kind == MeshRecord::ShapeKind::Tet;
      // Encodes where a reader finds the pair's blocks. A tetrahedron packs its local number above
      // two bits of node position, so local 5 at position 2 gives 22. Other kinds carry the
      // kStored mark and the index of their first block in gg.stored.
      gg.pairCode[pair] = tet ? static_cast<std::uint64_t>(info.shape.local) << 2 | static_cast<std::uint64_t>(p)
                              : GradGradRows::kStored | block;
      // There is no entry to point at, so out must not be formed. BasisVol still supplies the one
      // value that exists per pair.
      if (n == 0) {
        m.rowBasisIntegrals[pair] = m.BasisVol(e, p);
        continue;
      }
      const ElementRowTerms out{&m.rowBasisIntegrals[pair], &m.rowMassTerms[at],
                                {&m.rowBasisGradTerms[0][at], &m.rowBasisGradTerms[1][at],
                                 &m.rowBasisGradTerms[2][at]},
                                tet ? formed : &gg.stored[block]};
      // Moves only after the code and the output pointer have used the old value, and only for
      // kinds whose blocks are stored; this must match how storedBlocks was counted.
      if (!tet) block += n;
      // info.shape.local was range checked by ShapeOf in pass 1, so the shape objects are called
      // without another lookup.
      switch (info.shape.kind) {
        case MeshRecord::ShapeKind::Hex: m.eightNodeShape->RowTerms(info.shape.local, p, out); break;
        case MeshRecord::ShapeKind::Wedge: m.sixNodeShape->RowTerms(info.shape.local, p, out); break;
        case MeshRecord::ShapeKind::Tet: m.fourNodeShape->RowTerms(info.shape.local, p, out); break;
        case MeshRecord::ShapeKind::Tet10: m.tenNodeShape->RowTerms(info.shape.local, p, out); break;
        case MeshRecord::ShapeKind::None: UnrecognisedTerms(m, e, p, n, out); break;
      }
    }
  }
  ix.rowStart[rows] = pair;
  ix.pairStart[pairs] = first;
}

// Returns raw pointers into the tables and the shape object, so the view must be fetched again
// after either is refilled or replaced.
GradGradRows RowGradGradTerms::Rows() const {
  const FourNode* shape = tetrahedra ? tetrahedra->get() : nullptr;
  // Equal sizes mean that every entry has a stored block and no tetrahedron is present. The shape
  // object is then not needed and may be null.
  if (stored.size() == entries) return {pairCode.data(), stored.data(), nullptr, nullptr};
  // With tetrahedra present, readers index the shape's arrays by the local numbers packed into
  // pairCode, so an absent shape object or one with another element count is refused.
  if (!shape || static_cast<std::size_t>(shape->ElementCount()) != tetrahedronCount)
    throw std::logic_error("row terms: the tetrahedra's shape object changed after the row tables were filled");
  return {pairCode.data(), stored.data(), shape->scaledGradients.data(), shape->inverseSixDets.data()};
}
