// The debug window's way back, in a row of its own at the foot of the strip: the "Keep past"
// switch, Step back (Ctrl+F11), Back to breakpoint (Ctrl+F5) and how much past is kept.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>

#include "window/Debug.h"
#include "debugger/Rewind.h"
#include "frontend/LcdPicture.h"
#include "frontend/Driver.h"

namespace ravo {

void TDebugForm::BuildRewindRow() {
    const int y = StripHeight - RewindRowHeight + 1;
    KeepPastCheck = new QCheckBox(QStringLiteral("Keep past"), Strip);
    KeepPastCheck->setGeometry(8, y + 2, 84, 20);
    KeepPastCheck->setFocusPolicy(Qt::NoFocus);
    StepBackButton = new QPushButton(QStringLiteral("Step back Ctrl+F11"), Strip);
    StepBackButton->setGeometry(96, y, 140, 23);
    StepBackButton->setFocusPolicy(Qt::NoFocus);
    BackToBreakButton = new QPushButton(QStringLiteral("Back to breakpoint Ctrl+F5"), Strip);
    BackToBreakButton->setGeometry(240, y, 186, 23);
    BackToBreakButton->setFocusPolicy(Qt::NoFocus);
    PastLabel = new QLabel(Strip);
    PastLabel->setGeometry(432, y + 4, 190, 16);

    const auto key = [this](QKeySequence sequence, void (TDebugForm::*action)()) {
        auto* shortcut = new QShortcut(sequence, this);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_F11), &TDebugForm::StepBackOnce);
    key(QKeySequence(Qt::CTRL | Qt::Key_F5), &TDebugForm::BackToBreak);
    connect(StepBackButton, &QPushButton::clicked, this, &TDebugForm::StepBackOnce);
    connect(BackToBreakButton, &QPushButton::clicked, this, &TDebugForm::BackToBreak);
    connect(KeepPastCheck, &QCheckBox::toggled, this, [this](bool on) {
        // Turned on, the past starts now; turned off, what was kept is let go.
        ArmPast(on);
        RefreshRewindRow();
    });
}

void TDebugForm::RefreshRewindRow() {
    {
        const QSignalBlocker quiet(KeepPastCheck);
        KeepPastCheck->setChecked(KeepPast);
    }
    StepBackButton->setEnabled(PastRecording);
    BackToBreakButton->setEnabled(PastRecording);
    PastLabel->setText(PastRecording
                           ? QStringLiteral("Past: %1 steps, %2 MiB")
                                 .arg(MachineSteps - PastOldestStep())
                                 .arg(static_cast<double>(PastBytes()) / (1 << 20), 0, 'f', 1)
                           : QString());
    RefreshWaitLabel();
}

// The panels, the listing's cursor and the face's LCD show the earlier machine.
void TDebugForm::AfterRewind() {
    AfterConsoleRun();
    ActivatePanel(StepGroupBox, StepGroupBox);
}

void TDebugForm::StepBackOnce() {
    if (!isVisible()) return;
    if (!StepBack()) {
        StopLabel->setText(PastRecording ? QStringLiteral("The kept past reaches no further")
                                         : QStringLiteral("No past is kept"));
        return;
    }
    StopLabel->setText(QString());
    AfterRewind();
}

void TDebugForm::BackToBreak() {
    if (!isVisible()) return;
    // The search replays the kept past, newest first: a far hit, or none, takes a while.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const RewindResult result = BackToBreakpoint();
    QApplication::restoreOverrideCursor();
    StopLabel->setText(QString::fromStdString(RewindText(result)));
    LastStop = {};
    if (result == RewindResult::Done) AfterRewind();
}

} // namespace ravo
