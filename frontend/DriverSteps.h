// Inside the driver: the steps a driven run takes in place of CpuStep, shared by its two files.
#pragma once

#include <cstdio>

namespace ravo {

// Where the trace goes (null: no trace), and whether the record of instructions is kept.
extern std::FILE* TraceFile;
extern bool RecordOn;

// CpuStep, writing a trace line for the instruction or interrupt entry it makes.
int TracedStep();

// No trace, no record: what RunScope's end leaves.
void DisarmRecording();

} // namespace ravo
