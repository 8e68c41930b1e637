// The tables the web page reads at start (tables.json), written from the C++ ones: the face's
// geometry, the face's key numbers, the host key map and the commands. The page types none of
// them itself; the build tool ravo-tables writes this text into the page's folder.
#pragma once

#include <string>

#include "frontend/Face.h"

namespace ravo {

// The name of an action in tables.json ("MachineKey").
const char* HostKeyActionName(HostKeyAction action);

// tables.json: one JSON object, ending in a newline.
std::string PageTablesJson();

} // namespace ravo
