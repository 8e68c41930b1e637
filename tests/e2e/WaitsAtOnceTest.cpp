// A run tick in which the processor comes to wait takes the rest of its steps in one move: the
// firmware and the examples end exactly as they do when every waiting step is stepped, at the
// default speed and in turbo, typing and all.
#include "StateRuns.h"

namespace ravo {
namespace {

using namespace test;

const std::string ExampleDir = std::string(RAVO_SOURCE_DIR) + "/examples/";

struct IdleRun {
    const char* name;
    const char* example; // null: the firmware
    int cpuSpeed;
    std::vector<std::string> args;
};

class WaitsAtOnce : public StateRuns {
  protected:
    void TearDown() override {
        TakeWaitsAtOnce = true;
        StateRuns::TearDown();
    }
};

TEST_F(WaitsAtOnce, EndsAsSteppingEachWait) {
    const IdleRun runs[] = {
        {"firmware", nullptr, 400, {"--ms", "4000", "--type-delay", "500", "--type", "HI 12\\n"}},
        {"firmware-turbo", nullptr, 100000, {"--ms", "1500", "--type", "AB"}},
        {"count", "count", 400, {"--ms", "1500"}},
        {"hello", "hello", 400, {"--ms", "500"}},
        {"keys", "keys", 400, {"--ms", "2000", "--type-delay", "500", "--type", "AB"}},
        {"clock", "clock", 400, {"--ms", "2500"}},
        {"cartridge", "cartridge", 400, {"--ms", "500"}},
        {"sketch", "sketch", 400, {"--ms", "1500", "--type-delay", "300", "--key", "right"}},
    };
    for (const IdleRun& r : runs) {
        SCOPED_TRACE(r.name);
        Outcome ends[2];
        for (int atOnce = 0; atOnce < 2; ++atOnce) {
            const fs::path dir =
                Folder(std::string(r.name) + (atOnce ? "-at-once" : "-stepped"), nullptr,
                       r.cpuSpeed);
            if (r.example) {
                const RunOutcome o =
                    RunTool(RAVO_ASM_EXE, dir, {ExampleDir + r.example + ".s", "-o", "rom.bin",
                                                "--range", "8000:FEFF"});
                ASSERT_EQ(o.status, 0) << o.err;
            }
            std::string error;
            bool help = false;
            std::optional<RunOptions> options = ParseRunArgs(r.args, error, help);
            ASSERT_TRUE(options) << error;
            options->time = StartTime;
            TakeWaitsAtOnce = atOnce != 0;
            ends[atOnce] = Finish(dir, *options);
        }
        TakeWaitsAtOnce = true;
        ExpectSameEnd(ends[1], ends[0]);
    }
}

} // namespace
} // namespace ravo
