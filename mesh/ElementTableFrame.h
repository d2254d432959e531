// The frame every volume element-table class shares (EightNode, SixNode,
// FourNode, TenNode): the node and connectivity tables it reads, not owned,
// and the build of all or of the listed rows of its per-element tables. The
// two table pointers keep the names each class has always had; the class
// supplies Resize(count) and BuildElement(e).
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "mesh/ShapeTerms.h"

// The pointers as EightNode and FourNode name them.
struct NodeTableRefs {
  const NodeTable* nodeTable;
  const ConnectivityTable* elementTable;

 protected:
  NodeTableRefs(const NodeTable& nodes, const ConnectivityTable& rows) : nodeTable(&nodes), elementTable(&rows) {}
  void Bind(const NodeTable& nodes, const ConnectivityTable& rows) {
    nodeTable = &nodes;
    elementTable = &rows;
  }
  const NodeTable& Nodes() const { return *nodeTable; }
  const ConnectivityTable& Rows() const { return *elementTable; }
};

// The pointers as SixNode and TenNode name them.
struct NodeCoordRefs {
  const NodeTable* nodeCoords;
  const ConnectivityTable* elements;

 protected:
  NodeCoordRefs(const NodeTable& nodes, const ConnectivityTable& rows) : nodeCoords(&nodes), elements(&rows) {}
  void Bind(const NodeTable& nodes, const ConnectivityTable& rows) {
    nodeCoords = &nodes;
    elements = &rows;
  }
  const NodeTable& Nodes() const { return *nodeCoords; }
  const ConnectivityTable& Rows() const { return *elements; }
};

template <class Table, class Refs>
class ElementTableFrame : public Refs {
 public:
  // Every row of the tables, from the connectivity.
  void Build() {
    Table& t = static_cast<Table&>(*this);
    const std::size_t count = this->Rows().size();
    t.Resize(count);
    for (std::size_t e = 0; e < count; ++e) t.BuildElement(e);
  }
  // Re-points at the given tables and recomputes only the listed elements;
  // the other rows keep what they hold.
  void Update(const NodeTable& nodes, const ConnectivityTable& rows, const std::vector<int>& list) {
    Table& t = static_cast<Table&>(*this);
    this->Bind(nodes, rows);
    t.Resize(rows.size());
    for (int e : list) t.BuildElement(static_cast<std::size_t>(e));
  }

 protected:
  ElementTableFrame(const NodeTable& nodes, const ConnectivityTable& rows) : Refs(nodes, rows) {}
  // Node `position` of element e.
  const std::array<double, 3>& Node(int e, int position) const {
    return this->Nodes()[static_cast<std::size_t>(this->Rows()[static_cast<std::size_t>(e)][static_cast<std::size_t>(position)])];
  }
};
