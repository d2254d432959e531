// Element shape classes of the finite-element geometry.
#pragma once

#include "mesh/EightNode.h"
#include "mesh/FourBound.h"
#include "mesh/FourNode.h"
#include "mesh/SixNode.h"
#include "mesh/TenNode.h"
#include "mesh/ThreeBound.h"
