// The transport control's view of the root object, bound at the transport
// start-up once the case is read.
#pragma once

class ReadNew;

namespace tarrow {
void BindTransport(ReadNew& rn);
}  // namespace tarrow
