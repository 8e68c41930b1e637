// The real-time clock at 0xEA00..0xEA7F (octal 165000..165177): time of day, date, alarm,
// control and flag registers and 50 bytes of general storage in 64 byte registers. Register i
// is the word at 0xEA00 + 2 i and travels on data bits 8-1: the machine reads twice its value.
// SecTimer advances the time once a second; RtcTimer gives the periodic ticks.
#pragma once

#include "machine/Host.h"
#include "machine/Types.h"

namespace ravo {

inline constexpr Word RtcBase = 0xEA00;
inline constexpr Word RtcNoPending = 0xFFFF;
inline constexpr unsigned RtcRegisterCount = 64;

// Register indexes.
inline constexpr unsigned RtcSeconds = 0;
inline constexpr unsigned RtcSecondsAlarm = 1;
inline constexpr unsigned RtcMinutes = 2;
inline constexpr unsigned RtcMinutesAlarm = 3;
inline constexpr unsigned RtcHours = 4;
inline constexpr unsigned RtcHoursAlarm = 5;
inline constexpr unsigned RtcDayOfWeek = 6; // Monday 1 .. Sunday 7
inline constexpr unsigned RtcDay = 7;
inline constexpr unsigned RtcMonth = 8;
inline constexpr unsigned RtcYear = 9; // two digits
inline constexpr unsigned RtcA = 10;   // bits 3-0: periodic rate
inline constexpr unsigned RtcB = 11;   // control
inline constexpr unsigned RtcC = 12;   // flags, cleared after a read
inline constexpr unsigned RtcD = 13;   // 0x80 after a read

// Register B bits.
inline constexpr Byte RtcStop = 0x80;
inline constexpr Byte RtcPeriodicEnable = 0x40;
inline constexpr Byte RtcAlarmEnable = 0x20;
inline constexpr Byte RtcUpdateEnable = 0x10;
inline constexpr Byte RtcPeriodicIrq40 = 0x08;
inline constexpr Byte RtcBinary = 0x04; // clear: BCD

// Register C bits.
inline constexpr Byte RtcRequestFlag = 0x80;
inline constexpr Byte RtcPeriodicFlag = 0x40;
inline constexpr Byte RtcAlarmFlag = 0x20;
inline constexpr Byte RtcUpdateFlag = 0x10;

inline Byte RtcRegs[RtcRegisterCount];
inline Word RtcCell;                   // what the bus reads and writes
inline Word RtcPending = RtcNoPending; // the register a write waits to reach

// RtcTimer's interval while no periodic rate is selected.
inline constexpr int RtcIdleInterval = 31;

// Both commit a waiting write first. A read of C or D leaves their change to PostHook.
Byte* RtcReadCell(Word offset);
// The written word stays in the cell until the next commit: the next access, second or save.
Byte* RtcWriteCell(Word offset);
void RtcCommit();
// What a read of C or D leaves in PostHook: C cleared, D set to 0x80.
void RtcClearC();
void RtcSetD();

// Binary mode, interrupts off, 500 ms rate selected, the time and date from Host.LocalTime.
// The general storage keeps its contents.
void RtcReset();

// The once-a-second update: time and calendar, alarm test, flags and the clock's interrupt.
void RtcSecond();

// The periodic interval selected by register A in milliseconds, 0 for none.
int RtcRate();
// One periodic tick.
void RtcPeriodic();

// One tick of RtcTimer: a periodic tick when a rate is selected. Returns the interval the timer
// is to run at from now on: the rate, or RtcIdleInterval when none is selected.
int RtcTimerTick();

// Writes the 64 registers to "rtc.bin" of the working folder, whole or not at all (and not at all
// while SaveFiles is off). A failure is reported through Host.Error.
void RtcSave();

// Its state section (StateArchive.h).
class StateArchive;
void RtcState(StateArchive& a);

} // namespace ravo
