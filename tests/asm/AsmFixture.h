// Sources written into a fresh folder and assembled there; the debugger's base back at 16 after
// each test, for the tests that also use the line assembler.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/Numbers.h"
#include "support/TempDir.h"
#include "tools/ravo-asm/FileAsm.h"

namespace ravo::test {

class AsmFixture : public ::testing::Test {
  protected:
    void TearDown() override { SetRadix(16); }

    // Assembles source as the file main.s of the folder.
    AsmResult Assemble(const std::string& source, const AsmOptions& options = {}) {
        dir.Write("main.s", source);
        return AssembleFile(dir.File("main.s"), options);
    }

    // The errors as "line:column: message" rows, without the file name.
    static std::string Errors(const AsmResult& r) {
        std::string text;
        for (const AsmError& e : r.errors)
            text +=
                std::to_string(e.line) + ":" + std::to_string(e.column) + ": " + e.message + "\n";
        return text;
    }

    // The word of the image at addr.
    static Word WordAt(const AsmResult& r, Word addr) {
        const std::size_t i = static_cast<std::size_t>(addr - r.origin);
        return static_cast<Word>(r.image.at(i) | r.image.at(i + 1) << 8);
    }

    static std::vector<Byte> Bytes(std::initializer_list<int> values) {
        std::vector<Byte> bytes;
        for (const int v : values) bytes.push_back(static_cast<Byte>(v));
        return bytes;
    }

    TempDir dir;
};

} // namespace ravo::test
