// The main window: the machine's face without a border, with the live LCD and the keys, the four
// timers that drive the machine, and the window's part of start-up and shut-down. What these do
// lives in Session, LcdPicture and Face, so that the headless runner and the tests share it;
// this class ties it to the toolkit's events and draws.
#pragma once

#include <optional>
#include <string>
#include <cstdint>
#include <vector>

#include <QImage>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "frontend/Commands.h"
#include "frontend/Face.h"
#include "frontend/LcdPicture.h"
#include "window/ThdTimer.h"

class QDialog;
class QMenu;
class QPainter;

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

    // While the machine only waits for a timer, the run tick sleeps (frontend/RunSleep.h), and so
    // do the refresh and the clock's tick while no periodic rate is selected: an idle window
    // wakes for the clock's second and for a look every 500 ms. This takes the run ticks slept
    // through and starts the timers again. The clock's ticks and every input event to the
    // application call it first; whatever else acts on the machine or reads it (a script's
    // timer) calls it before it does.
    void WakeRunTimer();
    bool RunTimerAsleep() const;

    // Saved states: F5 and F4 save to and load from the folder's quick slot, Ctrl+S and Ctrl+O
    // through a file dialog. Each says on stderr what it did; a failure is a warning box.
    void SaveQuickState();
    void LoadQuickState();
    void SaveStateAs();
    void LoadStateFrom();
    // ------------------------------------------------------------------------------------------
    // The window's comforts (MainComforts.cpp): the commands of the menu and their keys.

    void TogglePause();
    void SetPaused(bool paused);
    bool Paused() const;
    void ToggleFastForward();
    void SetFastForward(bool fast);
    bool FastForwarding() const { return fast_; }
    void TakeScreenshot();
    // The face as a PNG in the run folder; the path written, or empty after a failure.
    QString SaveScreenshot();
    void PasteClipboard();
    void PasteText(const QString& text);
    void ZoomIn();
    void ZoomOut();
    void ZoomReset();
    // zoom fitted to the screen; remember: kept in the preferences.
    void SetZoom(int zoom, bool remember);
    int Zoom() const { return zoom_; }
    void ShowKeyList();
    void ShowDebugWindow();
    void ToggleDrawHostKeys();
    bool DrawHostKeys() const { return drawHostKeys_; }
    // The menu a right-click opens, made afresh each time (tests look into it).
    QMenu* CreateContextMenu();
    // What the face says over the picture: PAUSED, the fast-forward rate, a passing note.
    QString Notice() const;

    // ------------------------------------------------------------------------------------------
    // Scripts (MainScript.cpp): a Python script bound to this window's machine, its output in
    // the debug window's console. RunScript returns when the script has ended (its runs let the
    // window have its events between slices); a script started meanwhile is refused.

    void RunScriptFromMenu(); // asks for the file, then runs it from the event loop
    void RunScript(const QString& path);
    void StopScript(); // the running script ends at its next slice or call
    bool ScriptRunning() const { return scriptRunning_; }

    // ------------------------------------------------------------------------------------------
    // The desktop commands (MainDesktop.cpp): full screen, numbered state slots, the state kept
    // at exit, reset, cartridges, another folder, the settings, files dropped on the face.

    void ToggleFullScreen();
    bool FullScreen() const { return full_; }
    void Minimise();
    void SaveSlot(int n);
    void LoadSlot(int n);
    // The menu's text for slot n of a slot row: "Slot N", then when it was saved, or "empty".
    QString SlotText(int n) const;
    void ToggleResumeAtStart();
    bool ResumeAtStart() const;
    void ResetMachine(); // as the face's reset key; a ROM image put in place is read first
    void ResetFromMenu(); // the same, said in a note
    void InsertCartridge(int slot);
    void NewCartridge(int slot);
    void EjectCartridge(int slot);
    void OpenFolder();
    void OpenFolderAt(const QString& folder);
    QStringList RecentFolders() const;
    void ShowSettings();
    // The settings dialog, made afresh (tests fill it in and accept it); accepted, it writes
    // ravo.ini's changed values and the preferences.
    QDialog* CreateSettingsDialog();
    // What a file dropped on the face does: a .state loads; a .bin goes where the person says.
    void DropFile(const QString& path);

    QTimer FastTimer;  // runs virtual time in slices while fast-forwarding
    QTimer NoteTimer;  // ends a passing note
    QTimer TabUpTimer; // lets go of Tab when no repeat follows its release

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
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void FormCreate();
    void FormShow();
    void FormClose();
    void OnRtcTimer();
    void OnSecTimer();
    void OnRunTimer();
    void SleepRunTimer();
    bool eventFilter(QObject* watched, QEvent* event) override;

    void LoadSkin();
    void ReleaseKey(int X, int Y);
    void DrawKey(int block, int x, int y, bool pressed);
    // Moves the label inside a key's frame between its raised and pressed places.
    void MoveKeyLabel(const KeyPlace& place, int from, int to);
    void StartWindowDrag(QPoint globalPos);
    bool StateKey(const QKeyEvent* event, bool act);
    void SaveState(const std::string& path);
    void LoadState(const std::string& path);

    // The comforts' part of the window's work (MainComforts.cpp).
    void LoadPreferences();                 // the zoom and the choices of the user's settings
    void UpdateFace(const QRect& faceRect); // repaints a rectangle of the face, zoomed
    QRect NoticeRect() const;               // where the notice stands, in window pixels
    void ShowNote(const QString& note);
    // Paused or fast-forwarding, the window's four timers stand and the session's phases hold.
    // A running script holds the machine: its runs alone pass machine time.
    bool RealTimersRunning() const { return shown_ && !Paused() && !fast_ && !scriptRunning_; }
    void KeepRealTimerPhases(); // how far each running timer is, into the session
    void StopRealTimers();      // each timer's phase kept in the session
    void StartRealTimers(); // each from its kept phase
    void OnFastTimer();
    bool HandleCommandKey(QKeyEvent* event); // a key of the window's own: true when taken
    void SyncHostKey();                      // the host's key drawn pressed, or raised
    void PressKeyPicture(int key);
    void RaiseKeyPicture(int key);

    // The desktop commands' part (MainDesktop.cpp).
    QPointF FacePoint(const QPointF& windowPoint) const; // a window point in face pixels
    void PaintFullScreen(QPainter& painter);
    void SaveExitState();                 // at close, while the preference is on
    void ResumeExitState();               // at the first show, while the preference is on
    bool OfferReset(const QString& what); // "Reset now?"; true when it reset
    void PutImageAt(const QString& from, const std::string& name, const QString& what);

    // Scripts (MainScript.cpp).
    void BetweenScriptSlices(); // the events, now and then; throws when the script is stopped
    bool DeferCloseForScript(); // true: a script runs, it is told to stop, the close waits
    bool scriptRunning_ = false;
    bool scriptStopAsked_ = false;
    bool closeAfterScript_ = false;

    bool full_ = false;       // full screen: the face scaled to fit, black around it
    double fullScale_ = 1;    // face pixel to screen pixel while full
    QPointF fullOrigin_;      // where the face's corner lies while full
    bool romPending_ = false; // a ROM image was put in place: the next reset reads it

    int zoom_ = 1;
    bool fast_ = false;
    bool tabHeld_ = false;
    bool drawHostKeys_ = true;
    int hostDrawn_ = 0; // the host keyboard's key drawn pressed, 0 none
    QString note_;
    std::vector<int>
        withheld_; // keys whose press the machine never saw: kept from it on release too
    std::uint64_t fastHostMs_ = 0, fastVirtualMs_ = 0; // this second's measure of the rate
    int fastRate_ = 0;                                 // the rate last measured, times normal

    bool rtcAsleep_ = false;     // RtcTimer sleeps with the run tick (no periodic rate)
    std::uint64_t rtcDueMs_ = 0; // when it was next due then (SteadyMs)

    bool shown_ = false;    // FormShow ran (a window restored from the task bar is shown again)
    bool dragging_ = false; // the window follows the pointer itself
    QPoint dragOffset_;     // the pointer's place on the window while it does
};

