// The particle model's random draws on the root: the root's engine, or with
// a keyed seed draws by item (the same particles on any rank count).
#pragma once

#include "plasma/Directions.h"
#include "plasma/PIC.h"
#include "root/ReadNew.h"

namespace tarrow {

struct PicDraws {
  explicit PicDraws(ReadNew& rn) : engine(rn.randomEngine), keyed(rn.pic.keyedSeed.value_or(0)) {
    source = rn.pic.keyedSeed ? static_cast<DrawSource*>(&keyed) : &engine;
  }
  EngineDraws engine;
  KeyedDraws keyed;
  DrawSource* source;
};

}  // namespace tarrow
