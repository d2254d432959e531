// The circuit engine's published shared-library interface. The engine is
// never linked: its entry points are looked up by name in the library opened
// at run time, and these are their types.
#pragma once

#include <ngspice/sharedspice.h>

namespace tarrow::engine {

using InitFn = decltype(&::ngSpice_Init);
using InitSyncFn = decltype(&::ngSpice_Init_Sync);
using CommandFn = decltype(&::ngSpice_Command);
using VecInfoFn = decltype(&::ngGet_Vec_Info);
using CircFn = decltype(&::ngSpice_Circ);
using CurPlotFn = decltype(&::ngSpice_CurPlot);
using AllPlotsFn = decltype(&::ngSpice_AllPlots);
using AllVecsFn = decltype(&::ngSpice_AllVecs);
using RunningFn = decltype(&::ngSpice_running);
using SetBkptFn = decltype(&::ngSpice_SetBkpt);

// Calls f(position, name) for every named vector of a value record.
template <class F>
void ForEachVector(const vecvaluesall* values, F f) {
  if (!values || !values->vecsa) return;
  for (int j = 0; j < values->veccount; ++j)
    if (const vecvalues* v = values->vecsa[j]; v && v->name) f(j, v->name);
}

}  // namespace tarrow::engine
