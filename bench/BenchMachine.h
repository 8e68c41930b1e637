// What the benchmarks share: the machine in a known state without files or host clock, and
// programs written in the debugger's assembler language, placed straight into RAM or ROM.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

#include "debugger/Numbers.h"
#include "debugger/Pdp11dis.h"
#include "machine/Def.h"
#include "machine/IoSystem.h"
#include "machine/MachineState.h"
#include "processor/Srcdst.h"
#include "processor/cpu.h"

namespace ravo::bench {

// Every variable of the machine at its power-on value (no device waits, no transfer, no
// cartridge opened), zeroed RAM of 32 KiB, ROM of 0xFF, and the processor after its reset: PC at
// 0xF600, interrupts held off by the priority bit.
inline void ResetBenchMachine() {
    ResetMachine();
    std::fill(std::begin(Ram), std::end(Ram), Byte{0});
    std::fill(std::begin(Rom), std::end(Rom), Byte{0xFF});
    SetRamSize(0x8000);
    CpuReset();
}

// Where a program's words go: Ram below RomBase, Rom from there on.
inline void PutProgramWord(Word a, Word w) {
    PutWord(a < RomBase ? &Ram[a] : &Rom[a - RomBase], w);
}

// Assembles lines at addr, one instruction each, in Radix 16. A line may begin with "name:"
// to name its address; a later line may use the name where an address goes (backward branches
// and SOB). Returns the address after the last word. A line the assembler turns away ends the
// program with a message: a benchmark of a wrong program measures nothing.
inline Word PlaceProgram(Word addr, std::initializer_list<std::string_view> lines) {
    SetRadix(16);
    std::map<std::string, std::string, std::less<>> labels;
    for (std::string_view line : lines) {
        std::string text(line);
        if (const auto colon = text.find(':'); colon != std::string::npos) {
            labels[text.substr(0, colon)] = WordToText(addr, '0');
            text.erase(0, colon + 1);
        }
        for (const auto& [name, value] : labels)
            if (const auto at = text.rfind(name);
                at != std::string::npos && at + name.size() == text.size())
                text.replace(at, name.size(), value);
        BusAddr = addr;
        SetAsmText(text);
        Assemble();
        if (AsmPos != 0) {
            std::fprintf(stderr, "bench program: cannot assemble \"%s\" at %04X\n", text.c_str(),
                         addr);
            std::exit(1);
        }
        for (int i = 0; i < AsmCount; ++i) {
            PutProgramWord(addr, AsmWords[static_cast<std::size_t>(i)]);
            addr = static_cast<Word>(addr + 2);
        }
    }
    return addr;
}

} // namespace ravo::bench
