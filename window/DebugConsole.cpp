// The debug window's console: the debugger's commands (frontend/Console.h) typed at a line
// between the panels and the strip, each echoed as "> COMMAND" with its output in the pane above
// it; Up and Down bring back the lines typed before. Also the runs of F11 and F10 on a waiting
// processor, which are the console's step and over, and the strip's note that the processor
// waits. Log points print into it as the machine runs.
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>

#include "window/Debug.h"
#include "debugger/Breakpoints.h"
#include "frontend/Console.h"
#include "frontend/Driver.h"
#include "frontend/LcdPicture.h"
#include "processor/cpu.h"

namespace ravo {

namespace {

constexpr int ConsoleLinesMax = 20000;

// The command line: Enter runs it, Up and Down walk the lines typed before.
class ConsoleEdit : public QLineEdit {
  public:
    explicit ConsoleEdit(QWidget* parent) : QLineEdit(parent) {}
    ConsoleHistory history;

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
            const auto line = event->key() == Qt::Key_Up ? history.Up() : history.Down();
            if (line) setText(QString::fromStdString(*line));
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

// A log point's line, as it happens: kept for the console, which shows it soon after.
void KeepLogLine(const std::string& line) {
    if (!DebugForm) return;
    // A log point hit on every step of a long run: the newest lines, as LogLines keeps them.
    if (DebugForm->PendingLogLines.size() >= static_cast<qsizetype>(LogLinesMax))
        DebugForm->PendingLogLines.removeFirst();
    DebugForm->PendingLogLines.append(QString::fromStdString(line));
    if (!DebugForm->LogFlushTimer->isActive()) DebugForm->LogFlushTimer->start();
}

} // namespace

void TDebugForm::BuildConsole() {
    ConsoleOutput = new QPlainTextEdit(this);
    ConsoleOutput->setReadOnly(true);
    ConsoleOutput->setFont(ListPaintBox->font());
    ConsoleOutput->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Log points may print for as long as the machine runs: the oldest lines go.
    ConsoleOutput->setMaximumBlockCount(ConsoleLinesMax);
    ConsoleOutput->setFocusPolicy(Qt::ClickFocus);
    ConsoleOutput->setPlaceholderText(QStringLiteral("Console: type help below"));
    auto* input = new ConsoleEdit(this);
    ConsoleInput = input;
    ConsoleInput->setFont(ListPaintBox->font());
    ConsoleInput->setPlaceholderText(QStringLiteral("> command (help lists them)"));
    connect(ConsoleInput, &QLineEdit::returnPressed, this, [this, input] {
        const QString line = ConsoleInput->text();
        input->history.Add(line.toStdString());
        ConsoleInput->clear();
        RunConsoleCommand(line);
    });

    LogFlushTimer = new QTimer(this);
    LogFlushTimer->setSingleShot(true);
    LogFlushTimer->setInterval(50);
    connect(LogFlushTimer, &QTimer::timeout, this, &TDebugForm::FlushLogLines);
    LogLineSink = &KeepLogLine;

    WaitLabel = new QLabel(QStringLiteral("Waiting for an interrupt"), Strip);
    WaitLabel->setGeometry(412, StopsHeight - 20, 205, 16);
    WaitLabel->hide();
    LayOutConsole();
}

void TDebugForm::LayOutConsole() {
    const int top = height() - StripHeight - ConsoleHeight;
    ConsoleOutput->setGeometry(8, top + 2, width() - 16, ConsoleHeight - 32);
    ConsoleInput->setGeometry(8, top + ConsoleHeight - 27, width() - 16, 23);
}

void TDebugForm::AppendToConsole(const QString& text) {
    ConsoleOutput->appendPlainText(text);
    ConsoleOutput->verticalScrollBar()->setValue(ConsoleOutput->verticalScrollBar()->maximum());
}

void TDebugForm::FlushLogLines() {
    LogFlushTimer->stop();
    if (PendingLogLines.isEmpty()) return;
    AppendToConsole(PendingLogLines.join('\n'));
    PendingLogLines.clear();
}

// The command's log lines come after its echo and before the rest of its output, as in
// ravo-run --commands.
void TDebugForm::RunConsoleCommand(const QString& line) {
    if (!IsConsoleCommand(line.toStdString())) return;
    const std::string stops = BreakpointsText();
    FlushLogLines();
    AppendToConsole(QStringLiteral("> ") + line.trimmed());
    const std::vector<std::string> said = RunConsole(line.toStdString());
    FlushLogLines();
    QStringList shown;
    for (const std::string& s : said) shown.append(QString::fromStdString(s));
    if (!shown.isEmpty()) AppendToConsole(shown.join('\n'));
    if (BreakpointsText() != stops) StopsEdited();
    AfterConsoleRun();
}

// The panels, the listing's cursor, the strip and the face's LCD show the machine as a command
// or a step back left it.
void TDebugForm::AfterConsoleRun() {
    ForgetPaintedLcd();
    LcdChanged = true;
    SetListTop(ReadRegister(PC));
    CursorToPc(ListPaintBox->Rows());
    RefreshStrip();
    CancelEdit();
}

void TDebugForm::RunWaiting(bool over) {
    LastStop = {};
    if (over)
        ConsoleStepOver();
    else
        ConsoleStepInto();
    const StopKind kind = LastStop.kind;
    StopLabel->setText(kind == StopKind::None || kind == StopKind::WaitEnd
                           ? QString()
                           : QString::fromStdString("Stopped: " + StopText(LastStop)));
    LastStop = {};
    AfterConsoleRun();
    ActivatePanel(StepGroupBox, StepGroupBox);
}

void TDebugForm::RefreshWaitLabel() {
    WaitLabel->setVisible(WaitFlag);
    // The stop's line keeps the room above the note.
    StopLabel->setFixedHeight(StopsHeight - (WaitFlag ? 128 : 106));
}

} // namespace ravo
