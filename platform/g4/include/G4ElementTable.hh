#pragma once

#include "G4Element.hh"
