/*
 * Emulates the serial interface's four registers. Reads act at once through SerialReadCell, while
 * writes land in SerialCell and take effect only when SerialCommit runs as the post hook after the
 * instruction. A write to the transfer register starts a transfer: it hands the first command to a
 * cartridge or picks up the key code. While the transfer stays active, each data access or control
 * write raises the transfer interrupt and moves the next byte. Reading the transfer register ends
 * it, and each transfer sets one status bit while a key press clears bit 2.
 */
#include "machine/IoSystem.h"

#include "machine/Def.h"
#include "machine/Keyboard.h"
#include "machine/Past.h"
#include "machine/RunControl.h"
#include "machine/Smp.h"
#include "machine/StateArchive.h"

namespace ravo {

namespace {

// Bits 2-1 pick the register, so offset 5 gives (5 >> 1) & 3 = 2, the control register, and both
// bytes of a word reach the same register.
constexpr Word RegisterOf(Word offset) { return (offset >> 1) & 3u; }

Word Control() { return SerialRegs[SerialControl]; }
Word Device() { return Control() & SerialDeviceMask; }
unsigned SlotOf(Word device) { return device & 1u; }

// Each transfer sets the status bit named by the control register's low three bits.
void Mark() { SerialStatusBits |= static_cast<Word>(1u << (Control() & 7u)); }

void Signal() {
    // The transfer interrupt is raised only while the run goes on and the control word leaves it
    // unmasked.
    if (!RunStopped && !(Control() & SerialTransferMask)) IrqC4 = true;
}

// A byte or key code comes in from the selected device; sending devices do nothing here.
void Fetch() {
    switch (Device()) {
    case DeviceReceive0:
    case DeviceReceive1:
        // The cartridge is sent 0 and only the low byte of its answer is kept.
        SerialBuffer = SmpExchange(SlotOf(Device()), 0) & 0xFFu;
        break;
    case DeviceKeyboard:
        SerialBuffer = KeyCode();
        break;
    default:
        break;
    }
}

void WriteData() {
    SerialBuffer = SerialRegs[SerialData];
    Mark();
    // Outside a transfer, a data write only fills the buffer and sets the status bit.
    if (!SerialTransferActive) return;
    Signal();
    switch (Device()) {
    case DeviceReceive0:
    case DeviceReceive1:
    case DeviceKeyboard:
        Fetch();
        break;
    case DeviceSend0:
    case DeviceSend1:
        SmpExchange(SlotOf(Device()), static_cast<Byte>(SerialBuffer));
        break;
    default:
        break;
    }
}

void WriteControl() {
    if (!SerialTransferActive) return;
    Signal();
    Fetch();
}

// Starting a transfer asks for the interrupt even while the run is stopped.
void WriteTransfer() {
    SerialTransferActive = true;
    SerialBuffer = SerialRegs[SerialTransfer];
    Mark();
    if (!(Control() & SerialTransferMask)) IrqC4 = true;
    switch (Device()) {
    case DeviceReceive0:
    case DeviceReceive1:
        SmpSetCommand(SlotOf(Device()), 0);
        SerialBuffer = 0;
        break;
    case DeviceKeyboard:
        SerialBuffer = KeyCode();
        break;
    case DeviceSend0:
    case DeviceSend1:
        SmpSetCommand(SlotOf(Device()), static_cast<Byte>(SerialBuffer));
        break;
    default:
        break;
    }
}

} // namespace

Byte* SerialReadCell(Word offset) {
    switch (RegisterOf(offset)) {
    case SerialData:
        SerialCell = SerialBuffer;
        // Reading empties the buffer to 0xFFFF; during a transfer Fetch refills it at once.
        SerialBuffer = 0xFFFF;
        Mark();
        if (SerialTransferActive) {
            Signal();
            Fetch(); // the next byte waits in the buffer
        }
        break;
    case SerialStatus:
        SerialCell = SerialStatusBits;
        break;
    case SerialControl:
        // The masks read back, the device number does not; bit 3 tells that no transfer runs.
        SerialCell = static_cast<Word>((Control() & 0x0070) | 0xFF84);
        if (!SerialTransferActive) SerialCell |= 0x0008;
        break;
    case SerialTransfer:
        if (SerialTransferActive) Signal();
        SerialCell = SerialBuffer;
        // Reading this register ends the transfer after one last interrupt request, so later data
        // accesses no longer fetch or send.
        SerialTransferActive = false;
        break;
    }
    return CellOf(SerialCell);
}

Byte* SerialWriteCell(Word offset) {
    // The register is remembered now, and SerialCommit applies the word once the instruction has
    // written the cell.
    SerialPending = RegisterOf(offset);
    SetPostHook(&SerialCommit);
    return CellOf(SerialCell);
}

void SerialCommit() {
    // Nothing waits after a reset dropped the write.
    if (SerialPending == SerialNoPending) return;
    // Masking with 3 keeps the index inside SerialRegs.
    const Word reg = SerialPending & 3u;
    SerialRegs[reg] = SerialCell;
    switch (reg) {
    case SerialData:
        WriteData();
        break;
    case SerialControl:
        WriteControl();
        break;
    case SerialTransfer:
        WriteTransfer();
        break;
    default:
        break;
    }
    SerialPending = SerialNoPending;
}

void SerialReset() {
    SerialPending = SerialNoPending;
    SerialBuffer = 0xFFFF;
    SerialStatusBits = 0xFFFF;
    SerialTransferActive = false;
    SmpOpen(0);
    SmpOpen(1);
}

void SerialClose() {
    SmpClose(0);
    SmpClose(1);
}

void KeyEvent() {
    // The press is journalled before the stop check, so a replay meets it even when the stopped
    // machine ignored it.
    if (PastRecording) PastNoteEvent(PastEvent::KeyEvent);
    if (RunStopped) return;
    // A key press clears status bit 2, and Mark sets it again when a transfer selects that bit.
    SerialStatusBits &= static_cast<Word>(~(1u << 2));
    if (!(Control() & SerialKeyMask)) IrqC8 = true;
}

void ClockRequest() {
    if (!RunStopped && !(Control() & SerialClockMask)) IrqC0 = true;
}

constexpr StateRange SerialPendings = PendingRange(3);

void SerialState(StateArchive& a) {
    a.U16s("SerialRegs", SerialRegs, 4);
    a.U16("SerialCell", SerialCell);
    // The pending register index is checked against its allowed range when a state is loaded.
    a.U16("SerialPending", SerialPending, &SerialPendings);
    a.U16("SerialBuffer", SerialBuffer);
    a.U16("SerialStatusBits", SerialStatusBits);
    a.Flag("SerialTransferActive", SerialTransferActive);
}

} // namespace ravo
