#include "window/ThdTimer.h"

namespace ravo {

TThreadedTimer::TThreadedTimer(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &TThreadedTimer::Tick);
}

void TThreadedTimer::setInterval(int ms) {
    if (ms < 0) ms = 0;
    interval_ = ms;
    Rearm();
}

void TThreadedTimer::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Rearm();
}

// While the handler runs the timer stays unarmed; Tick arms it once the handler is done.
void TThreadedTimer::Rearm() {
    if (inHandler_) return;
    if (enabled_)
        timer_.start(interval_);
    else
        timer_.stop();
}

void TThreadedTimer::Tick() {
    if (!enabled_) return;
    inHandler_ = true;
    try {
        if (onTimer_) onTimer_();
    } catch (...) {
        // A failing tick (an image file's I/O error) must not stop the machine or unwind
        // through the event loop.
    }
    inHandler_ = false;
    Rearm();
}

} // namespace ravo
