// The serial peripheral interface at 0xE810..0xE817 (octal 164020..164027): the channel to the
// two memory cartridges and the keyboard, one byte or key code at a time, and the masks of the
// keyboard, transfer and clock interrupts.
#pragma once

#include "machine/Types.h"

namespace ravo {

inline constexpr Word SerialBase = 0xE810;
inline constexpr Word SerialNoPending = 0xFFFF;

// Registers, by bits 2-1 of the offset.
inline constexpr Word SerialData = 0;
inline constexpr Word SerialStatus = 1;
inline constexpr Word SerialControl = 2;
inline constexpr Word SerialTransfer = 3;

// Control register bits. Bits 2-0 also give the status bit that each transfer sets.
inline constexpr Word SerialDeviceMask = 0x000F;
inline constexpr Word SerialKeyMask = 0x0010;      // no IrqC8 from KeyEvent
inline constexpr Word SerialTransferMask = 0x0020; // no IrqC4
inline constexpr Word SerialClockMask = 0x0040;    // no IrqC0 from ClockRequest

// Device numbers in the control register's low four bits; the others select nothing.
inline constexpr Word DeviceReceive0 = 0; // cartridge 0, a byte comes in
inline constexpr Word DeviceReceive1 = 1; // cartridge 1, a byte comes in
inline constexpr Word DeviceKeyboard = 2; // the held key's code comes in
inline constexpr Word DeviceSend0 = 8;    // cartridge 0, a byte goes out
inline constexpr Word DeviceSend1 = 9;    // cartridge 1, a byte goes out

// The words last written to the four registers; only the control register is used again.
inline Word SerialRegs[4];
inline Word SerialCell;                      // what the bus reads and writes
inline Word SerialPending = SerialNoPending; // the register a write waits to reach
inline Word SerialBuffer = 0xFFFF;           // the word last received, written or fetched
inline Word SerialStatusBits = 0xFFFF;
inline bool SerialTransferActive;

// Performs the register's read action at once and returns the cell holding what it yields.
Byte* SerialReadCell(Word offset);
// The written word reaches the register, and its write action runs, after the instruction.
Byte* SerialWriteCell(Word offset);
void SerialCommit();

// Drops a waiting write, empties the buffer, sets every status bit, ends a transfer and opens
// both cartridge images again. The register words keep their values.
void SerialReset();
void SerialClose();

// Its state section (StateArchive.h).
class StateArchive;
void SerialState(StateArchive& a);

// A key was pressed.
void KeyEvent();
// The clock asks for its interrupt.
void ClockRequest();

} // namespace ravo
