// Hooks by which an exception of abort severity reaches the run kernel.
#pragma once

namespace g4standin {
void AbortCurrentRun();
void AbortCurrentEvent();
}  // namespace g4standin
