/*
 * Runs a Python script file in the program's embedded interpreter, passes its output line by line
 * to the host and reports how it ended. The built-in module "ravo" carries the program's bindings
 * plus a writer type whose write, flush and isatty let one C++ LineWriter stand in for both
 * sys.stdout and sys.stderr. RunScriptFile starts the interpreter once, swaps in the writer, puts
 * the script's folder at the head of sys.path and attaches a machine object. It then evaluates the
 * file as __main__, sorts any exception into a ScriptEnd, and undoes each change whichever way the
 * script ended.
 */
#include "python/ScriptRunner.h"

#include <filesystem>
#include <memory>

#include <pybind11/embed.h>

#include "python/Bindings.h"

namespace py = pybind11;

namespace {

// Text written to sys.stdout or sys.stderr, handed on a whole line at a time.
struct LineWriter {
    // May be empty, and Write and Flush then drop the text; RunScriptFile empties it before
    // returning.
    std::function<void(const std::string&)> print;
    // Text since the last newline: write("ab") then write("c\nd") prints "abc" and keeps "d".
    std::string pending;

    void Write(const std::string& text) {
        for (const char c : text) {
            if (c == '\n') {
                if (print) print(pending);
                pending.clear();
            } else {
                pending += c;
            }
        }
    }
    void Flush() {
        // A last line with no newline still reaches print, but an empty pending never prints an
        // empty line.
        if (!pending.empty() && print) print(pending);
        pending.clear();
    }
};

} // namespace

PYBIND11_EMBEDDED_MODULE(ravo, m) {
    ravo::BindRavoModule(m);
    py::class_<LineWriter, std::shared_ptr<LineWriter>>(m, "_LineWriter")
        .def("write",
             [](LineWriter& w, const std::string& text) {
                 w.Write(text);
                 // Python's write returns a count; this is the byte length of the converted
                 // string.
                 return text.size();
             })
        .def("flush", [](LineWriter&) {})
        .def("isatty", [](LineWriter&) { return false; });
}

namespace ravo {

namespace {

// One interpreter for the program's life: started by the first script, never finalized (a
// module's objects kept in C++ statics would outlive it). The program's own signal handlers
// stay: Ctrl+C in the terminal closes the window as before.
void StartInterpreter() {
    if (Py_IsInitialized()) return;
    // Later calls return at the check above, so every script shares this one interpreter and its
    // modules.
    py::initialize_interpreter(false);
}

} // namespace

ScriptEnd RunScriptFile(const std::string& path, const ScriptHost& host) {
    StartInterpreter();
    // Every Python call below, including the clean-up after the try, needs the GIL held.
    py::gil_scoped_acquire gil;
    auto writer = std::make_shared<LineWriter>();
    writer->print = host.print;
    ScriptEnd end = ScriptEnd::Finished;
    // What the script leaves behind is put back, whichever way it ends.
    py::module_ sys = py::module_::import("sys");
    py::module_ ravo = py::module_::import("ravo");
    // Saved so the last steps can put them back even after an exception.
    const py::object stdout_ = sys.attr("stdout"), stderr_ = sys.attr("stderr");
    const py::object writerObject = py::cast(writer);
    sys.attr("stdout") = writerObject;
    sys.attr("stderr") = writerObject;
    const std::string folder =
        std::filesystem::absolute(std::filesystem::path(path)).parent_path().string();
    // py::list wraps the sys.path list itself, so the insert changes the path the script's imports
    // search.
    py::list(sys.attr("path")).insert(0, folder);
    py::object machine;
    const auto printTraceback = [&](py::error_already_set& e) {
        const py::object lines = py::module_::import("traceback")
                                     .attr("format_exception")(e.type(), e.value(), e.trace());
        // format_exception gives text pieces ending in newlines, so each traceback line reaches
        // print through Write.
        for (const py::handle line : lines) writer->Write(line.cast<std::string>());
    };
    try {
        machine = AttachedMachineObject(AttachedMachine{host.between});
        ravo.attr("machine") = machine;
        py::dict globals;
        globals["__name__"] = "__main__";
        globals["__file__"] = path;
        globals["__builtins__"] = py::module_::import("builtins");
        globals["machine"] = machine;
        // With __name__ set to "__main__", the script's `if __name__ == "__main__":` blocks run.
        py::eval_file(path, globals);
    } catch (py::error_already_set& e) {
        if (e.matches(PyExc_SystemExit)) {
            // sys.exit(): an end, not an error, unless it says so.
            const py::object code = e.value().attr("code");
            // No code or integer 0 leaves Finished; sys.exit(2) prints "SystemExit: 2" and
            // sys.exit("bad") prints "SystemExit: bad", both ending as Raised.
            if (!code.is_none() && !(py::isinstance<py::int_>(code) && code.cast<long long>() == 0)) {
                writer->Write("SystemExit: " + py::str(code).cast<std::string>() + "\n");
                end = ScriptEnd::Raised;
            }
        } else if (e.matches(PyExc_KeyboardInterrupt) &&
                   py::str(e.value()).cast<std::string>() == ScriptStopped().what()) {
            end = ScriptEnd::Stopped;
        } else {
            printTraceback(e);
            end = ScriptEnd::Raised;
        }
    } catch (const ScriptStopped&) {
        end = ScriptEnd::Stopped;
    } catch (const std::exception& e) {
        writer->Write(std::string("Error: ") + e.what() + "\n");
        end = ScriptEnd::Raised;
    }
    // Flushed before the streams are restored, so a trailing partial line still reaches the host.
    writer->Flush();
    if (machine) ReleaseAttachedMachine(machine);
    if (py::hasattr(ravo, "machine")) py::delattr(ravo, "machine");
    py::list syspath(sys.attr("path"));
    // Popped only if the head is still this folder, so a script that reordered sys.path keeps its
    // own first entry.
    if (py::len(syspath) > 0 && py::str(syspath[0]).cast<std::string>() == folder)
        syspath.attr("pop")(0);
    sys.attr("stdout") = stdout_;
    sys.attr("stderr") = stderr_;
    // A writer that Python code still holds then drops its text instead of calling the host after
    // the run.
    writer->print = nullptr;
    return end;
}

} // namespace ravo
