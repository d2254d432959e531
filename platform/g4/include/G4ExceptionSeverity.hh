// How grave a toolkit exception is.
#pragma once

enum G4ExceptionSeverity {
  FatalException,
  FatalErrorInArgument,
  RunMustBeAborted,
  EventMustBeAborted,
  JustWarning
};
