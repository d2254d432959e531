// Electrons that an emitting face gives off in one step: thermionic
// (Richardson-Dushman with Schottky lowering), field emission (Murphy-Good
// with Forbes's barrier function) and the space-charge limit (relativistic
// Child-Langmuir across the face's first mesh gap). Counts are physical
// electrons, before the macro-particles are made; a count of 0 emits nothing.
#pragma once

namespace tarrow {

// The work-function lowering of a field of |E| V/m, eV.
double SchottkyLowering(double fieldMagnitude);

// Thermionic electrons from a face of `area` m^2 in dt s: work function W and
// temperature T in eV, at most `cap` (a cap <= 0 emits nothing).
double ThermionicElectrons(double W, double T, double fieldMagnitude, double area, double dt, double cap);

// Field-emission electrons at work function phi (eV); the field is clamped at
// 10 V/nm and the count at 1000.
double FieldEmissionElectrons(double phi, double fieldMagnitude, double area, double dt);

// 2F1(1/4, 3/4; 7/4; z) for z <= 0, through the series where it converges
// fast and through the Pfaff transformation (the same function) below -1/2,
// so that it stays finite and continuous from 1.022 MV upward.
double ChildLangmuirFactor(double z);

// The relativistic Child-Langmuir current density (A/m^2) at V volts across
// a gap of d metres; 0 for V <= 0 or d <= 0.
double ChildLangmuirCurrent(double V, double d);

// Space-charge-limited electrons: source voltage V0 (V), normal field En
// (V/m) over the gap d (m), capped by the current density Jmax (A/m^2).
double SclElectrons(double V0, double En, double d, double Jmax, double area, double dt);

}  // namespace tarrow
