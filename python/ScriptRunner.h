// A script run inside a front end that has its machine open (the window): the program's own
// Python interpreter, the module "ravo" built in, and the script's `machine` (also
// `ravo.machine`) a ravo.Machine bound to the front end's machine. The script runs on the
// caller's thread to its end; between the slices of its runs and at each of its calls the front
// end gets its events (AttachedMachine::between), where it may stop the script. No toolkit here.
#pragma once

#include <functional>
#include <string>

#include "python/ScriptMachine.h"

namespace ravo {

enum class ScriptEnd {
    Finished, // ran to its end (or sys.exit with no error status)
    Raised,   // an exception ended it: its traceback was printed
    Stopped,  // stopped between slices (ScriptStopped)
};

struct ScriptHost {
    // Each line the script prints, to stdout or stderr, without its line end; a traceback too.
    std::function<void(const std::string& line)> print;
    // Runs between slices and at each call; throws ScriptStopped to stop the script.
    std::function<void()> between;
};

// Runs the file as __main__, with its folder first on sys.path as python3 puts it.
ScriptEnd RunScriptFile(const std::string& path, const ScriptHost& host);

} // namespace ravo
