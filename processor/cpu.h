// The processor's reset and its step: one unit of work per call (nothing while waiting, the entry
// into one interrupt, or one instruction with its trap). No cycles are counted.
#pragma once

#include "machine/Def.h"

namespace ravo {

void CpuReset();

// Always returns 1: every call counts as one step, whatever it did.
int CpuStep();

} // namespace ravo
