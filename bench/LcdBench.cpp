// PaintLcd, as the window's refresh calls it every 32 ms: with nothing changed since the last
// paint (the usual case: a comparison of 960 bytes) and with every byte changed (a whole new
// screen: 960 bytes of 8 dots, each a square of 3 x 3 pixels). Items are refreshes.
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchMachine.h"
#include "frontend/LcdPicture.h"

namespace ravo::bench {
namespace {

void BM_PaintLcdUnchanged(benchmark::State& state) {
    ResetBenchMachine();
    LcdRegs[0] = 0x200; // DisplayStart
    for (int i = 0; i < LcdBytes; ++i) Ram[0x200 + i] = static_cast<Byte>(i * 37);
    auto picture = std::make_unique<LcdPixels>();
    ForgetPaintedLcd();
    PaintLcd(*picture);
    for (auto _ : state) {
        LcdChanged = false;
        PaintLcd(*picture);
        benchmark::DoNotOptimize(LcdChanged);
    }
    if (LcdChanged) state.SkipWithError("a refresh without changes painted something");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PaintLcdUnchanged);

void BM_PaintLcdAllChanged(benchmark::State& state) {
    ResetBenchMachine();
    LcdRegs[0] = 0x200; // DisplayStart
    auto picture = std::make_unique<LcdPixels>();
    ForgetPaintedLcd();
    PaintLcd(*picture);
    Byte fill = 0;
    for (auto _ : state) {
        // Every byte differs from the last paint: alternately all 0x55 and all 0xAA.
        fill = fill == 0x55 ? 0xAA : 0x55;
        std::fill(&Ram[0x200], &Ram[0x200 + LcdBytes], fill);
        PaintLcd(*picture);
        benchmark::DoNotOptimize(picture->pixels[0][0]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PaintLcdAllChanged);

} // namespace
} // namespace ravo::bench
