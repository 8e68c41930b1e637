#include "window/Main.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "frontend/Comforts.h"
#include "frontend/Driver.h"
#include "frontend/RunSleep.h"
#include "frontend/Typing.h"
#include "machine/HostFile.h"
#include "machine/Keyboard.h"
#include "machine/Rtc.h"
#include "window/Debug.h"

namespace ravo {

TMainForm* MainForm = nullptr;
std::optional<std::string> (*AskStateFileName)(bool save);

namespace {

const QString BoxTitle = QStringLiteral("Ravo emulator");

// Boxes and dialogs hang on whatever window is active; at start-up there is none yet.
QWidget* DialogParent() { return QApplication::activeWindow(); }

// The box shows the message; stderr also gets the file's full path, which the box leaves out.
void WarningBox(const std::string& text, const std::string& path) {
    std::fprintf(stderr, "ravo: %s\n", MessageLine(text, path).c_str());
    for (const std::string& name : AnnouncedMissing)
        if (text == "Failed to load the file " + name) return; // the start-up box named it
    QMessageBox::warning(DialogParent(), BoxTitle, QString::fromStdString(text), QMessageBox::Ok);
}

void ErrorBox(const std::string& text, const std::string& path) {
    std::fprintf(stderr, "ravo: %s\n", MessageLine(text, path).c_str());
    QMessageBox::critical(DialogParent(), BoxTitle, QString::fromStdString(text), QMessageBox::Ok);
}

std::optional<std::string> RomSaveDialog() {
    const QString folder = WorkDir.empty() ? QDir::currentPath()
                                           : QFile::decodeName(QByteArray::fromStdString(WorkDir));
    const QString path =
        QFileDialog::getSaveFileName(DialogParent(), QStringLiteral("Save the modified ROM image"),
                                     QDir(folder).filePath(QStringLiteral("rom.bin")),
                                     QStringLiteral("Binary files (*.bin *.BIN)"));
    if (path.isEmpty()) return std::nullopt;
    return QFile::encodeName(path).toStdString();
}

// The save dialog adds ".state" to a name without an ending itself, so that it asks before it
// replaces that file.
std::optional<std::string> StateFileDialog(bool save) {
    const QString folder = WorkDir.empty() ? QDir::currentPath()
                                           : QFile::decodeName(QByteArray::fromStdString(WorkDir));
    QFileDialog dialog(
        DialogParent(),
        save ? QStringLiteral("Save the machine state") : QStringLiteral("Load a machine state"),
        QDir(folder).absolutePath(), QStringLiteral("Ravo states (*.state);;All files (*)"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save) dialog.setDefaultSuffix(QStringLiteral("state"));
    dialog.selectFile(QString::fromLatin1(QuickStateFileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return QFile::encodeName(dialog.selectedFiles().first()).toStdString();
}

// What a bitmap shows until a skin file is loaded into it: a plain case colour.
const QColor BlankSkin(0x2A, 0x2C, 0x30);

QImage BlankBitmap(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(BlankSkin);
    return image;
}

constexpr QRgb Lime = qRgb(TransparentRed, TransparentGreen, TransparentBlue);

// Qt's keys for the virtual keys of the host keyboard's table.
constexpr struct {
    int qt;
    int virtualKey;
} QtVirtualKeys[] = {
    {Qt::Key_Backspace, VkBack}, {Qt::Key_Return, VkReturn}, {Qt::Key_Enter, VkReturn},
    {Qt::Key_Space, VkSpace},    {Qt::Key_PageUp, VkPrior},  {Qt::Key_PageDown, VkNext},
    {Qt::Key_Left, VkLeft},      {Qt::Key_Up, VkUp},         {Qt::Key_Right, VkRight},
    {Qt::Key_Down, VkDown},      {Qt::Key_F2, VkF2},         {Qt::Key_F3, VkF3},
    {Qt::Key_F6, VkF6},          {Qt::Key_F7, VkF7},         {Qt::Key_F8, VkF8},
    {Qt::Key_F9, VkF9},
};

int VirtualKeyOf(int qtKey) {
    for (const auto& k : QtVirtualKeys)
        if (k.qt == qtKey) return k.virtualKey;
    return 0;
}

// The window pixel under the pointer: a fractional position (a scaled screen) belongs to the
// pixel it falls in.
QPoint PixelAt(const QPointF& position) {
    return {static_cast<int>(std::floor(position.x())), static_cast<int>(std::floor(position.y()))};
}

} // namespace

void InstallWindowSeams() {
    ArmMessages(&WarningBox, &ErrorBox);
    ArmRomSaveDialog(&RomSaveDialog);
    AskStateFileName = &StateFileDialog;
}

TMainForm::TMainForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    MainForm = this;
    setWindowTitle(QStringLiteral("Ravo"));
    setFixedSize(ClientWidth, ClientHeight);
    // Every pixel is painted each time: no background fill first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The window takes the keys itself; it has no controls to hand them to.
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true); // a state or an image dropped on the face
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - QPoint(ClientWidth / 2, ClientHeight / 2));

