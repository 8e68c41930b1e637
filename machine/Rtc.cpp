#include "machine/Rtc.h"

#include <ctime>
#include <string>

#include "machine/Def.h"
#include "machine/Host.h"
#include "machine/HostFile.h"
#include "machine/IoSystem.h"
#include "machine/Past.h"
#include "machine/RunControl.h"
#include "machine/StateArchive.h"

namespace ravo {

namespace {

constexpr const char* ImageName = "rtc.bin";

constexpr int PeriodicRates[16] = {0, 8, 8, 8, 8, 8, 8, 8, 8, 8, 16, 31, 63, 125, 250, 500};

// February always has 28 days: the clock knows no leap years.
constexpr unsigned DaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// (month - 1) mod 12, taken mathematically: a month of 0 counts as December instead of
// indexing before the table, and months past 12 wrap around to January.
unsigned MonthLength(unsigned month) { return DaysInMonth[(month + 11) % 12]; }

constexpr unsigned RegisterOf(Word offset) { return (offset >> 1) & 63u; }

// Counting in binary or in BCD. A BCD byte that is not a valid number is taken as it is: the
// increment adds 1, and 6 more when the low digit passes 9; its value for the month-end test
// weighs the high digit by ten, whatever the digits are. Sums are computed wider than a byte,
// so 255 counts as past every limit instead of wrapping to 0.
struct Counting {
    unsigned (*next)(unsigned);
    unsigned (*value)(unsigned);
    unsigned sixty; // seconds and minutes at or above this roll over
    unsigned hours; // hours at or above this roll over
    unsigned lastMonth;
    unsigned lastYear;
};

unsigned NextBinary(unsigned v) { return v + 1; }
unsigned BinaryValue(unsigned v) { return v; }

unsigned NextBcd(unsigned v) {
    v += 1;
    if ((v & 0x0F) > 9) v += 6;
    return v;
}
unsigned BcdValue(unsigned v) { return (v >> 4) * 10 + (v & 0x0F); }

constexpr Counting Binary = {&NextBinary, &BinaryValue, 60, 24, 12, 99};
constexpr Counting Bcd = {&NextBcd, &BcdValue, 0x60, 0x24, 0x12, 0x99};

// Counts register r on; true when it rolled over to first and carries into the next one.
bool CountOn(unsigned r, unsigned next, bool rolls, Byte first) {
    RtcRegs[r] = rolls ? first : static_cast<Byte>(next);
    return rolls;
}

void AdvanceOneSecond(const Counting& k) {
    Byte* const r = RtcRegs;
    unsigned v = k.next(r[RtcSeconds]);
    if (!CountOn(RtcSeconds, v, v >= k.sixty, 0)) return;
    v = k.next(r[RtcMinutes]);
    if (!CountOn(RtcMinutes, v, v >= k.sixty, 0)) return;
    v = k.next(r[RtcHours]);
    if (!CountOn(RtcHours, v, v >= k.hours, 0)) return;
    v = k.next(r[RtcDayOfWeek]);
    CountOn(RtcDayOfWeek, v, v > 7, 1);
    v = k.next(r[RtcDay]);
    if (!CountOn(RtcDay, v, k.value(v) > MonthLength(k.value(r[RtcMonth])), 1)) return;
    v = k.next(r[RtcMonth]);
    if (!CountOn(RtcMonth, v, v > k.lastMonth, 1)) return;
    v = k.next(r[RtcYear]);
    CountOn(RtcYear, v, v > k.lastYear, 0);
}

// An alarm byte from 0x40 up matches every value.
bool AlarmMatches(unsigned alarm, unsigned value) {
    return RtcRegs[alarm] == RtcRegs[value] || (RtcRegs[alarm] & 0xC0) != 0;
}

} // namespace

void RtcClearC() { RtcRegs[RtcC] = 0; }
void RtcSetD() { RtcRegs[RtcD] = 0x80; }

// C and D cannot be written.
void RtcCommit() {
    if (RtcPending < RtcRegisterCount && RtcPending != RtcC && RtcPending != RtcD)
        RtcRegs[RtcPending] = static_cast<Byte>(RtcCell >> 1);
    RtcPending = RtcNoPending;
}

Byte* RtcReadCell(Word offset) {
    RtcCommit();
    const unsigned i = RegisterOf(offset);
    RtcCell = static_cast<Word>(RtcRegs[i] * 2u);
    // The flags are read before the instruction ends and change only after it.
    if (i == RtcD) SetPostHook(&RtcSetD);
    if (i == RtcC) SetPostHook(&RtcClearC);
    return CellOf(RtcCell);
}

Byte* RtcWriteCell(Word offset) {
    RtcCommit();
    RtcPending = static_cast<Word>(RegisterOf(offset));
    return CellOf(RtcCell);
}

void RtcReset() {
    RtcPending = RtcNoPending;
    RtcRegs[RtcD] = 0;
    RtcRegs[RtcC] = 0;
    RtcRegs[RtcB] = 0x07; // binary, interrupts off
    RtcRegs[RtcA] = 0x7F;
    RtcRegs[RtcSecondsAlarm] = RtcRegs[RtcMinutesAlarm] = RtcRegs[RtcHoursAlarm] = 0;
    const HostDateTime t = Host.LocalTime();
    RtcRegs[RtcYear] = static_cast<Byte>((t.year % 100 + 100) % 100);
    RtcRegs[RtcMonth] = static_cast<Byte>(t.month);
    RtcRegs[RtcDay] = static_cast<Byte>(t.day);
    RtcRegs[RtcDayOfWeek] = static_cast<Byte>(t.dayOfWeek);
    RtcRegs[RtcHours] = static_cast<Byte>(t.hour);
    RtcRegs[RtcMinutes] = static_cast<Byte>(t.minute);
    RtcRegs[RtcSeconds] = static_cast<Byte>(t.second);
}

void RtcSecond() {
    if (PastRecording) PastNoteEvent(PastEvent::RtcSecond);
    RtcCommit();
    Byte& b = RtcRegs[RtcB];
    Byte& c = RtcRegs[RtcC];
    if (b & RtcStop) {
        c &= static_cast<Byte>(~RtcUpdateFlag);
        return;
    }
    AdvanceOneSecond(b & RtcBinary ? Binary : Bcd);
    const bool alarm = AlarmMatches(RtcSecondsAlarm, RtcSeconds) &&
                       AlarmMatches(RtcMinutesAlarm, RtcMinutes) &&
                       AlarmMatches(RtcHoursAlarm, RtcHours);
    c = static_cast<Byte>(alarm ? c | RtcAlarmFlag : c & ~RtcAlarmFlag);
    c |= RtcUpdateFlag;
    if (b & c & 0x70) {
        c |= RtcRequestFlag;
        ClockRequest();
    } else {
        c &= static_cast<Byte>(~RtcRequestFlag);
    }
}

int RtcRate() { return PeriodicRates[RtcRegs[RtcA] & 0x0F]; }

// Irq40 comes from bit 3 of B, whatever the periodic interrupt enable says.
void RtcPeriodic() {
    if (PastRecording) PastNoteEvent(PastEvent::RtcPeriodic);
    if (!RunStopped && (RtcRegs[RtcB] & RtcPeriodicIrq40)) Irq40 = true;
    RtcRegs[RtcC] |= RtcPeriodicFlag;
    if (RtcRegs[RtcB] & RtcPeriodicEnable) {
        RtcRegs[RtcC] |= RtcRequestFlag;
        ClockRequest();
    }
}

int RtcTimerTick() {
    const int rate = RtcRate();
    if (rate == 0) return RtcIdleInterval;
    RtcPeriodic();
    return rate;
}

// A failure leaves the old image as it was; the rest of the shut-down goes on.
void RtcSave() {
    RtcCommit();
    if (!SaveFiles) return;
    std::string error;
    const std::string path = WorkPath(ImageName);
    if (!ReplaceFile(path, RtcRegs, RtcRegisterCount, error))
        Host.Error(std::string("Cannot write the file ") + ImageName + ": " + error, path);
}

constexpr StateRange RtcPendings = PendingRange(RtcRegisterCount - 1);

void RtcState(StateArchive& a) {
    a.U8s("RtcRegs", RtcRegs, RtcRegisterCount);
    a.U16("RtcCell", RtcCell);
    a.U16("RtcPending", RtcPending, &RtcPendings);
}

} // namespace ravo
