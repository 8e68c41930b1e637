// The web page's machine: the same session as the window's and the runner's, driven from the
// page's script through these plain C entries. The page owns time (it calls ravo_advance with the
// milliseconds that passed), the face's drawing, the files' storage and the compression of saved
// states; everything the machine decides stays in the core.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchMachine.h"
#include "debugger/Symbols.h"
#include "frontend/Console.h"
#include "frontend/Driver.h"
#include "frontend/Face.h"
#include "frontend/KeyHold.h"
#include "frontend/LcdPicture.h"
#include "frontend/Session.h"
#include "frontend/StateFile.h"
#include "frontend/Typing.h"
#include "machine/Host.h"
#include "machine/Keyboard.h"
#include "machine/Past.h"
#include "processor/cpu.h"
#include "tools/ravo-asm/AsmTool.h"

namespace ravo {
namespace {

// The page's own folder in its file system, kept in the browser's storage by the page.
constexpr const char* WebFolder = "/ravo";

std::string LastError;
std::vector<Byte> Output;
std::string TextOutput;

// The body is JavaScript, which the formatter would take apart.
// clang-format off
EM_JS(void, PageMessage, (int error, const char* text), {
    Module.ravoMessage(error !== 0, UTF8ToString(text));
});
// clang-format on

void ShowWarning(const std::string& text, const std::string& path) {
    PageMessage(0, MessageLine(text, path).c_str());
}
void ShowError(const std::string& text, const std::string& path) {
    PageMessage(1, MessageLine(text, path).c_str());
}

// Hands bytes to the page, which copies them out: they stay valid until the next call that gives.
Byte* Give(std::vector<Byte> bytes, int* size) {
    Output = std::move(bytes);
    *size = static_cast<int>(Output.size());
    return Output.data();
}

} // namespace
} // namespace ravo

using namespace ravo;

