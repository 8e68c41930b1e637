// The machine in its known state (see MachineFixture), the debugger's base at 16 and an empty
// assembler line, before and after each test.
#pragma once

#include "debugger/Numbers.h"
#include "debugger/Pdp11dis.h"
#include "support/MachineFixture.h"

namespace ravo::test {

class DebuggerFixture : public MachineFixture {
  protected:
    void SetUp() override {
        MachineFixture::SetUp();
        Reset();
    }
    void TearDown() override {
        Reset();
        MachineFixture::TearDown();
    }

  private:
    static void Reset() {
        SetRadix(16);
        AsmText.clear();
        AsmPos = AsmCount = 0;
        AsmWords = {};
    }
};

} // namespace ravo::test
