// The main window's comforts: the commands of the context menu and their keys, pause,
// fast-forward, screenshots, paste, zoom, the key list and the host keys drawn pressed. What
// they decide without a toolkit lives in Commands, Session, Typing and Comforts; this ties it to
// events.
#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSaveFile>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

#include "window/Debug.h"
#include "frontend/Comforts.h"
#include "frontend/RunSleep.h"
#include "window/Main.h"
#include "frontend/Driver.h"
#include "frontend/Typing.h"
#include "machine/HostFile.h"
#include "machine/Keyboard.h"
#include "machine/Smp.h"

namespace ravo {

// Each command of the table bound to its slot.
CommandSlot SlotOf(CommandAction action) {
    using A = CommandAction;
    switch (action) {
    case A::Pause:
        return {&TMainForm::TogglePause, &TMainForm::Paused};
    case A::FastForward:
        return {&TMainForm::ToggleFastForward, &TMainForm::FastForwarding};
    case A::Screenshot:
        return {&TMainForm::TakeScreenshot, nullptr};
    case A::SaveState:
        return {&TMainForm::SaveQuickState, nullptr};
    case A::LoadState:
        return {&TMainForm::LoadQuickState, nullptr};
    case A::SaveStateAs:
        return {&TMainForm::SaveStateAs, nullptr};
    case A::LoadStateFrom:
        return {&TMainForm::LoadStateFrom, nullptr};
    case A::Paste:
        return {&TMainForm::PasteClipboard, nullptr};
    case A::ZoomIn:
        return {&TMainForm::ZoomIn, nullptr};
    case A::ZoomOut:
        return {&TMainForm::ZoomOut, nullptr};
    case A::ActualSize:
        return {&TMainForm::ZoomReset, nullptr};
    case A::SwapLabels:
        return {&TMainForm::SwapOverlay, nullptr};
    case A::DebugWindow:
        return {&TMainForm::ShowDebugWindow, nullptr};
    case A::RunScript:
        return {&TMainForm::RunScriptFromMenu, nullptr};
    case A::StopScript:
        return {&TMainForm::StopScript, nullptr};
    case A::KeyList:
        return {&TMainForm::ShowKeyList, nullptr};
    case A::FullScreen:
        return {&TMainForm::ToggleFullScreen, &TMainForm::FullScreen};
    case A::Minimise:
        return {&TMainForm::Minimise, nullptr};
    case A::SaveSlot:
        return {nullptr, nullptr, &TMainForm::SaveSlot};
    case A::LoadSlot:
        return {nullptr, nullptr, &TMainForm::LoadSlot};
    case A::ResumeAtStart:
        return {&TMainForm::ToggleResumeAtStart, &TMainForm::ResumeAtStart};
    case A::Reset:
        return {&TMainForm::ResetFromMenu, nullptr};
    case A::InsertCartridge:
        return {nullptr, nullptr, &TMainForm::InsertCartridge};
    case A::NewCartridge:
        return {nullptr, nullptr, &TMainForm::NewCartridge};
    case A::EjectCartridge:
        return {nullptr, nullptr, &TMainForm::EjectCartridge};
    case A::OpenFolder:
        return {&TMainForm::OpenFolder, nullptr};
    case A::Settings:
        return {&TMainForm::ShowSettings, nullptr};
    }
    return {nullptr, nullptr};
}

namespace {

// The user's settings of the emulator itself; never the run folder's ravo.ini.
QSettings Preferences() { return QSettings(QStringLiteral("Ravo"), QStringLiteral("ravo")); }

constexpr int NoteMs = 3000; // how long a passing note stays
constexpr Qt::KeyboardModifiers CommandModifiers =
    Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

void Remember(std::vector<int>& keys, int key) {
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
}

bool IsModifierKey(int key) {
    return key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_AltGr ||
           key == Qt::Key_Meta || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

// The row whose key this is, and for a numbered row the number. Shift is not told apart, so
// that Ctrl++ zooms in as Ctrl+= does; either Enter key is Enter.
struct KeyCommand {
    const Command* command = nullptr;
    int number = 0;
};

KeyCommand CommandOf(int key, Qt::KeyboardModifiers modifiers) {
    if (key == Qt::Key_Plus) key = Qt::Key_Equal;
    if (key == Qt::Key_Underscore) key = Qt::Key_Minus;
    if (key == Qt::Key_Return) key = Qt::Key_Enter;
    modifiers &= CommandModifiers;
    for (const Command& c : Commands) {
        if (!c.key[0]) continue;
        const QKeyCombination k = QKeySequence(QString::fromLatin1(c.key))[0];
        if ((k.keyboardModifiers() & CommandModifiers) != modifiers) continue;
        const int step = key - k.key();
        if (c.count ? step >= 0 && step < c.count : step == 0) return {&c, c.first + step};
    }
    return {};
}

} // namespace

bool IsHeldCommandKey(int key) {
    const Command* command = CommandOf(key, Qt::NoModifier).command;
    return command && command->kind == CommandKey::Held;
}

namespace {

QString NativeKey(const std::string& key) {
    return QKeySequence(QString::fromStdString(key)).toString(QKeySequence::NativeText);
}

// A row's key as the menu and the key list show it: a numbered row's first to last.
QString KeyText(const Command& c) {
    if (!c.key[0]) return QString();
    if (c.count)
        return NativeKey(NumberedKey(c, c.first)) + QStringLiteral(" to ") +
               NativeKey(NumberedKey(c, c.first + c.count - 1));
    const QString key = NativeKey(c.key);
    return c.kind == CommandKey::Held ? key + QStringLiteral(" (held)") : key;
}

} // namespace

void TMainForm::LoadPreferences() {
    QSettings settings = Preferences();
    drawHostKeys_ = settings.value(QStringLiteral("drawHostKeys"), true).toBool();
    SetZoom(StartZoom ? StartZoom : settings.value(QStringLiteral("zoom"), 1).toInt(), false);
    if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

// ---------------------------------------------------------------------------------------------
// Keys and the menu

// The held command's key (Tab) fast-forwards while it is down; a row's key runs it; keys with
// Ctrl or Alt and those keys themselves never reach the machine. Whatever is taken here is
// remembered, so that its release does not let go of the machine's key either.
bool TMainForm::HandleCommandKey(QKeyEvent* event) {
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & CommandModifiers;
    const KeyCommand found = CommandOf(key, modifiers);
    const Command* command = found.command;
    if (command && command->kind == CommandKey::Held) {
        Remember(withheld_, key);
        TabUpTimer.stop(); // the release before was the host's repeat
        if (!event->isAutoRepeat() && !tabHeld_ && !fast_) {
            tabHeld_ = true;
            SetFastForward(true);
        }
        return true;
    }
    if (command && command->kind == CommandKey::Face) return false;
    if (full_ && key == Qt::Key_Escape && !modifiers) { // the usual way out of full screen
        Remember(withheld_, key);
        ToggleFullScreen();
        return true;
    }
    if (command) {
        Remember(withheld_, key);
        if (!event->isAutoRepeat()) {
            const CommandSlot slot = SlotOf(command->action);
            if (slot.numbered)
                (this->*slot.numbered)(found.number);
            else
                (this->*slot.action)();
        }
        return true;
    }
    if (modifiers || IsModifierKey(key)) {
        Remember(withheld_, key);
        return true;
    }
    return false;
}

QMenu* TMainForm::CreateContextMenu() {
    auto* menu = new QMenu(this);
    QMenu* cartridges[SmpSlotCount] = {};
    for (const Command& c : Commands) {
        const CommandSlot slot = SlotOf(c.action);
        const QString name = QString::fromLatin1(c.name);
        if (c.count && c.key[0]) {
            // The state slots: one item for each, with the time it was saved.
            QMenu* sub = menu->addMenu(name);
            for (int n = c.first; n < c.first + c.count; ++n) {
                QAction* action = sub->addAction(SlotText(n) + '\t' + NativeKey(NumberedKey(c, n)));
                const auto run = slot.numbered;
                connect(action, &QAction::triggered, this, [this, run, n] { (this->*run)(n); });
            }
            continue;
        }
        if (c.count) {
            // The cartridge commands, gathered in a menu for each slot.
            for (int n = c.first; n < c.first + c.count; ++n) {
                QMenu*& sub = cartridges[n];
                if (!sub) sub = menu->addMenu(QStringLiteral("Cartridge in slot %1").arg(n));
                QAction* action = sub->addAction(name);
                const auto run = slot.numbered;
                connect(action, &QAction::triggered, this, [this, run, n] { (this->*run)(n); });
            }
            continue;
        }
        const QString key = KeyText(c);
        QAction* action = menu->addAction(key.isEmpty() ? name : name + '\t' + key);
        if (slot.checked) {
            action->setCheckable(true);
            action->setChecked((this->*slot.checked)());
        }
        const auto run = slot.action;
        connect(action, &QAction::triggered, this, [this, run] { (this->*run)(); });
        if (c.action == CommandAction::StopScript) action->setEnabled(ScriptRunning());
        if (c.action == CommandAction::OpenFolder) {
            QMenu* recent = menu->addMenu(QStringLiteral("Recent folders"));
            const QStringList folders = RecentFolders();
            recent->setEnabled(!folders.isEmpty());
            for (const QString& folder : folders)
                connect(recent->addAction(folder), &QAction::triggered, this,
                        [this, folder] { OpenFolderAt(folder); });
        }
    }
    menu->addSeparator();
    QAction* draw = menu->addAction(QStringLiteral("Draw host keys pressed"));
    draw->setCheckable(true);
    draw->setChecked(drawHostKeys_);
    connect(draw, &QAction::triggered, this, &TMainForm::ToggleDrawHostKeys);
    menu->addAction(QStringLiteral("Close"), this, &QWidget::close);
    return menu;
}

void TMainForm::contextMenuEvent(QContextMenuEvent* event) {
    StopPaste();
    QMenu* menu = CreateContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TMainForm::ShowKeyList() {
    static QDialog* list = nullptr;
    if (!list) {
        list = new QDialog(this);
        list->setWindowTitle(QStringLiteral("Ravo keys"));
        QString html = QStringLiteral("<table cellspacing=4>");
        for (const Command& c : Commands) {
            const QString key = KeyText(c);
            html +=
                QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>")
                    .arg(key.isEmpty() ? QStringLiteral("(menu)") : key.toHtmlEscaped(),
                         QString::fromLatin1(c.name) +
                             (c.count && !c.key[0] ? QStringLiteral(" (each slot)") : QString()));
        }
        html += QStringLiteral(
            "<tr><td><b>Right button</b></td><td>This menu of commands</td></tr>"
            "<tr><td><b>Other keys</b></td><td>The machine's: letters, digits, punctuation,<br>"
            "Enter, Backspace, Space, arrows, Page Up, Page Down, F6 to F9</td></tr></table>");
        auto* label = new QLabel(html, list);
        label->setTextFormat(Qt::RichText);
        auto* layout = new QVBoxLayout(list);
        layout->addWidget(label);
        connect(list, &QObject::destroyed, [] { list = nullptr; });
    }
    list->show();
    list->raise();
    list->activateWindow();
}

void TMainForm::ShowDebugWindow() { Host.ShowDebugger(); }

namespace {

// The title bar a window manager adds to a window it has not framed yet.
constexpr int UnframedTitleBar = 32;

// The debug window moved (and made smaller when the screen is) so that its frame lies wholly on
// the screen, clear of the face where there is room. A window not yet shown has no frame: a
// title bar is reckoned in for it.
void PlaceDebugForm() {
    const QRect m = MainForm->frameGeometry();
    const QRect inner = DebugForm->geometry();
    QRect frame = DebugForm->frameGeometry();
    if (frame == inner && !DebugForm->isVisible()) frame.setTop(frame.top() - UnframedTitleBar);
    const QScreen* s = MainForm->screen();
    const QRect a = s ? s->availableGeometry() : QRect(0, 0, 1 << 15, 1 << 15);
    const QRect lcd(MainForm->mapToGlobal(QPoint(LcdLeft, LcdTop) * MainForm->Zoom()),
                    QSize(LcdWidth, LcdHeight) * MainForm->Zoom());
    const Box at = PlaceDebugWindow({m.x(), m.y(), m.width(), m.height()},
                                    {lcd.x(), lcd.y(), lcd.width(), lcd.height()}, frame.width(),
                                    frame.height(), {a.x(), a.y(), a.width(), a.height()});
    const QSize extra = frame.size() - inner.size();
    if (at.width != frame.width() || at.height != frame.height())
        DebugForm->resize(at.width - extra.width(), at.height - extra.height());
    DebugForm->move(at.x, at.y);
}

} // namespace

void ShowDebugWindowBeside() {
    const bool place = DebugForm && MainForm && !DebugForm->isVisible();
    if (place) PlaceDebugForm();
    ShowDebugForm();
    // Once the window manager has framed it, a frame larger than reckoned is placed again.
    if (place)
        QTimer::singleShot(250, DebugForm, [] {
            if (!DebugForm || !MainForm || !DebugForm->isVisible()) return;
            const QScreen* s = MainForm->screen();
            if (s && !s->availableGeometry().contains(DebugForm->frameGeometry())) PlaceDebugForm();
        });
}

// ---------------------------------------------------------------------------------------------
// Pause and fast-forward

bool TMainForm::Paused() const { return ravo::Paused(); }

void TMainForm::TogglePause() { SetPaused(!ravo::Paused()); }

void TMainForm::SetPaused(bool paused) {
    // A running script holds the machine and the timers (MainScript.cpp).
    if (paused == ravo::Paused() || !shown_ || scriptRunning_) return;
    if (paused) {
        SetFastForward(false);
        StopRealTimers();
        Pause(true);
    } else {
        Pause(false);
        StartRealTimers();
    }
    UpdateFace(QRect());
}

void TMainForm::ToggleFastForward() { SetFastForward(!fast_); }

// Fast, the window's four timers stand and one slice after another runs them all in virtual
// time; back at normal pace each goes on from its phase.
void TMainForm::SetFastForward(bool fast) {
    if (fast == fast_ || !shown_ || (fast && ravo::Paused()) || scriptRunning_) return;
    fast_ = fast;
    if (fast) {
        StopRealTimers();
        fastHostMs_ = fastVirtualMs_ = 0;
        fastRate_ = 0;
        FastTimer.start(0);
    } else {
        FastTimer.stop();
        StartRealTimers();
    }
    UpdateFace(QRect());
}

void TMainForm::OnFastTimer() {
    const std::uint64_t start = SteadyMs();
    fastVirtualMs_ += RunFast(FastSliceMs, &SteadyMs);
    fastHostMs_ += SteadyMs() - start;
    // The rate shown is measured over about half a second of host time.
    if (fastHostMs_ >= 500) {
        fastRate_ = static_cast<int>(fastVirtualMs_ / fastHostMs_);
        fastHostMs_ = fastVirtualMs_ = 0;
        UpdateFace(QRect());
    }
    if (LcdChanged) UpdateFace(QRect(LcdLeft, LcdTop, LcdWidth, LcdHeight));
    LcdChanged = false;
    SyncHostKey();
}

void TMainForm::KeepRealTimerPhases() {
    WakeRunTimer();
    KeepTimerPhase(RtcTimerId, RtcTimer.remainingTime());
    KeepTimerPhase(SecTimerId, SecTimer.isActive() ? SecTimer.remainingTime() : -1);
    KeepTimerPhase(RunTimerId, RunTimer.remainingTime());
    KeepTimerPhase(RefreshTimerId, RefreshTimer.isActive() ? RefreshTimer.remainingTime() : -1);
}

void TMainForm::StopRealTimers() {
    KeepRealTimerPhases();
    RtcTimer.setEnabled(false);
    SecTimer.stop();
    RunTimer.setEnabled(false);
    RefreshTimer.stop();
}

// Each timer first waits what is left of its interval; its handler then returns the whole
// interval, which the timer follows from there on.
void TMainForm::StartRealTimers() {
    if (RunTickSleep.asleep) WakeRunTicks(SteadyMs());
    rtcAsleep_ = false;
    RtcTimer.setInterval(static_cast<int>(TimerDueIn(RtcTimerId)));
    RtcTimer.setEnabled(true);
    SecTimer.start(static_cast<int>(TimerDueIn(SecTimerId)));
    RunTimer.setInterval(static_cast<int>(TimerDueIn(RunTimerId)));
    RunTimer.setEnabled(true);
    RefreshTimer.start(static_cast<int>(TimerDueIn(RefreshTimerId)));
}

// ---------------------------------------------------------------------------------------------
// The notice on the face

QString TMainForm::Notice() const {
    if (ravo::Paused()) return QStringLiteral("PAUSED");
    if (fast_)
        return fastRate_ > 0 ? QStringLiteral("FAST-FORWARD x%1").arg(fastRate_)
                             : QStringLiteral("FAST-FORWARD");
    return note_;
}

// Over the face's top edge, where the case is plain: as wide as the LCD, or wider for a long
// note (a whole path), and at most as wide as the face less its margins.
QRect TMainForm::NoticeRect() const {
    QFont font = this->font();
    font.setPixelSize(13);
    font.setBold(true);
    const int text = QFontMetrics(font).horizontalAdvance(Notice()) + 16;
    const int width = std::clamp(text, LcdWidth, ClientWidth - 2 * LcdLeft);
    return QRect(QPoint(LcdLeft, 18) * zoom_, QSize(width, 24) * zoom_);
}

void TMainForm::ShowNote(const QString& note) {
    UpdateFace(QRect()); // the old note's place, which may be wider
    note_ = note;
    if (!note.isEmpty()) NoteTimer.start(NoteMs);
    UpdateFace(QRect());
}

// An empty rectangle stands for the notice's own.
void TMainForm::UpdateFace(const QRect& faceRect) {
    if (full_) {
        update(); // scaled: the whole screen is drawn again
        return;
    }
    if (faceRect.isEmpty()) {
        update(NoticeRect());
        return;
    }
    update(QRect(faceRect.topLeft() * zoom_, faceRect.size() * zoom_));
}

// ---------------------------------------------------------------------------------------------
// Screenshots, paste, zoom

void TMainForm::TakeScreenshot() { SaveScreenshot(); }

QString TMainForm::SaveScreenshot() {
    QPainter(&FaceBuffer).drawImage(LcdLeft, LcdTop, LcdBitmap);
    const std::string folder = ScreenshotFolder.empty() ? WorkDir : ScreenshotFolder;
    if (!ScreenshotFolder.empty())
        QDir().mkpath(QFile::decodeName(QByteArray::fromStdString(folder)));
    const std::string path = FullPath(ScreenshotPath(folder, Host.LocalTime()));
    const QString name = QFile::decodeName(QByteArray::fromStdString(path));
    // Written beside its place and renamed in: never half a picture under the name.
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly) || !FaceBuffer.save(&file, "PNG") || !file.commit()) {
        std::fprintf(stderr, "ravo: cannot save the screenshot %s: %s\n", path.c_str(),
                     file.errorString().toLocal8Bit().constData());
        ShowNote(QStringLiteral("Screenshot not saved: ") + file.errorString());
        return QString();
    }
    std::fprintf(stderr, "ravo: screenshot saved as %s\n", path.c_str());
    ShowNote(QStringLiteral("Screenshot saved as ") + name);
    return name;
}

void TMainForm::PasteClipboard() { PasteText(QApplication::clipboard()->text()); }

void TMainForm::PasteText(const QString& text) {
    PastedText pasted = PasteKeys(text.toStdString());
    if (pasted.skipped > 0) {
        std::fprintf(stderr, "ravo: paste: %d character%s that no key types skipped\n",
                     pasted.skipped, pasted.skipped == 1 ? "" : "s");
        ShowNote(QStringLiteral("%1 character%2 skipped")
                     .arg(pasted.skipped)
                     .arg(pasted.skipped == 1 ? "" : "s"));
    }
    StartPaste(std::move(pasted.keys));
}

void TMainForm::ZoomIn() { SetZoom(zoom_ + 1, true); }
void TMainForm::ZoomOut() { SetZoom(zoom_ - 1, true); }
void TMainForm::ZoomReset() { SetZoom(1, true); }

void TMainForm::SetZoom(int zoom, bool remember) {
    const QScreen* s = screen();
    const QRect area = s ? s->availableGeometry() : QRect(0, 0, 1 << 15, 1 << 15);
    zoom_ = FitZoom(zoom, ClientWidth, ClientHeight, area.width(), area.height());
    if (remember) Preferences().setValue(QStringLiteral("zoom"), zoom_);
    if (full_) return; // the window's size when full screen ends
    setFixedSize(ClientWidth * zoom_, ClientHeight * zoom_);
    // Kept whole on the screen.
    const QRect frame = frameGeometry();
    QPoint at = pos();
    at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - frame.width())));
    at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - frame.height())));
    if (at != pos()) move(at);
    update();
}

