/*
 * Both draw sources are built every time; whether a keyed seed is set decides which one serves.
 */
#include "plasma/PICDrawsBinding.h"

#include "plasma/PIC.h"
#include "root/ReadNew.h"

namespace tarrow {

PicDraws::PicDraws(ReadNew& rn) : engine(rn.randomEngine), keyed(rn.pic.keyedSeed.value_or(0)) {
  source = rn.pic.keyedSeed ? static_cast<DrawSource*>(&keyed) : &engine;
}

}  // namespace tarrow
