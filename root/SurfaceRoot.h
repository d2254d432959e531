// The surface controller bound to a root object: the settings it takes from
// the run file, the case and the process layout, and the values its set-up
// hands back.
#pragma once

class ReadNew;

namespace tarrow {

// The charging set-up (every rank of the world): false, the same on every
// rank, when an input failed its checks (the reason is logged).
bool SurfaceInitialCall(ReadNew& root);

}  // namespace tarrow
