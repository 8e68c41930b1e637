// The Python module "ravo": ScriptMachine as ravo.Machine, the file assembler as
// ravo.assemble and the disassembler as ravo.disassemble. The extension module (ravo.cpp)
// fills its module with it.
#pragma once

#include <pybind11/pybind11.h>

#include "python/ScriptMachine.h"

namespace ravo {

void BindRavoModule(pybind11::module_& m);

// A ravo.Machine bound to the machine a front end has open (the module bound first), and the
// end of its hold: its callables dropped, every later call refused.
pybind11::object AttachedMachineObject(const AttachedMachine& attached);
void ReleaseAttachedMachine(pybind11::handle machine);

} // namespace ravo
