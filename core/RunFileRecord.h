// Members of the root object that the driver fills from "globalSim.dat" and
// that no case-input member already holds.
#pragma once

struct RunFileRecord {};
