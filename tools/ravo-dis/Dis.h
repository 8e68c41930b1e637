// ravo-dis: a memory image back to ravo-asm source. Code is followed from entry points (the
// reset address, the machine's vectors and tables of addresses where the image holds them),
// branch and jump targets get labels, what is not reached is written as data (printable runs as
// .ascii), every number is written one way (hexadecimal, a 0 before a leading letter), and the
// source assembles
// back to the same bytes: before it is handed out it is assembled, and every instruction that
// did not come back as it was is written as data instead.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "debugger/Symbols.h"
#include "machine/Types.h"

namespace ravo {

// An address range, both ends included.
struct DisRange {
    Word first = 0;
    Word last = 0;
};

struct DisOptions {
    Word org = 0;                // the address of the image's first byte
    std::vector<Word> entries;   // where code starts, besides the reset address and vectors
    std::vector<Symbol> symbols; // names to use; those marked code are entry points too
    std::string imageName;       // for the heading comment
    // Tables of addresses: each word of one that is an address inside the image is code.
    std::vector<DisRange> tables;
    // Above each label, the instructions followed that call, jump to, read or write it.
    bool xref = false;
};

// The image as ravo-asm source. The image must fit below 0x10000 from org.
std::string DisassembleImage(const std::vector<Byte>& image, const DisOptions& options);

// A name ravo-asm takes as a label: a letter or "_" first, then letters, digits and "_", no
// register name and nothing that reads as a number.
bool AsmTakesName(const std::string& name);

std::string DisUsageText();

// The whole program: 0 on success, 1 when a file cannot be read or written, 2 for bad arguments.
int DisToolMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace ravo
