// The debugger's disassembler: one page of the disassembly panel, as each repaint makes it.
// Still to come: painting the LCD picture (when the window's picture is there).
#include <benchmark/benchmark.h>

#include <array>

#include "BenchMachine.h"

namespace ravo::bench {
namespace {

constexpr int PageRows = 24;
constexpr Word PageStart = 0x1000;

// Words spread over the whole opcode space, so that the page mixes every operand format, index
// and immediate words among them.
void FillMixedWords() {
    Word w = 0x1234;
    for (Word a = PageStart; a < PageStart + 0x400; a = static_cast<Word>(a + 2)) {
        PutWord(&Ram[a], w);
        w = static_cast<Word>(w * 0x9E37u + 0x79B9u);
    }
}

// Through the bus, as the panel lists memory: address, mnemonic and operands of each row.
void BM_DisassemblePage(benchmark::State& state) {
    ResetBenchMachine();
    SetRadix(static_cast<int>(state.range(0)));
    FillMixedWords();
    for (auto _ : state) {
        BusAddr = PageStart;
        for (int row = 0; row < PageRows; ++row) {
            const std::string address = WordToText(BusAddr, '0');
            const Disassembly d = DisassembleNext();
            benchmark::DoNotOptimize(address.data());
            benchmark::DoNotOptimize(d.Mnemonic.data());
            benchmark::DoNotOptimize(d.Operands.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * PageRows);
    SetRadix(16);
}

// From given words, as traces and listings that must not touch the devices do it.
void BM_DisassembleWordsPage(benchmark::State& state) {
    ResetBenchMachine();
    SetRadix(16);
    FillMixedWords();
    for (auto _ : state) {
        Word a = PageStart;
        for (int row = 0; row < PageRows; ++row) {
            const std::array<Word, 3> words = {GetWord(&Ram[a]), GetWord(&Ram[a + 2]),
                                               GetWord(&Ram[a + 4])};
            const Disassembly d = DisassembleWords(a, words);
            benchmark::DoNotOptimize(d.Operands.data());
            a = static_cast<Word>(a + 2 * d.Length);
        }
    }
    state.SetItemsProcessed(state.iterations() * PageRows);
}

BENCHMARK(BM_DisassemblePage)->ArgName("radix")->Arg(16)->Arg(8);
BENCHMARK(BM_DisassembleWordsPage);

} // namespace
} // namespace ravo::bench
