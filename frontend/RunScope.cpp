/*
 * The constructor copies each core setting into its fields, and the destructor writes every one
 * back, undoing whatever a driver changed however the scope is left.
 */
#include "frontend/RunScope.h"

#include "debugger/History.h"
#include "debugger/Symbols.h"
#include "frontend/Session.h"
#include "machine/Past.h"
#include "machine/Smp.h"

namespace ravo {

RunScope::RunScope()
    : host_(Host), saveFiles_(SaveFiles), holdImageWrites_(HoldImageWrites), tickStep_(TickStep),
      stepObserver_(StepObserver), historyOn_(HistoryOn), namesShown_(NamesShown()),
      keepPast_(KeepPast), stepBudget_(StepBudget) {}

RunScope::~RunScope() {
    Host = host_;
    SaveFiles = saveFiles_;
    HoldImageWrites = holdImageWrites_;
    TickStep = tickStep_;
    StepObserver = stepObserver_;
    HistoryOn = historyOn_;
    // Restored through ShowNames, since it was read through NamesShown().
    ShowNames(namesShown_);
    KeepPast = keepPast_;
    StepBudget = stepBudget_;
}

} // namespace ravo
