// What a driver arms in the core for one run (its message and clock seams, whether files are
// written, the step a run tick takes, the step observer, the history, names shown, the kept past,
// a step budget, held cartridge writes), put back as it was when the scope ends, whichever way
// the run ends. A driver sets what it wants after making the scope and never restores by hand.
#pragma once

#include <cstdint>

#include "machine/Host.h"
#include "processor/cpu.h"

namespace ravo {

class RunScope {
  public:
    RunScope();
    ~RunScope();
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

  private:
    HostSeams host_;
    bool saveFiles_;
    bool holdImageWrites_;
    int (*tickStep_)();
    StepObserverProc stepObserver_;
    bool historyOn_;
    bool namesShown_;
    bool keepPast_;
    std::int64_t stepBudget_;
};

} // namespace ravo
