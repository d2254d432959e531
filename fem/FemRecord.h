// Members and methods of the root object that the field solver owns. Empty until
// the field solver keeps data in the root object.
#pragma once

struct FemRecord {};
