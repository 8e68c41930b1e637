// The debug window's call stack, in a row of the strip above the way back: the frames innermost
// first, as the console's bt prints them. The window follows the calls from when it opens until
// the person closes it (its own runs, F10 and the rest, keep following them); a call stack the
// console switched on stays as the console left it.
#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "window/Debug.h"
#include "debugger/CallStack.h"

namespace ravo {

void TDebugForm::BuildCallRow() {
    const int y = StripHeight - RewindRowHeight - CallRowHeight + 2;
    auto* label = new QLabel(QStringLiteral("Call stack"), Strip);
    label->setGeometry(8, y + 4, 66, 16);
    CallList = new QListWidget(Strip);
    CallList->setGeometry(76, y, 405, CallRowHeight - 6);
    CallList->setFont(ListPaintBox->font());
    CallList->setFocusPolicy(Qt::NoFocus);
    CallList->setToolTip(QStringLiteral("ENTRY  from ADDR  sp XXXX, innermost first"));
    NarrowButton = new QPushButton(QStringLiteral("Narrowing search..."), Strip);
    NarrowButton->setGeometry(487, y, 130, 23);
    NarrowButton->setFocusPolicy(Qt::NoFocus);
    connect(NarrowButton, &QPushButton::clicked, this, &TDebugForm::ShowNarrowPanel);
}

void TDebugForm::RefreshCallStack() {
    CallList->clear();
    if (!CallsTracked()) {
        CallList->addItem(QStringLiteral("(not followed)"));
        return;
    }
    const std::vector<CallFrame> frames = CallFrames();
    if (frames.empty()) CallList->addItem(QStringLiteral("(no frames)"));
    for (const CallFrame& f : frames) CallList->addItem(QString::fromStdString(CallFrameText(f)));
}

void TDebugForm::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (callsByWindow_) TrackCalls(false);
    callsByWindow_ = false;
}

} // namespace ravo