    // Each timer runs its row of the session's table and follows the interval it returns.
    RtcTimer.setInterval(static_cast<int>(SessionTimers[RtcTimerId].intervalMs));
    RtcTimer.setOnTimer([this] { OnRtcTimer(); });
    // The clock counts these ticks as seconds; a coarse timer would let it drift.
    SecTimer.setTimerType(Qt::PreciseTimer);
    SecTimer.setInterval(static_cast<int>(SessionTimers[SecTimerId].intervalMs));
    connect(&SecTimer, &QTimer::timeout, this, &TMainForm::OnSecTimer);
    RunTimer.setInterval(static_cast<int>(SessionTimers[RunTimerId].intervalMs));
    RunTimer.setOnTimer([this] { OnRunTimer(); });
    RefreshTimer.setInterval(static_cast<int>(SessionTimers[RefreshTimerId].intervalMs));
    connect(&RefreshTimer, &QTimer::timeout, this, &TMainForm::OnRefreshTimer);
    connect(&FastTimer, &QTimer::timeout, this, &TMainForm::OnFastTimer);
    // A busy window may see a repeat of a held key as a release: Tab counts as let go only
    // when no press follows soon.
    TabUpTimer.setSingleShot(true);
    TabUpTimer.setInterval(60);
    connect(&TabUpTimer, &QTimer::timeout, this, [this] {
        tabHeld_ = false;
        SetFastForward(false);
    });
    NoteTimer.setSingleShot(true);
    connect(&NoteTimer, &QTimer::timeout, this, [this] { ShowNote(QString()); });

    // Input to any of the application's windows wakes a sleeping run tick before it acts.
    qApp->installEventFilter(this);

