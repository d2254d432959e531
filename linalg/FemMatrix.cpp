#include "linalg/FemMatrix.h"

FemMatrix::FemMatrix() {
  if (PatternOwner() == nullptr) SetPatternOwner(this);
}

FemMatrix::~FemMatrix() {
  if (PatternOwner() == this) SetPatternOwner(nullptr);
}