// ---------------------------------------------------------------------------------------------
// Host keys drawn pressed

void TMainForm::ToggleDrawHostKeys() {
    drawHostKeys_ = !drawHostKeys_;
    Preferences().setValue(QStringLiteral("drawHostKeys"), drawHostKeys_);
    SyncHostKey();
}

// The key the host keyboard (or a paste) holds is drawn pressed as the pointer's is; a key that
// both hold is drawn once.
void TMainForm::SyncHostKey() {
    const int want =
        drawHostKeys_ && KeyboardKey > ResetKey && KeyboardKey <= FaceKeys ? KeyboardKey : 0;
    if (want == hostDrawn_) return;
    const int old = hostDrawn_;
    hostDrawn_ = want;
    if (old && old != PointerKey) RaiseKeyPicture(old);
    if (want && want != PointerKey) PressKeyPicture(want);
}

void TMainForm::PressKeyPicture(int key) {
    const KeyPlace place = PlaceOfKey(key);
    MoveKeyLabel(place, 4, 5);
    DrawKey(place.block, place.x, place.y, true);
}

void TMainForm::RaiseKeyPicture(int key) {
    const KeyPlace place = PlaceOfKey(key);
    MoveKeyLabel(place, 5, 4);
    DrawKey(place.block, place.x, place.y, false);
}

} // namespace ravo
