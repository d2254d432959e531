// Members and methods of the root object that the plasma models owns. Empty until
// the plasma models keeps data in the root object.
#pragma once

struct PlasmaRecord {};
