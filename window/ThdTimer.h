// A timer for the run tick and the clock's periodic tick: its next interval starts only after
// its handler has returned, so a slow tick stretches the period instead of piling up ticks.
#pragma once

#include <functional>

#include <QObject>
#include <QTimer>

namespace ravo {

class TThreadedTimer : public QObject {
    Q_OBJECT

  public:
    explicit TThreadedTimer(QObject* parent = nullptr);

    // Interval and enabled state may be changed from inside the handler; they take effect when
    // the handler returns. Outside the handler a new interval restarts a running timer.
    void setInterval(int ms);
    int interval() const { return interval_; }
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    // Milliseconds until the next tick; -1 while disabled or while the handler runs.
    int remainingTime() const {
        return enabled_ && timer_.isActive() ? timer_.remainingTime() : -1;
    }

    // Runs on the GUI thread. Whatever it throws is discarded and the next tick runs normally.
    void setOnTimer(std::function<void()> handler) { onTimer_ = std::move(handler); }

  private:
    void Tick();
    void Rearm();

    // A single-shot timer armed again after each handler: the GUI thread is the only thread,
    // so the handler can never overlap the next tick (even when it spins a nested event loop,
    // as a message box does) and nothing needs locking. A worker thread would only measure
    // the same interval and hand the tick back here.
    QTimer timer_;
    std::function<void()> onTimer_;
    int interval_ = 1000;
    bool enabled_ = false;
    bool inHandler_ = false;
};

} // namespace ravo
