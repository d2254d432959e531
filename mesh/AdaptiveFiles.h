// Text of the mesh files that the remeshing operations write, and their
// writing: all files of one operation reach the disk together or not at all.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

class ReadNew;

namespace tarrow::mesh {

// durava.elmt lines of hexahedra, wedges and tetrahedra: two blanks, number,
// 1-based body, type code, 1-based nodes. Rows of other lengths get no line
// but keep their number. `renumber` (optional) maps each node first.
void AppendElementLines(std::string& out, const std::vector<std::vector<int>>& elements,
                        const std::vector<int>* renumber = nullptr);
// One durava.pts line: number in 10 columns, " -1    ", then x, y, z with 17
// significant digits, so that a run reading the file gets the nodes bitwise.
void AppendNodeLine(std::string& out, std::size_t number, const std::array<double, 3>& x);

// A file name and its whole text.
using FileText = std::pair<std::string, std::string>;

// Writes every file to "<name>.partial" in its own directory, checking each
// write and close, then renames them over the old files. On failure removes
// the partial files, keeps every old file and returns false with `error`
// naming the file and the reason.
bool WriteFilesTogether(const std::vector<FileText>& files, std::string& error);

// durava.pts and durava.elmt may be overwritten only while the mesh as read
// survives elsewhere: read from the saved copy, or this run's copy complete.
// False with `error` saying which is missing.
bool OriginalMeshKept(const ReadNew& rn, std::string& error);

}  // namespace tarrow::mesh