    LoadPreferences();
    FormCreate();
}

TMainForm::~TMainForm() {
    qApp->removeEventFilter(this);
    RunTickSleep.asleep = false;
    if (MainForm == this) MainForm = nullptr;
}

void TMainForm::FormCreate() {
    ScratchBitmap = QImage();
    FaceBuffer = BlankBitmap(FaceWidth, FaceHeight);
    LcdBitmap =
        QImage(&SessionLcd.pixels[0][0], LcdWidth, LcdHeight, LcdWidth, QImage::Format_Grayscale8);
    KeysBitmap = BlankBitmap(KeysWidth, KeysHeight);
    OverlayBitmap = BlankBitmap(OverlayWidth, OverlayHeight);
    PrepareMachine();
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TMainForm::FormShow() {
    LoadSkin();
    Pause(false);
    StopPaste();
    // The clock was set from the host's time just now: its first second ends with the host's.
    StartMachine(true);
    StartRealTimers();
    LcdChanged = true; // the first refresh puts the picture on the window
    ResumeExitState();
}

// A missing or unreadable skin file (a bitmap cut short among them) is a warning; the bitmap keeps
// its blank look and the emulator goes on.
void TMainForm::LoadSkin() {
    const auto load = [](const char* name, QImage& into) {
        const std::string path = WorkPath(name);
        QImage image;
        if (!FileExists(path) || !BitmapComplete(path) ||
            !image.load(QFile::decodeName(QByteArray::fromStdString(path)))) {
            Host.Warning(std::string("Failed to load the file ") + name, path);
            return false;
        }
        into = image.convertToFormat(QImage::Format_RGB32);
        return true;
    };
    load(KeysFileName, KeysBitmap);
    load(OverlayFileName, OverlayBitmap);
    if (load(FaceFileName, ScratchBitmap)) {
        QPainter(&FaceBuffer).drawImage(0, 0, ScratchBitmap);
        update();
    }
}

// Qt delivers this once: a closed window is hidden, and closing it again sends nothing.
void TMainForm::closeEvent(QCloseEvent* event) {
    // A script holds the machine: it is stopped first, and the window closes after it.
    if (DeferCloseForScript()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TMainForm::FormClose() {
    WakeRunTimer();
    SaveExitState();
    StopRun();
    FastTimer.stop();
    fast_ = false;
    StopPaste();
    RtcTimer.setEnabled(false);
    SecTimer.stop();
    RunTimer.setEnabled(false);
    RefreshTimer.stop();
    CloseMachine();
    // The bitmaps go with the window: a hidden window is not painted.
}

namespace {

// A timer takes the interval its handler returned: the clock's periodic tick follows the rate
// from the tick after a change. The threaded timer applies it once the handler has returned.
template <class Timer>
void Follow(Timer& timer, std::uint32_t interval) {
    if (static_cast<int>(interval) != timer.interval())
        timer.setInterval(static_cast<int>(interval));
}

} // namespace

// The clock's ticks may end the processor's wait: the run ticks due before them go first.
void TMainForm::OnRtcTimer() {
    WakeRunTimer();
    Follow(RtcTimer, FireTimer(RtcTimerId));
}

void TMainForm::OnSecTimer() {
    WakeRunTimer();
    Follow(SecTimer, FireTimer(SecTimerId));
}

namespace {

// While asleep the run timer still looks every so often: a change that no input event or clock
// tick woke it for (a script's own timer pressing a key) waits at most this long.
constexpr int SleepLookMs = 500;

// The debug window may show the machine live: the ticks go on while it is open.
bool MaySleep() { return RunTicksIdle() && !(DebugForm && DebugForm->isVisible()); }

} // namespace

void TMainForm::OnRunTimer() {
    if (RunTickSleep.asleep) {
        CatchUpRunTicks(SteadyMs());
        if (!MaySleep()) WakeRunTimer();
        return;
    }
    Follow(RunTimer, FireTimer(RunTimerId));
    SyncHostKey(); // a paste presses keys here
    if (RealTimersRunning() && MaySleep()) SleepRunTimer();
}

// Nothing but a clock's tick or the host can end the wait, and the screen cannot change before
// then: the last picture goes on the window, the refresh and (with no periodic rate, when its
// ticks do nothing) the clock's tick stop, and the run timer only looks now and then.
void TMainForm::SleepRunTimer() {
    const std::uint64_t now = SteadyMs();
    OnRefreshTimer();
    RefreshTimer.stop();
    if (RtcRate() == 0) {
        rtcDueMs_ = now + static_cast<std::uint64_t>(std::max(RtcTimer.remainingTime(), 0));
        RtcTimer.setEnabled(false);
        rtcAsleep_ = true;
    }
    RunTimer.setInterval(SleepLookMs); // inside its handler: once the handler returns
    SleepRunTicks(now);
}

bool TMainForm::RunTimerAsleep() const { return RunTickSleep.asleep; }

void TMainForm::WakeRunTimer() {
    if (!RunTickSleep.asleep) return;
    const std::uint64_t now = SteadyMs();
    const std::uint32_t next = WakeRunTicks(now);
    RunTimer.setInterval(static_cast<int>(next));
    RunTimer.setEnabled(true);
    RefreshTimer.start(static_cast<int>(SessionTimers[RefreshTimerId].intervalMs));
    if (rtcAsleep_) {
        // The clock's tick keeps its phase, as if it had gone on finding no rate.
        rtcAsleep_ = false;
        constexpr auto every = static_cast<std::uint64_t>(RtcIdleInterval);
        const std::uint64_t left =
            rtcDueMs_ > now ? rtcDueMs_ - now : every - (now - rtcDueMs_) % every;
        RtcTimer.setInterval(static_cast<int>(left));
        RtcTimer.setEnabled(true);
    }
    SyncHostKey();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (RunTickSleep.asleep) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::Drop:
        case QEvent::InputMethod:
        case QEvent::Close:
            WakeRunTimer();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// The LCD picture

// The session paints the picture; only a picture that changed goes to the window.
void TMainForm::OnRefreshTimer() {
    Follow(RefreshTimer, FireTimer(RefreshTimerId));
    if (LcdChanged) UpdateFace(QRect(LcdLeft, LcdTop, LcdWidth, LcdHeight));
    LcdChanged = false;
}

// FormPaint: the LCD picture goes into the face, the face onto the window, each face pixel a
// square of zoom x zoom window pixels; the notice stands over it.
void TMainForm::paintEvent(QPaintEvent* event) {
    QPainter(&FaceBuffer).drawImage(LcdLeft, LcdTop, LcdBitmap);
    QPainter painter(this);
    if (full_) {
        PaintFullScreen(painter);
        LcdChanged = false;
        return;
    }
    const QRect r = event->rect();
    const QRect face(r.x() / zoom_, r.y() / zoom_, (r.right() / zoom_) - r.x() / zoom_ + 1,
                     (r.bottom() / zoom_) - r.y() / zoom_ + 1);
    painter.drawImage(QRect(face.topLeft() * zoom_, face.size() * zoom_), FaceBuffer, face);
    const QString notice = Notice();
    if (!notice.isEmpty() && r.intersects(NoticeRect())) {
        QFont font = painter.font();
        font.setPixelSize(13 * zoom_);
        font.setBold(true);
        painter.setFont(font);
        painter.fillRect(NoticeRect(), QColor(0, 0, 0, 190));
        painter.setPen(Qt::white);
        const QRect place = NoticeRect();
        painter.drawText(
            place, Qt::AlignCenter,
            painter.fontMetrics().elidedText(notice, Qt::ElideMiddle, place.width() - 8 * zoom_));
    }
    LcdChanged = false;
}

// ---------------------------------------------------------------------------------------------
// Keys on the face

void TMainForm::FormMouseDown(Qt::MouseButton button, int X, int Y) {
    if (button != Qt::LeftButton) return;
    ReleaseKey(-1, -1);
    KeyPlace place{};
    if (!PressKeyAt(X, Y, place)) {
        StartWindowDrag(mapToGlobal(QPoint(X, Y) * zoom_));
        return;
    }
    if (PointerKey == hostDrawn_) return; // the host keyboard holds it down already
    MoveKeyLabel(place, 4, 5);
    DrawKey(place.block, place.x, place.y, true);
}

// The close and reset keys act when the button goes up on them. A machine key pops up at once;
// the machine sees it held until it has had its least hold of machine time.
void TMainForm::FormMouseUp(Qt::MouseButton button, int, int) {
    if (button != Qt::LeftButton) return;
    const int key = PointerKey;
    ReleaseKey(-1, -1);
    if (key == CloseKey)
        close();
    else if (key == ResetKey)
        ResetMachine();
}

// A key pops up as soon as the pointer leaves it; its release then does nothing.
void TMainForm::FormMouseMove(int X, int Y) { ReleaseKey(X, Y); }

void TMainForm::FormDeactivate() {
    ReleaseKey(-1, -1);
    HostKeyUp();
    withheld_.clear();
}

void TMainForm::ReleaseKey(int X, int Y) {
    KeyPlace place{};
    const int key = PointerKey;
    if (!LetGoOfKey(X, Y, place)) return;
    if (key == hostDrawn_) return; // still held on the host keyboard
    MoveKeyLabel(place, 5, 4);
    DrawKey(place.block, place.x, place.y, false);
}

void TMainForm::MoveKeyLabel(const KeyPlace& place, int from, int to) {
    const KeyBlock& b = KeyBlocks[place.block];
    ScratchBitmap = FaceBuffer.copy(place.x + from, place.y + from, b.width - 8, b.height - 8);
    QPainter(&FaceBuffer).drawImage(place.x + to, place.y + to, ScratchBitmap);
}

// The key's frame replaces the face's pixels except where the key picture is lime.
void TMainForm::DrawKey(int block, int x, int y, bool pressed) {
    const KeyBlock& b = KeyBlocks[block];
    ScratchBitmap =
        KeysBitmap.copy(b.sourceX + (pressed ? 0 : b.width), b.sourceY, b.width, b.height)
            .convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < ScratchBitmap.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(ScratchBitmap.scanLine(row));
        for (int col = 0; col < ScratchBitmap.width(); ++col)
            if ((line[col] | 0xFF000000u) == Lime) line[col] = 0;
    }
    QPainter(&FaceBuffer).drawImage(x, y, ScratchBitmap);
    UpdateFace(QRect(x, y, b.width, b.height));
}

// The window has no caption: a press off the keys moves it. The window manager does that where
// it can; elsewhere the window follows the pointer itself until the button goes up.
void TMainForm::StartWindowDrag(QPoint globalPos) {
    if (full_) return;
    if (QWindow* window = windowHandle(); window && window->startSystemMove()) return;
    dragging_ = true;
    dragOffset_ = globalPos - pos();
}

void TMainForm::mousePressEvent(QMouseEvent* event) {
    StopPaste();
    const QPoint p = PixelAt(FacePoint(event->position()));
    FormMouseDown(event->button(), p.x(), p.y());
}

void TMainForm::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragging_ = false;
    const QPoint p = PixelAt(FacePoint(event->position()));
    FormMouseUp(event->button(), p.x(), p.y());
}

void TMainForm::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        move(PixelAt(event->globalPosition()) - dragOffset_);
        return;
    }
    const QPoint p = PixelAt(FacePoint(event->position()));
    FormMouseMove(p.x(), p.y());
}

void TMainForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        FormDeactivate();
        SyncHostKey();
        // The release of a Tab held would go to another window.
        if (tabHeld_) {
            tabHeld_ = false;
            SetFastForward(false);
        }
    }
}

