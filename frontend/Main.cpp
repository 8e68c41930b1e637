#include "frontend/Main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>

#include "frontend/MainCore.h"
#include "machine/Keyboard.h"
#include "machine/Rtc.h"

namespace ravo {

TMainForm* MainForm = nullptr;

namespace {

const QString BoxTitle = QStringLiteral("Ravo emulator");

// Boxes and dialogs hang on whatever window is active; at start-up there is none yet.
QWidget* DialogParent() { return QApplication::activeWindow(); }

void WarningBox(const std::string& text) {
    QMessageBox::warning(DialogParent(), BoxTitle, QString::fromStdString(text), QMessageBox::Ok);
}

void ErrorBox(const std::string& text) {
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

} // namespace

void InstallWindowSeams() {
    Host.Warning = &WarningBox;
    Host.Error = &ErrorBox;
    Host.AskRomFileName = &RomSaveDialog;
}

TMainForm::TMainForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    MainForm = this;
    setWindowTitle(QStringLiteral("Ravo"));
    setFixedSize(ClientWidth, ClientHeight);
    // Every pixel is painted each time: no background fill first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - QPoint(ClientWidth / 2, ClientHeight / 2));

    RunTimer.setInterval(10);
    RunTimer.setOnTimer(&ravo::OnRunTimer);
    RtcTimer.setInterval(RtcIdleInterval);
    RtcTimer.setOnTimer([this] { OnRtcTimer(); });
    RefreshTimer.setInterval(32);
    connect(&RefreshTimer, &QTimer::timeout, this, &TMainForm::OnRefreshTimer);
    // The clock counts these ticks as seconds; a coarse timer would let it drift.
    SecTimer.setTimerType(Qt::PreciseTimer);
    SecTimer.setInterval(1000);
    connect(&SecTimer, &QTimer::timeout, this, &TMainForm::OnSecTimer);

    FormCreate();
}

TMainForm::~TMainForm() {
    if (MainForm == this) MainForm = nullptr;
}

void TMainForm::FormCreate() {
    // The face's bitmaps are created here once the skin exists.
    StartUp();
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TMainForm::FormShow() {
    ReleaseKeys(); // the face's drawn key state is cleared here too once the face exists
    ResetRunControl();
    // The face pictures are loaded and the LCD picture prepared here once they exist.
    MachineReset();
    RtcTimer.setEnabled(true);
    SecTimer.start();
    RunTimer.setEnabled(true);
    RefreshTimer.start();
    // The LCD picture is marked ready for repainting here.
}

// Qt delivers this once: a closed window is hidden, and closing it again sends nothing.
void TMainForm::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TMainForm::FormClose() {
    RunStopped = true;
    RtcTimer.setEnabled(false);
    SecTimer.stop();
    RunTimer.setEnabled(false);
    RefreshTimer.stop();
    ShutDownDevices();
    SaveModifiedRom();
    // The bitmaps are released here; nothing paints with them afterwards.
}

// The interval follows the clock's rate from the tick after a change; the timer applies a new
// interval once this handler has returned.
void TMainForm::OnRtcTimer() {
    const int interval = RtcTimerTick();
    if (interval != RtcTimer.interval()) RtcTimer.setInterval(interval);
}

void TMainForm::OnRefreshTimer() {
    // Repaints the changed bytes of display memory into the LCD picture.
}

void TMainForm::OnSecTimer() { RtcSecond(); }

void TMainForm::paintEvent(QPaintEvent*) {
    // Until the face is drawn, a plain dark surface.
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x20, 0x22, 0x24));
}

} // namespace ravo