// The one main window, while it exists.
extern TMainForm* MainForm;

// The file dialog of Ctrl+S (save true) and Ctrl+O: the chosen file, or nothing when cancelled.
// Tests answer it themselves.
extern std::optional<std::string> (*AskStateFileName)(bool save);
// The window's side of a command of the table (frontend/Commands.h): the slot its menu item
// and its key run, and the state the menu shows ticked, or none.
struct CommandSlot {
    void (TMainForm::*action)();
    bool (TMainForm::*checked)() const;
    void (TMainForm::*numbered)(int) = nullptr; // a numbered row's, given the number
};
CommandSlot SlotOf(CommandAction action);

// The key is the held command's (fast-forward's), pressed without modifiers.
bool IsHeldCommandKey(int key);

// Where screenshots go; empty: the run folder. An installed ravo takes the pictures folder.
inline std::string ScreenshotFolder;

// The files of the run folder that the start-up box named as missing: their own warnings go to
// stderr alone.
inline std::vector<std::string> AnnouncedMissing;

// At start-up, before the window is made: when the run folder lacks files the window needs, one
// box names them and their folder, and offers to lay the folder out from installedDir (ravo is
// installed) or names the command that makes a run folder.
void OfferMissingFiles(const std::string& installedDir);

// The window's questions, which tests answer themselves: a yes or no; a file to open (nothing
// when cancelled); a folder; where a dropped image goes (0 ROM, 1 slot 0, 2 slot 1, -1 cancelled,
// the preselected one given); and starting ravo anew in a folder.
extern bool (*AskYesNo)(const QString& text);
extern std::optional<QString> (*AskOpenFile)(const QString& title, const QString& filter);
extern std::optional<QString> (*AskFolder)();
extern int (*AskImagePlace)(const QString& name, int preselected);
extern bool (*StartRavoIn)(const QString& folder);

// The zoom the window starts with; 0: as the preferences keep it (the command line's --scale).
inline int StartZoom = 0;

// Opens the debug window beside the main window where the screen has room.
void ShowDebugWindowBeside();

// Points the core's Host seams at the window's message boxes and save dialog. The program entry
// calls it before creating the window, so that start-up warnings already appear as boxes; tests
// leave it out and put their own procedures there.
void InstallWindowSeams();

} // namespace ravo
