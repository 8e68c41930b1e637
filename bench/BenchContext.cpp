// The header of every run says how the programs were built, so that figures taken with and
// without link-time optimisation are never compared by mistake.
#include <benchmark/benchmark.h>

namespace {

const bool ContextAdded = [] {
    benchmark::AddCustomContext("lto", RAVO_BENCH_LTO ? "on" : "off");
    return true;
}();

} // namespace