// F2: the face's label strips and the overlay's bands change places, so a second F2 gives the
// first look back.
void TMainForm::SwapOverlay() {
    for (int i = 0; i < LabelStrips; ++i) {
        const QRect strip(LabelStripX, LabelStripY[i], LabelStripWidth, LabelStripHeight);
        const int band = LabelStripHeight * i;
        const QImage onFace = FaceBuffer.copy(strip);
        ScratchBitmap = OverlayBitmap.copy(0, band, LabelStripWidth, LabelStripHeight);
        QPainter(&OverlayBitmap).drawImage(0, band, onFace);
        QPainter(&FaceBuffer).drawImage(strip.topLeft(), ScratchBitmap);
        UpdateFace(strip);
    }
}

// ---------------------------------------------------------------------------------------------
// Host keyboard

void TMainForm::FormKeyDown(int virtualKey) {
    switch (HostKeyDown(virtualKey)) {
    case HostKeyAction::SwapOverlay:
        SwapOverlay();
        break;
    case HostKeyAction::ShowDebugger:
        Host.ShowDebugger();
        break;
    default:
        break;
    }
}

// A Cyrillic letter (a Cyrillic host layout) or a sign takes the machine's alphabet or sign key
// first (TypeHostCharacter); the character travels on upper-cased as the map has it.
void TMainForm::FormKeyPress(char32_t& key) {
    TypeHostCharacter(key);
    key = UpperCaseKeyChar(key);
}

