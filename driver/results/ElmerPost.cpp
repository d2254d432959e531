#include "driver/results/ElmerPost.h"

namespace tarrow::results {

namespace {

void TakeNodes(const std::vector<int>& row, std::size_t count, Rows& into) {
  into.emplace_back(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(count));
}

void ElementLinesOf(LineBuffer& b, std::ostream& out, const Rows& rows, const int* numbers,
                    const char* prefix, const char* code, bool twoLines) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    b.Text(prefix);
    b.Int(numbers[i]);
    b.Text("   ");
    b.Text(code);
    b.Text("    ");
    const auto& row = rows[i];
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (twoLines && k == 4) b.Text("\n     ");
      b.Int(row[k], 10);
    }
    b.Char('\n');
    if (b.size() > (1u << 16)) b.WriteTo(out);
  }
}

}  // namespace

int HeaderFill(const Rows& volumeElements, const Rows& boundaryElements, ElementLists& l) {
  int count = 0;
  // List 12 holds the boundary numbers grouped as lists 1 to 3 (triangles,
  // quadrilaterals, six-node triangles), each group in table order, so that
  // every "bound" line can carry its own element's number whatever the mix of
  // kinds in the table.
  std::vector<int> triNumbers, quadNumbers, tri6Numbers;
  for (const auto& row : boundaryElements) {
    Rows* into = nullptr;
    std::vector<int>* numbers = nullptr;
    switch (row.size()) {
      case 5: into = &l.quadrilaterals; numbers = &quadNumbers; break;
      case 4: into = &l.triangles; numbers = &triNumbers; break;
      case 7: into = &l.triangles6; numbers = &tri6Numbers; break;
      default: continue;
    }
    TakeNodes(row, row.size() - 1, *into);
    numbers->push_back(row.back() + 1);
    ++count;
  }
  for (auto* numbers : {&triNumbers, &quadNumbers, &tri6Numbers})
    l.boundaryNumbers.insert(l.boundaryNumbers.end(), numbers->begin(), numbers->end());
  for (const auto& row : volumeElements) {
    Rows* into = nullptr;
    std::vector<int>* bodies = nullptr;
    switch (row.size()) {
      case 5: into = &l.tetrahedra; bodies = &l.tetBodies; break;
      case 11: into = &l.tetrahedra10; bodies = &l.tet10Bodies; break;
      case 9: into = &l.hexahedra; bodies = &l.hexBodies; break;
      case 7: into = &l.wedges; bodies = &l.wedgeBodies; break;
      default: continue;
    }
    TakeNodes(row, row.size() - 1, *into);
    bodies->push_back(row.back() + 1);
    ++count;
  }
  return count;
}

void HeaderWrite(std::ostream& out, const ElementLists& l) {
  LineBuffer b;
  ElementLinesOf(b, out, l.hexahedra, l.hexBodies.data(), "w", "808", true);
  ElementLinesOf(b, out, l.wedges, l.wedgeBodies.data(), "w", "706", false);
  ElementLinesOf(b, out, l.tetrahedra10, l.tet10Bodies.data(), "w", "510", false);
  ElementLinesOf(b, out, l.tetrahedra, l.tetBodies.data(), "w", "504", false);
  const int* numbers = l.boundaryNumbers.data();
  const std::size_t tris = l.triangles.size(), quads = l.quadrilaterals.size();
  ElementLinesOf(b, out, l.quadrilaterals, numbers + tris, "bound", "404", false);
  ElementLinesOf(b, out, l.triangles, numbers, "bound", "303", false);
  ElementLinesOf(b, out, l.triangles6, numbers + tris + quads, "bound", "306", false);
  b.WriteTo(out);
}

void WriteMeshSection(std::ostream& out, const std::vector<std::array<double, 3>>& coords,
                      const Rows& volumeElements, const Rows& boundaryElements,
                      const std::vector<Declaration>& declarations, int componentCount, int frames) {
  ElementLists lists;
  const int elements = HeaderFill(volumeElements, boundaryElements, lists);
  LineBuffer b;
  b.Text("   ");
  b.Int(static_cast<long long>(coords.size()));
  b.Text("   ");
  b.Int(elements);
  b.Text("   ");
  b.Int(componentCount);
  b.Text("   ");
  b.Int(frames);
  b.Char(' ');
  for (const auto& d : declarations) {
    b.Left(d.text, d.width);
    if (d.text.size() >= static_cast<std::size_t>(d.width)) b.Char(' ');
  }
  b.Text("\n#File started at: \n");
  for (const auto& p : coords) {
    b.Text("  ");
    b.Sci(p[0]);
    b.Sci(p[1]);
    b.Sci(p[2]);
    b.Char('\n');
    if (b.size() > (1u << 16)) b.WriteTo(out);
  }
  b.Text("#group all\n");
  b.WriteTo(out);
  HeaderWrite(out, lists);
  out << "#endgroup all\n";
}

void FrameLine(LineBuffer& b, int frame, double time) {
  b.Text("#time      ");
  b.Int(frame);
  b.Text("     ");
  b.Int(frame);
  b.Text("  ");
  b.Sci(time, 9, 0);
  b.Char('\n');
}

void BlockHead(LineBuffer& b, double time, int digits) {
  b.Text("\n******************************\n***** Simulation Update ******\n******************************\n");
  b.Text("\nCurrent time: ");
  b.Sci(time, digits, 0);
  b.Text("\n\nQuantities on the Nodes:\n");
}

}  // namespace tarrow::results
