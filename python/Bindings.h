// The Python module "ravo": ScriptMachine as ravo.Machine, the file assembler as
// ravo.assemble and the disassembler as ravo.disassemble. The extension module (ravo.cpp)
// fills its module with it.
#pragma once

#include <pybind11/pybind11.h>

namespace ravo {

void BindRavoModule(pybind11::module_& m);

} // namespace ravo
