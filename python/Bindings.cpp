/*
 * Builds the Python module around ScriptMachine: a Machine class whose methods check the machine
 * is open, then call ScriptMachine or the core's register and memory accessors, plus assemble and
 * disassemble functions. Each PyMachine keeps the breakpoint and watchpoint callables beside the
 * C++ machine. Run gives ScriptMachine a stop handler that finds the callable for each stop, and
 * the callable's answer decides whether the run goes on. C++ errors reach Python as exceptions:
 * ScriptError as ravo.Error, ScriptStopped as KeyboardInterrupt, and assembler errors as
 * ravo.AsmError with their positions.
 */
#include "python/Bindings.h"

#include <map>

#include <pybind11/stl.h>

#include "debugger/Breakpoints.h"
#include "python/ScriptMachine.h"
#include "tools/ravo-asm/FileAsm.h"
#include "tools/ravo-dis/Dis.h"

namespace py = pybind11;

namespace ravo {

namespace {

// Python's side of a machine: the C++ machine and what the stops call back.
struct PyMachine {
    explicit PyMachine(const ScriptOpenOptions& options) : machine(options) {}
    explicit PyMachine(const AttachedMachine& attached) : machine(attached) {}

    ScriptMachine machine;
    // Keyed by breakpoint address. A later break_at at the same address replaces the callable, and
    // a None value lets the stop end the run.
    std::map<Word, py::object> breakHandlers;
    // Kept in the order they were set, and a watch stop goes to the first entry whose range and
    // access cover it.
    std::vector<std::pair<Watchpoint, py::object>> watchHandlers;
};

// A string goes to ScriptMachine::AddressOf, as a number or a symbol name. Anything else must
// convert to an integer in 0..0xFFFF, so -1 or 0x10000 raise ValueError instead of wrapping.
Word AddressArg(const py::handle& a) {
    if (py::isinstance<py::str>(a)) return ScriptMachine::AddressOf(a.cast<std::string>());
    const long long n = a.cast<long long>();
    if (n < 0 || n > 0xFFFF) throw py::value_error("an address is 0..0xFFFF, not " + std::to_string(n));
    return static_cast<Word>(n);
}

const char* KindName(StopKind kind) {
    switch (kind) {
    case StopKind::Breakpoint: return "breakpoint";
    case StopKind::Watchpoint: return "watchpoint";
    case StopKind::StepOver: return "step over";
    case StopKind::StepOut: return "step out";
    case StopKind::RunTo: return "run to";
    case StopKind::WaitEnd: return "wait ended";
    case StopKind::TimeLimit: return "time limit";
    case StopKind::None: break;
    }
    return "none";
}

// What an on_hit callable is told of the hit.
py::dict HitDict(const StopReport& stop) {
    py::dict hit;
    hit["kind"] = KindName(stop.kind);
    hit["address"] = stop.address;
    hit["text"] = StopText(stop);
    if (stop.kind == StopKind::Watchpoint) {
        hit["access"] = stop.watch.write ? "write" : "read";
        hit["pc"] = stop.watch.pc;
        hit["old"] = stop.watch.oldValue;
        hit["new"] = stop.newValue;
        hit["word"] = stop.watch.word;
    }
    return hit;
}

// ReadWrite takes every access, Write takes only writes, and any other kind takes only reads. A
// word access touches its address and the next, so a watch on 0x1001 alone covers a word write at
// 0x1000 (0x1000 <= 0x1001 and 0x1000 + 1 >= 0x1001).
bool Covers(const Watchpoint& w, const StopReport& stop) {
    const bool accessOk = w.access == WatchAccess::ReadWrite ||
                          (w.access == WatchAccess::Write) == stop.watch.write;
    return accessOk && stop.address <= w.high &&
           static_cast<unsigned>(stop.address) + (stop.watch.word ? 1u : 0u) >= w.low;
}

// The log points' lines, printed where the script prints.
void PrintLogLines() {
    if (LogLines.empty()) return;
    std::vector<std::string> lines;
    // The swap empties the shared list before printing, so each gathered line is printed once.
    lines.swap(LogLines);
    for (const std::string& line : lines) py::print(line);
}

// self comes in as a Python object, not a PyMachine, so that each callable receives the same
// Machine the script holds. The result is None when the budget ran out, or the stop's text when a
// stop ended the run.
py::object Run(py::object self, std::optional<std::uint64_t> ms,
               std::optional<std::uint64_t> steps) {
    PyMachine& m = self.cast<PyMachine&>();
    // Log lines go first, so they print ahead of anything the callable prints. No callable, or a
    // None one, ends the run at this stop.
    const auto onStop = [&](const StopReport& stop) -> bool {
        PrintLogLines();
        py::object handler;
        if (stop.kind == StopKind::Breakpoint) {
            if (const auto it = m.breakHandlers.find(stop.address); it != m.breakHandlers.end())
                handler = it->second;
        } else if (stop.kind == StopKind::Watchpoint) {
            for (const auto& [w, h] : m.watchHandlers)
                if (Covers(w, stop)) {
                    handler = h;
                    break;
                }
        }
        if (!handler || handler.is_none()) return false;
        const py::object result = handler(self, HitDict(stop));
        // Only the object True goes on. A truthy value such as 1 is not Py_True, so it ends the
        // run just as False or None do.
        return result.ptr() == Py_True;
    };
    const std::optional<std::string> stop = m.machine.Run(ms, steps, onStop);
    PrintLogLines();
    if (!stop) return py::none();
    return py::str(*stop);
}

// Needs at least one error, since the first error's line, column and message become the
// exception's own attributes. errors holds every (line, column, message), and the text holds one
// line per error.
void RaiseAsmError(const py::object& cls, const AsmResult& result) {
    std::string text;
    py::list errors;
    for (const AsmError& e : result.errors) {
        if (!text.empty()) text += '\n';
        text += ErrorText(e);
        errors.append(py::make_tuple(e.line, e.column, e.message));
    }
    const AsmError& first = result.errors.front();
    py::object error = cls(text);
    error.attr("line") = first.line;
    error.attr("column") = first.column;
    error.attr("message") = first.message;
    error.attr("errors") = errors;
    // The instance becomes the pending Python error and error_already_set carries it out through
    // pybind11, so Python sees these attributes and not a newly made exception.
    PyErr_SetObject(cls.ptr(), error.ptr());
    throw py::error_already_set();
}

} // namespace

void BindRavoModule(py::module_& m) {
    m.doc() = "The Ravo pocket computer as a library: run a folder's machine, read and change "
              "it, stop it, and assemble and disassemble its programs.";

    // Static, so the type outlives this call for the translator, which uses it each time a
    // ScriptError crosses into Python.
    static py::exception<ScriptError> error(m, "Error", PyExc_RuntimeError);
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const ScriptError& e) {
            PyErr_SetString(error.ptr(), e.what());
        } catch (const ScriptStopped& e) {
            PyErr_SetString(PyExc_KeyboardInterrupt, e.what());
        }
    });
    // PyErr_NewException returns a new reference, and reinterpret_steal takes it over.
    const py::object asmError = py::reinterpret_steal<py::object>(
        PyErr_NewException("ravo.AsmError", PyExc_ValueError, nullptr));
    m.attr("AsmError") = asmError;

    py::class_<PyMachine>(m, "Machine")
        .def(py::init([](const std::string& folder, bool save, std::optional<std::string> time) {
                 return std::make_unique<PyMachine>(ScriptOpenOptions{folder, save, time});
             }),
             py::arg("folder") = ".", py::arg("save") = true, py::arg("time") = py::none())
        .def("close",
             [](PyMachine& m) {
                 // The callables are dropped before the machine closes. A second close is
                 // harmless, because Close returns at once when the machine is not open.
                 m.breakHandlers.clear();
                 m.watchHandlers.clear();
                 m.machine.Close();
             })
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__",
             [](PyMachine& m, py::args) {
                 m.breakHandlers.clear();
                 m.watchHandlers.clear();
                 m.machine.Close();
                 // Returning false lets an exception from the with body go on.
                 return false;
             })
        .def_property_readonly("closed", [](const PyMachine& m) { return !m.machine.IsOpen(); })
        .def_property_readonly("now", [](const PyMachine& m) { return m.machine.Now(); })
        .def("run", &Run, py::arg("ms") = py::none(), py::arg("steps") = py::none())
        .def("step",
             [](py::object self, std::uint64_t n) { return Run(self, std::nullopt, n); },
             py::arg("n") = 1)
        .def("type", [](PyMachine& m, const std::string& text) { m.machine.Type(text); })
        .def("key", [](PyMachine& m, const std::string& name) { m.machine.Key(name); })
        .def("regs",
             [](PyMachine& m) {
                 m.machine.NeedOpen();
                 py::dict regs;
                 for (unsigned r = 0; r < 8; ++r) regs[("r" + std::to_string(r)).c_str()] = ReadRegister(r);
                 regs["sp"] = ReadRegister(SP);
                 regs["pc"] = ReadRegister(PC);
                 regs["psw"] = ReadRegister(PswRegister);
                 return regs;
             })
        .def("reg",
             [](PyMachine& m, const std::string& name) {
                 m.machine.NeedOpen();
                 return ReadRegister(ScriptMachine::RegisterNumber(name));
             })
        .def("set_reg",
             [](PyMachine& m, const std::string& name, unsigned value) {
                 m.machine.NeedOpen();
                 // value arrives as unsigned, so the check keeps the cast to Word from dropping
                 // high bits.
                 if (value > 0xFFFF) throw py::value_error("a register holds 0..0xFFFF");
                 WriteRegister(ScriptMachine::RegisterNumber(name), static_cast<Word>(value));
             })
        .def("read",
             [](PyMachine& m, py::object addr, std::size_t n) {
                 m.machine.NeedOpen();
                 const Word a = AddressArg(addr);
                 // a is a Word and n a size_t, so the sum cannot wrap. At 0xFFFE two bytes pass
                 // and three raise.
                 if (a + n > 0x10000) throw py::value_error("the bytes run past 0xFFFF");
                 std::string bytes(n, '\0');
                 for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(ReadByte(static_cast<Word>(a + i)));
                 return py::bytes(bytes);
             },
             py::arg("addr"), py::arg("n") = 1)
        .def("write",
             [](PyMachine& m, py::object addr, py::bytes data) {
                 m.machine.NeedOpen();
                 const Word a = AddressArg(addr);
                 const std::string bytes = data;
                 if (a + bytes.size() > 0x10000) throw py::value_error("the bytes run past 0xFFFF");
                 for (std::size_t i = 0; i < bytes.size(); ++i)
                     WriteByte(static_cast<Word>(a + i), static_cast<Byte>(bytes[i]));
             })
        .def("lcd_text", [](PyMachine& m) { return m.machine.LcdText(); })
        .def("lcd_pixels", [](PyMachine& m) { return m.machine.LcdDots(); })
        .def("screenshot", [](PyMachine& m, const std::string& path) { m.machine.Screenshot(path); })
        .def("save_state", [](PyMachine& m, const std::string& path) { m.machine.SaveState(path); })
        .def("load_state", [](PyMachine& m, const std::string& path) { m.machine.LoadState(path); })
        .def("back", [](PyMachine& m, std::uint64_t n) { m.machine.Back(n); }, py::arg("n") = 1)
        .def("break_at",
             [](PyMachine& m, py::object addr, py::object onHit, std::optional<std::string> cond,
                std::optional<std::uint32_t> count, std::optional<std::string> log) {
                 const Word a = AddressArg(addr);
                 m.machine.BreakAt(a, cond, count, log);
                 // The machine's breakpoint is set first, so a bad cond, count or log raises
                 // before any callable is stored.
                 m.breakHandlers[a] = onHit;
             },
             py::arg("addr"), py::arg("on_hit") = py::none(), py::arg("cond") = py::none(),
             py::arg("count") = py::none(), py::arg("log") = py::none())
        .def("watch",
             [](PyMachine& m, const std::string& range, py::object onHit,
                std::optional<std::string> cond, std::optional<std::uint32_t> count,
                std::optional<std::string> log) {
                 const Watchpoint w = m.machine.Watch(range, cond, count, log);
                 // One callable per low, high and access. A new watch with the same range and
                 // access replaces the old callable, while a different access on the same range
                 // keeps both.
                 std::erase_if(m.watchHandlers, [&](const auto& h) {
                     return h.first.low == w.low && h.first.high == w.high && h.first.access == w.access;
                 });
                 m.watchHandlers.emplace_back(w, onHit);
             },
             py::arg("spec"), py::arg("on_hit") = py::none(), py::arg("cond") = py::none(),
             py::arg("count") = py::none(), py::arg("log") = py::none())
        .def("clear_stops",
             [](PyMachine& m) {
                 // The stops and the callables are cleared together.
                 m.machine.ClearAllStops();
                 m.breakHandlers.clear();
                 m.watchHandlers.clear();
             })
        .def("console", [](PyMachine& m, const std::string& line) {
            std::string text;
            for (const std::string& said : m.machine.Console(line)) text += said + '\n';
            return text;
        });

    m.def(
        "assemble",
        [asmError](const std::string& source, std::optional<long long> org, const std::string& name) {
            if (org && (*org < 0 || *org > 0xFFFF)) throw py::value_error("org is 0..0xFFFF");
            AsmResult result;
            if (org) {
                // The .org in the radix the source starts in: the assembler's default, hexadecimal.
                char head[16];
                // For org=0xC000 the first line becomes ".org 0C000", placed ahead of the caller's
                // source.
                std::snprintf(head, sizeof head, ".org 0%X\n", static_cast<unsigned>(*org));
                result = AssembleText(std::string(head) + source, name, {});
                for (AsmError& e : result.errors)
                    if (e.line > 0) --e.line;
            } else {
                result = AssembleText(source, name, {});
            }
            if (!result.errors.empty()) RaiseAsmError(asmError, result);
            return py::bytes(reinterpret_cast<const char*>(result.image.data()), result.image.size());
        },
        py::arg("source"), py::arg("org") = py::none(), py::arg("name") = "<source>");

    m.def(
        "disassemble",
        [](py::bytes data, long long org) {
            const std::string bytes = data;
            // org 0xFFF0 with 16 bytes ends exactly at 0x10000 and passes; with 17 bytes it
            // raises.
            if (org < 0 || org + static_cast<long long>(bytes.size()) > 0x10000)
                throw py::value_error("the image must lie within 0..0xFFFF");
            DisOptions options;
            options.org = static_cast<Word>(org);
            return DisassembleImage(std::vector<Byte>(bytes.begin(), bytes.end()), options);
        },
        py::arg("data"), py::arg("org"));
}

py::object AttachedMachineObject(const AttachedMachine& attached) {
    // py::cast of a unique_ptr hands ownership of the PyMachine to Python. Its ScriptMachine
    // refuses to bind if a machine is already open.
    return py::cast(std::make_unique<PyMachine>(attached));
}

// Drops the callables, then lets go of the front end's machine. After this, every call on the
// object is refused as closed.
void ReleaseAttachedMachine(py::handle machine) {
    PyMachine& m = machine.cast<PyMachine&>();
    m.breakHandlers.clear();
    m.watchHandlers.clear();
    m.machine.Release();
}

} // namespace ravo