void TMainForm::FormKeyUp() { HostKeyUp(); }

// A key first goes down, then types its characters, as the host's own keyboard messages come.
// The window's own keys, and every key pressed with Ctrl or Alt, stop here.
void TMainForm::keyPressEvent(QKeyEvent* event) {
    StopPaste();
    if (!HandleCommandKey(event)) {
        FormKeyDown(VirtualKeyOf(event->key()));
        for (char32_t c : event->text().toUcs4()) FormKeyPress(c);
    }
    SyncHostKey();
}

// A held key repeats as presses alone: the machine must not see it let go in between. A key
// whose press the machine did not see is let go without it too.
void TMainForm::keyReleaseEvent(QKeyEvent* event) {
    if (event->isAutoRepeat()) return;
    if (const auto k = std::find(withheld_.begin(), withheld_.end(), event->key());
        k != withheld_.end()) {
        withheld_.erase(k);
        if (tabHeld_ && IsHeldCommandKey(event->key())) TabUpTimer.start();
        return;
    }
    FormKeyUp();
    SyncHostKey();
}

// ---------------------------------------------------------------------------------------------
// Saved states

void TMainForm::SaveQuickState() { SaveState(WorkPath(QuickStateFileName)); }

void TMainForm::LoadQuickState() {
    const std::string path = WorkPath(QuickStateFileName);
    if (!PathTaken(path)) {
        std::fprintf(stderr, "ravo: %s\n", NoQuickStateText);
        ShowNote(QString::fromLatin1(NoQuickStateText));
        return;
    }
    LoadState(path);
}

