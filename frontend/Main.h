// The main window: the machine's face without a border, the four timers that drive the machine,
// and the window's part of start-up and shut-down. What these do lives in MainCore, so that the
// headless runner and the tests share it; this class only ties it to the toolkit's events.
#pragma once

#include <QTimer>
#include <QWidget>

#include "frontend/ThdTimer.h"

namespace ravo {

class TMainForm : public QWidget {
    Q_OBJECT

  public:
    // Runs FormCreate: the settings and the ROM images are loaded before the window is shown.
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    static constexpr int ClientWidth = 790;
    static constexpr int ClientHeight = 312;

    TThreadedTimer RunTimer; // the run tick
    TThreadedTimer RtcTimer; // the clock's periodic tick
    QTimer RefreshTimer;     // repaints the LCD picture
    QTimer SecTimer;         // the clock's second

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void FormCreate();
    void FormShow();
    void FormClose();
    void OnRtcTimer();
    void OnRefreshTimer();
    void OnSecTimer();

    bool shown_ = false; // FormShow ran (a window restored from the task bar is shown again)
};

// The one main window, while it exists.
extern TMainForm* MainForm;

// Points the core's Host seams at the window's message boxes and save dialog. The program entry
// calls it before creating the window, so that start-up warnings already appear as boxes; tests
// leave it out and put their own procedures there.
void InstallWindowSeams();

} // namespace ravo
