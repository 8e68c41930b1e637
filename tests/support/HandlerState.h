// What an instruction handler can change, captured whole so that two runs of a handler (or a run
// and the state before it) can be compared. Everything it may touch stays inside a small RAM
// window: the tests point every register into it, and every index word and pointer back into it.
#pragma once

#include <algorithm>
#include <array>
#include <iterator>

#include "machine/Def.h"

namespace ravo::test {

inline constexpr Word HandlerWindow = 0x0400;

struct HandlerState {
    std::array<Word, 8> regs;
    Word psw, cpc, cps, busAddr;
    bool waitFlag, traceInhibit, irq40, irqC0, irqC4, irqC8;
    std::array<Word, 4> sysCon;
    std::array<Byte, HandlerWindow> ram;
    bool operator==(const HandlerState&) const = default;
};

inline HandlerState CaptureHandlerState() {
    HandlerState s{};
    std::copy(std::begin(Regs), std::end(Regs), s.regs.begin());
    s.psw = PSW;
    s.cpc = Cpc;
    s.cps = Cps;
    s.busAddr = BusAddr;
    s.waitFlag = WaitFlag;
    s.traceInhibit = TraceInhibit;
    s.irq40 = Irq40;
    s.irqC0 = IrqC0;
    s.irqC4 = IrqC4;
    s.irqC8 = IrqC8;
    std::copy(std::begin(SysConRegs), std::end(SysConRegs), s.sysCon.begin());
    std::copy(Ram, Ram + HandlerWindow, s.ram.begin());
    return s;
}

} // namespace ravo::test