extern "C" {

// Opens the session on the page's folder. With fixed set, the clock is set from the date and
// time given (the page's test mode); else from the browser's local time, its seconds aligned
// with the host's.
EMSCRIPTEN_KEEPALIVE void ravo_open(int fixed, int year, int month, int day, int dayOfWeek,
                                    int hour, int minute, int second) {
    UseRunFolder(WebFolder);
    // The page has no debugger to step back with: keeping the machine's past would only cost
    // memory and copies.
    ArmPast(false);
    ArmMessages(&ShowWarning, &ShowError);
    if (fixed) ArmClock({year, month, day, dayOfWeek, hour, minute, second});
    // The browser may hand over a key's press and its release at the same moment of machine time
    // (its timers held back while a finger is down): every key, the keyboard's too, is held at
    // least the least hold.
    HostKeyHoldMs = MinKeyHoldMs;
    Pause(false);
    OpenMachine(!fixed);
}

// The folder the session runs in, which the page mounts on the browser's storage before
// ravo_open.
EMSCRIPTEN_KEEPALIVE const char* ravo_folder() { return WebFolder; }

// The ROM images or the cartridges changed under the page: everything read again, as at start.
EMSCRIPTEN_KEEPALIVE void ravo_reopen(int fixed) {
    CloseMachine();
    OpenMachine(!fixed);
}

// The reset key (the amber one at the top left), and a new cartridge put in.
EMSCRIPTEN_KEEPALIVE void ravo_reset(int fixed) {
    PressReset(!fixed);
}

// Machine time passes by ms, every timer firing as it falls due; one due at the very end fires at
// the next call, after what the page does at that moment (a key pressed), as in the headless
// runner. Returns whether the LCD picture changed since the last call.
EMSCRIPTEN_KEEPALIVE int ravo_advance(double ms) {
    if (ms > 0) PassTime(static_cast<std::uint64_t>(ms));
    const bool changed = LcdChanged;
    LcdChanged = false;
    return changed;
}

// The timers due now fire, as the headless runner ends its run.
EMSCRIPTEN_KEEPALIVE void ravo_fire_due() { FireDue(); }

EMSCRIPTEN_KEEPALIVE void ravo_pause(int paused) { Pause(paused != 0); }

// Fast-forward: run ticks as fast as the browser runs them for budgetMs of its time; the virtual
// milliseconds that passed.
EMSCRIPTEN_KEEPALIVE double ravo_run_fast(int budgetMs) {
    return static_cast<double>(RunFast(static_cast<std::uint32_t>(budgetMs), &SteadyMs));
}

// Types text (UTF-8) through the machine's keyboard as time passes; the characters no key types.
EMSCRIPTEN_KEEPALIVE int ravo_paste(const char* text) {
    PastedText pasted = PasteKeys(text);
    StartPaste(std::move(pasted.keys));
    return pasted.skipped;
}

EMSCRIPTEN_KEEPALIVE void ravo_stop_paste() { StopPaste(); }

// A key typed by its virtual-key code (Backspace, an arrow), as a paste of one key: the text
// field of the narrow layout sends what a character cannot say.
EMSCRIPTEN_KEEPALIVE void ravo_type_key(int virtualKey) { StartPaste({InputKey{0, virtualKey}}); }

// A paste or a typed key is still being typed: what comes next waits for it.
EMSCRIPTEN_KEEPALIVE int ravo_pasting() { return Pasting() ? 1 : 0; }

// The LCD picture, LcdWidth x LcdHeight grey bytes, as the refresh timer painted it.
EMSCRIPTEN_KEEPALIVE const Byte* ravo_lcd_pixels() { return &SessionLcd.pixels[0][0]; }

// The LCD picture as text ('#' dark), painted whole from display memory first, as the headless
// runner prints it.
EMSCRIPTEN_KEEPALIVE const char* ravo_lcd_text() {
    ForgetPaintedLcd();
    PaintLcd(SessionLcd);
    TextOutput = LcdText(SessionLcd);
    return TextOutput.c_str();
}

// ---------------------------------------------------------------------------------------------
// The face

// A press of the pointer at face point (x, y): the key it holds now, 0 when it missed the keys.
EMSCRIPTEN_KEEPALIVE int ravo_pointer_down(int x, int y) {
    KeyPlace place{};
    return PressKeyAt(x, y, place);
}

// The pointer moved to (x, y), or left the face ((-1, -1)): a key it held lets go unless the
// point still lies on it.
EMSCRIPTEN_KEEPALIVE void ravo_pointer_move(int x, int y) {
    KeyPlace place{};
    LetGoOfKey(x, y, place);
}

// The button went up: the key it let go of, which was still under the pointer (the page resets
// the machine for the reset key), 0 for none. The machine sees a machine key held until it has
// had its least hold.
EMSCRIPTEN_KEEPALIVE int ravo_pointer_up() {
    const int key = PointerKey;
    KeyPlace place{};
    LetGoOfKey(-1, -1, place);
    return key;
}

// The key the pointer holds, drawn pressed; the machine's MouseKey may hold it a little longer.
EMSCRIPTEN_KEEPALIVE int ravo_mouse_key() { return PointerKey; }
EMSCRIPTEN_KEEPALIVE int ravo_keyboard_key() { return KeyboardKey; }

// Where key 1..63 is drawn and where its pictures are in the keys picture: x, y, width, height,
// sourceX, sourceY into out[0..5].
EMSCRIPTEN_KEEPALIVE void ravo_key_place(int key, int* out) {
    const KeyPlace place = PlaceOfKey(key);
    const KeyBlock& b = KeyBlocks[place.block];
    const int values[6] = {place.x, place.y, b.width, b.height, b.sourceX, b.sourceY};
    std::memcpy(out, values, sizeof values);
}

// A host key went down, by its virtual-key code: 0 nothing, 1 a machine key, 2 the label swap
// (F2), 3 the debug window, which the page has not.
EMSCRIPTEN_KEEPALIVE int ravo_key_down(int virtualKey) {
    return static_cast<int>(HostKeyDown(virtualKey));
}

// A character the host key typed: a Cyrillic letter or a sign takes the machine's alphabet or
// sign key first.
EMSCRIPTEN_KEEPALIVE void ravo_key_char(int c) { TypeHostCharacter(static_cast<char32_t>(c)); }

EMSCRIPTEN_KEEPALIVE void ravo_key_up() { HostKeyUp(); }

// The page lost the focus: nothing stays held.
EMSCRIPTEN_KEEPALIVE void ravo_let_go() {
    KeyPlace place{};
    LetGoOfKey(-1, -1, place);
    HostKeyUp();
}

// ---------------------------------------------------------------------------------------------
// Saved states: the page compresses and inflates (the zlib format), the core does the rest.

EMSCRIPTEN_KEEPALIVE const char* ravo_error() { return LastError.c_str(); }

// The state's body, uncompressed; null with ravo_error set when the machine cannot be saved.
EMSCRIPTEN_KEEPALIVE Byte* ravo_state_body(int* size) {
    std::vector<Byte> body;
    if (!StateBody(body, LastError)) return nullptr;
    return Give(std::move(body), size);
}

// The whole file for a body of bodySize bytes compressed into stored.
EMSCRIPTEN_KEEPALIVE Byte* ravo_state_file(int bodySize, const Byte* stored, int storedSize,
                                           int* size) {
    return Give(WrapStateBody(static_cast<std::uint32_t>(bodySize), stored,
                              static_cast<std::size_t>(storedSize)),
                size);
}

// Checks a file: its body's size once inflated, and where its compressed bytes lie (out[0]
// offset, out[1] size); -1 with ravo_error set when it is refused.
EMSCRIPTEN_KEEPALIVE int ravo_state_check(const Byte* data, int size, int* out) {
    StateHeader h;
    if (!CheckStateFile(data, static_cast<std::size_t>(size), h, LastError)) return -1;
    out[0] = static_cast<int>(h.storedOffset);
    out[1] = static_cast<int>(h.storedSize);
    return static_cast<int>(h.bodySize);
}

// Decodes an inflated body and puts it into the session; nothing changes when it is refused.
EMSCRIPTEN_KEEPALIVE int ravo_state_load(const Byte* body, int size) {
    return LoadStateBody(body, static_cast<std::size_t>(size), LastError) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// The page's assembler: ravo-asm itself on a source in the module's file system, the image over
// the ROM's range, its names beside it in symbols. Returns its exit status; its messages
// ("file:line:column: text" for the source's errors) are ravo_error's.

EMSCRIPTEN_KEEPALIVE int ravo_assemble(const char* source, const char* image, const char* symbols) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = AsmToolMain(
        {source, "-o", image, "--range", "8000:FEFF", "--symbols", symbols}, out, err);
    LastError = err.str() + out.str();
    return status;
}

// ---------------------------------------------------------------------------------------------
// The page's debugger: the console's commands, and the names of the folder's symbol files.

// Runs one console line; its output lines, each ended by a newline.
EMSCRIPTEN_KEEPALIVE const char* ravo_console(const char* line) {
    TextOutput.clear();
    for (const std::string& l : RunConsole(line)) TextOutput += l + '\n';
    return TextOutput.c_str();
}

// Reads the folder's symbol files into the debugger's names, shown in its listings as in
// ravo-run's; what was wrong, a line each.
EMSCRIPTEN_KEEPALIVE const char* ravo_load_names() {
    std::vector<std::string> warnings;
    LoadSymbolFolder(WebFolder, warnings);
    ShowNames(true);
    TextOutput.clear();
    for (const std::string& w : warnings) TextOutput += w + '\n';
    return TextOutput.c_str();
}

// ---------------------------------------------------------------------------------------------
// The benchmark page: a program's words into the benchmarks' bare machine, then steps.

EMSCRIPTEN_KEEPALIVE void ravo_bench_reset() { bench::ResetBenchMachine(); }

EMSCRIPTEN_KEEPALIVE void ravo_bench_put(int address, int word) {
    bench::PutProgramWord(static_cast<Word>(address), static_cast<Word>(word));
}

// Runs steps CpuStep calls from pc (a double: counts beyond 2^31 pass whole); returns PC at the
// end.
EMSCRIPTEN_KEEPALIVE int ravo_bench_run(int pc, double steps) {
    WriteRegister(PC, static_cast<Word>(pc));
    for (auto n = static_cast<std::uint64_t>(steps); n > 0; --n) CpuStep();
    return ReadRegister(PC);
}

} // extern "C"