void TMainForm::SaveStateAs() {
    if (!AskStateFileName) return;
    if (const std::optional<std::string> path = AskStateFileName(true))
        SaveState(StateFileWithEnding(*path));
}

void TMainForm::LoadStateFrom() {
    if (!AskStateFileName) return;
    if (const std::optional<std::string> path = AskStateFileName(false))
        LoadState(StateFileToLoad(*path));
}

// Each outcome is a note on the face and a line on stderr; a failure is a warning box too.
void TMainForm::SaveState(const std::string& path) {
    if (RealTimersRunning()) KeepRealTimerPhases();
    std::string error;
    const QString name = QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).fileName();
    if (!ravo::SaveState(path, error)) {
        Host.Warning("Failed to save the state: " + error, path);
        ShowNote(QStringLiteral("State not saved: ") + QString::fromStdString(error));
        return;
    }
    std::fprintf(stderr, "ravo: state saved to %s\n", FullPath(path).c_str());
    ShowNote(QStringLiteral("State saved to ") + name);
}

// Each timer starts again as far into its interval as the state says (paused or fast, when the
// real timers start again); its handler gives it its own interval back when it fires.
void TMainForm::LoadState(const std::string& path) {
    std::string error;
    const QString name = QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).fileName();
    if (!ravo::LoadState(path, error)) {
        Host.Warning("Failed to load the state: " + error, path);
        ShowNote(QStringLiteral("State not loaded: ") + QString::fromStdString(error));
        return;
    }
    if (RealTimersRunning()) StartRealTimers();
    FinishRunTick(); // a run tick that a headless run cut short
    update();
    std::fprintf(stderr, "ravo: state loaded from %s\n", FullPath(path).c_str());
    ShowNote(QStringLiteral("State loaded from ") + name);
}

} // namespace ravo
