// Hooks by which an exception of abort severity reaches the run kernel, and
// the kernel's default handler of exceptions.
#pragma once

class G4VExceptionHandler;

namespace g4standin {
void AbortCurrentRun();
void AbortCurrentEvent();
// Installs itself; the caller deletes it.
G4VExceptionHandler* NewDefaultExceptionHandler();
}  // namespace g4standin
