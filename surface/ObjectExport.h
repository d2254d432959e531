// The surface model as an object file for an outside charging tool
// ("baseObject.xml"): nodes, triangles written as quadrilaterals, and the
// material table with fixed property labels.
#pragma once

#include <string>
#include <vector>

#include "core/Property.h"

namespace tarrow {

struct ObjectSurface {
  const std::vector<std::vector<double>>* nodes = nullptr;
  const std::vector<std::vector<int>>* elements = nullptr;  // 1-based node numbers
  const std::vector<PROPERTY*>* elementMaterials = nullptr;  // none null
  const std::vector<PROPERTY>* materials = nullptr;
  int conductor = 0;
};

// `text` with & < > " ' as entity references, for an attribute value.
std::string AttributeEscaped(const std::string& text);

// Writes the object file to `path` through a temporary file beside it, so a
// failed write leaves no partial file; "" or the problem.
std::string WriteObjectFile(const std::string& path, const ObjectSurface& surface);

}  // namespace tarrow
