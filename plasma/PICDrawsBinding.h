// The particle model's random draws on the root: the root's engine, or with
// a keyed seed draws by item (the same particles on any rank count).
#pragma once

#include "plasma/Directions.h"

class ReadNew;

namespace tarrow {

struct PicDraws {
  explicit PicDraws(ReadNew& rn);
  PicDraws(const PicDraws&) = delete;  // `source` points into this object
  PicDraws& operator=(const PicDraws&) = delete;
  EngineDraws engine;
  KeyedDraws keyed;
  DrawSource* source;
};

}  // namespace tarrow
