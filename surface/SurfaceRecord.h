// Members and methods of the root object that surface charging owns. Empty until
// surface charging keeps data in the root object.
#pragma once

struct SurfaceRecord {};
