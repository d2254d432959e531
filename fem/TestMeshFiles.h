// The test meshes of the verification sweeps: regular triangulations of the
// square [0, pi] x [0, pi], each in three text files "durava<k>.pts",
// "durava<k>.elmt" and "durava<k>.bnd" (k = 1, 2, 3), their generator and
// their reader.
#pragma once

#include <iosfwd>
#include <string>

struct MeshRecord;

namespace tarrow::sweeps {

// "durava<mesh><extension>", the extension with its point.
std::string TestMeshFile(int mesh, const char* extension);

// The three files of one mesh with N divisions per side (N even, at least 2):
// (N+1)^2 nodes numbered row by row, x fastest; per cell two triangles split
// along the diagonal from its lower-right to its upper-left corner, body 1 in
// the half y <= pi/2 and body 2 above; 4N boundary segments, numbered 1 to 4
// for the edges x = 0, x = pi, y = 0 and y = pi.
struct TestMeshText {
  std::string nodes, elements, boundary;
};
TestMeshText GenerateTestMesh(int divisions);

// Writes the three files of mesh `mesh` into `dir` ("" for the working
// directory), all of them or none (an old file stays as it was). False with
// `error` naming the file and the reason.
bool WriteTestMesh(const std::string& dir, int divisions, int mesh, std::string& error);

// Reads test mesh `mesh` from `dir` into the mesh tables, replacing them
// (nodes in line order, 0-based node, body and boundary numbers; each
// triangle also its own partition cell), except maxBoundaryIndex, which is
// only raised. Blank lines hold nothing; element and boundary lines whose type
// word lacks "303" or "202" are skipped. Returns "" or the problem, naming
// the file and line: a file that does not open, a short or non-numeric line,
// a number outside its range, a triangle of no area, a mesh without
// triangles. A boundary end outside the nodes is first logged as the
// boundary check has always logged it ("Problem in boundary mesh (code 5b)").
std::string ReadTestMesh(const std::string& dir, int mesh, MeshRecord& tables, std::ostream& log);

}  // namespace tarrow::sweeps
