// Screening functions phi(r) of the interatomic potential of two nuclei,
// V(r) = z1 z2 e^2 / r * phi(r), tabulated on r in mm with phi(0) = 1.
//
// A generator returns a new function (the caller takes it over) sampled at
// `points` radii from 0 to rMax, dense near 0, and writes the pair's
// screening length (mm) to *au.
#pragma once

#include "transport/C2Function.h"

using G4ScreeningGenerator = c2_function<double>* (*)(int z1, int z2, unsigned long points, double rMax,
                                                      double* au);

// The universal screening of Ziegler, Biersack and Littmark.
c2_function<double>* ZBLScreening(int z1, int z2, unsigned long points, double rMax, double* au);
// Moliere's screening of the Thomas-Fermi atom.
c2_function<double>* MoliereScreening(int z1, int z2, unsigned long points, double rMax, double* au);
// Lenz and Jensen's screening.
c2_function<double>* LJScreening(int z1, int z2, unsigned long points, double rMax, double* au);
// Lenz-Jensen up to 0.25 au joined smoothly to the universal screening from
// 1.5 au on, au being the mean of the two screening lengths.
c2_function<double>* LJZBLScreening(int z1, int z2, unsigned long points, double rMax, double* au);
