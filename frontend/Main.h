// The main window: the machine's face without a border, with the live LCD and the keys, the four
// timers that drive the machine, and the window's part of start-up and shut-down. What these do
// lives in Session, LcdPicture and Face, so that the headless runner and the tests share it;
// this class ties it to the toolkit's events and draws.
#pragma once

#include <optional>
#include <string>

#include <QImage>
#include <QTimer>
#include <QWidget>

#include "frontend/Face.h"
#include "frontend/LcdPicture.h"
#include "frontend/ThdTimer.h"

namespace ravo {

class TMainForm : public QWidget {
    Q_OBJECT

  public:
    // Runs FormCreate: the bitmaps are created, the settings and the ROM images loaded before the
    // window is shown.
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    static constexpr int ClientWidth = FaceWidth;
    static constexpr int ClientHeight = FaceHeight;

    TThreadedTimer RunTimer; // the run tick
    TThreadedTimer RtcTimer; // the clock's periodic tick
    QTimer RefreshTimer;     // repaints the LCD picture
    QTimer SecTimer;         // the clock's second

    // The bitmaps; they live as long as the window.
    QImage ScratchBitmap; // key drawing and loading the face
    QImage FaceBuffer;    // the composed face, as the window shows it
    QImage LcdBitmap;     // the LCD picture: a view of the painter's pixels
    QImage KeysBitmap;    // pressed and raised key pictures
    QImage OverlayBitmap; // the label strips that F2 swaps in

    // The handlers, named after their events. The toolkit's events call them; tests may too.
    void OnRefreshTimer();
    void FormMouseDown(Qt::MouseButton button, int X, int Y);
    void FormMouseUp(Qt::MouseButton button, int X, int Y);
    void FormMouseMove(int X, int Y);
    void FormDeactivate();
    void FormKeyDown(int virtualKey);
    void FormKeyPress(char32_t& key);
    void FormKeyUp();

    void SwapOverlay();

    // Saved states: F5 and F4 save to and load from the folder's quick slot, Ctrl+S and Ctrl+O
    // through a file dialog. Each says on stderr what it did; a failure is a warning box.
    void SaveQuickState();
    void LoadQuickState();
    void SaveStateAs();
    void LoadStateFrom();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

  private:
    void FormCreate();
    void FormShow();
    void FormClose();
    void OnRtcTimer();
    void OnSecTimer();
    void OnRunTimer();

    void LoadSkin();
    void ReleaseKey(int X, int Y);
    void DrawKey(int block, int x, int y, bool pressed);
    // Moves the label inside a key's frame between its raised and pressed places.
    void MoveKeyLabel(const KeyPlace& place, int from, int to);
    void StartWindowDrag(QPoint globalPos);
    bool StateKey(const QKeyEvent* event, bool act);
    void SaveState(const std::string& path);
    void LoadState(const std::string& path);

    bool shown_ = false;    // FormShow ran (a window restored from the task bar is shown again)
    bool dragging_ = false; // the window follows the pointer itself
    QPoint dragOffset_;     // the pointer's place on the window while it does
};

// The one main window, while it exists.
extern TMainForm* MainForm;

// The file dialog of Ctrl+S (save true) and Ctrl+O: the chosen file, or nothing when cancelled.
// Tests answer it themselves.
extern std::optional<std::string> (*AskStateFileName)(bool save);

// Points the core's Host seams at the window's message boxes and save dialog. The program entry
// calls it before creating the window, so that start-up warnings already appear as boxes; tests
// leave it out and put their own procedures there.
void InstallWindowSeams();

} // namespace ravo
