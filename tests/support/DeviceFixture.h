// The machine fixture plus the devices of the I/O page: every device at its start-up state, a
// temporary working folder for the cartridge and clock images, the host's messages recorded,
// and accesses that end like an instruction: the device's post-access hook runs afterwards, as
// the processor step runs it.
#pragma once

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "machine/Host.h"
#include "machine/IoSystem.h"
#include "machine/Keyboard.h"
#include "machine/Lcd.h"
#include "machine/Rtc.h"
#include "machine/RunControl.h"
#include "machine/Smp.h"
#include "support/MachineFixture.h"
#include "support/TempDir.h"

namespace ravo::test {

// What the machine told its host, in order, as "warning: ..." and "error: ...".
inline std::vector<std::string> HostMessages;

inline void RecordWarning(const std::string& text, const std::string& = {}) {
    HostMessages.push_back("warning: " + text);
}
inline void RecordError(const std::string& text, const std::string& = {}) {
    HostMessages.push_back("error: " + text);
}

// The devices' state is reset with the machine's (ResetMachineState); here the images close and
// the host's side goes back to its defaults.
inline void ResetDeviceState() {
    SerialClose();
    std::fill(std::begin(SmpSlots), std::end(SmpSlots), CartridgeSlot{});
    ResetMachineState();
    RunStopped = false;
    WorkDir.clear();
    SaveFiles = true;
    ResetHostSeams();
    HostMessages.clear();
}

class DeviceFixture : public MachineFixture {
  protected:
    void SetUp() override {
        MachineFixture::SetUp();
        ResetDeviceState();
        WorkDir = dir.Path().string();
        Host.Warning = &RecordWarning;
        Host.Error = &RecordError;
    }
    void TearDown() override {
        ResetDeviceState();
        MachineFixture::TearDown();
    }

    // The end of an instruction: the step empties the hook slot and runs what was in it.
    static void EndInstruction() {
        if (const HookProc hook = PostHook) {
            PostHook = nullptr;
            hook();
        }
    }

    // One instruction that makes a single access.
    static Word ReadWord(Word a) {
        const Word w = BusReadWord(a);
        EndInstruction();
        return w;
    }
    static void WriteWord(Word a, Word w) {
        BusWriteWord(a, w);
        EndInstruction();
    }
    static void WriteByte(Word a, Byte b) {
        BusWriteByte(a, b);
        EndInstruction();
    }

    static void ClearRequests() { Irq40 = IrqC0 = IrqC4 = IrqC8 = false; }

    TempDir dir;
};

} // namespace ravo::test
