// The program's one root object, RN, and the GPU buffer registry built right
// after it. Only the top layer and tests include this: no library below names
// RN, so that every solver can run on a root object of a test's own.
#pragma once

#include "root/ReadNew.h"

extern ReadNew RN;

class CUDAGPU;
extern CUDAGPU gpu;
