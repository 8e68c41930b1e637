// The debug window: three panels (disassembly, registers, binary editor) and the run controls
// (single step, counted trace, breakpoint). What the panels show and what clicks and keys do
// lives in Panels; the classes here only tie it to the toolkit's widgets and events.
#pragma once

#include <functional>
#include <vector>

#include <QGroupBox>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>

#include "debugger/Panels.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QListWidget;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTableWidget;
class QTableWidgetItem;
class QTimer;

namespace ravo {

// A group whose click activates it.
class DebugGroup : public QGroupBox {
  public:
    DebugGroup(const QString& caption, QWidget* parent);
    std::function<void()> onClick;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// A paint surface with a character grid.
class DebugPaintBox : public QWidget {
  public:
    explicit DebugPaintBox(QWidget* parent);
    std::function<std::vector<Cell>(int rows)> onPaint;
    std::function<void(int x, int y)> onMouseDown;
    std::function<std::vector<FieldPlace>(int rows)> onMarks; // framed over the text
    std::vector<Cell> drawn; // the cells of the last paint
    int Rows() const;
    int Columns() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

// An edit field that hands the panel's keys to its panel first and filters what the user types.
class DebugEdit : public QLineEdit {
  public:
    explicit DebugEdit(QWidget* parent);
    bool upperCase = false;
    std::function<bool(PanelKey)> onKey; // true: the key is taken
    std::function<int()> filterBase;     // 0: no filtering now
    std::function<void()> onClick;
    std::function<bool(int key, Qt::KeyboardModifiers modifiers)> onRawKey; // true: taken

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void UserEdited();
};

// The narrow margin left of the listing: the cursor row and the breakpoints.
class DebugMargin : public QWidget {
  public:
    DebugMargin(QWidget* parent, DebugPaintBox* list);
    std::function<void(int row, bool control)> onClick;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    DebugPaintBox* list_;
};

class TDebugForm : public QWidget {
  public:
    // DebugCreate: reads Radix and sizes the window; the window stays hidden.
    explicit TDebugForm(QWidget* parent = nullptr);
    ~TDebugForm() override;

    DebugGroup *ListGroupBox, *RegGroupBox, *BinGroupBox, *StepGroupBox, *TraceGroupBox,
        *BpGroupBox;
    DebugPaintBox *ListPaintBox, *RegPaintBox, *BinPaintBox;
    QScrollBar *ListScrollBar, *RegScrollBar, *BinScrollBar;
    DebugEdit *ListEdit, *RegEdit, *BinEdit, *TraceEdit, *BpEdit;
    QRadioButton *RadioButtonByte, *RadioButtonWord;
    QPushButton *StepButton, *TraceButton, *BpButton;

    // The strip below the Parts' window: the stops and the history.
    static constexpr int RewindRowHeight = 28;
    static constexpr int CallRowHeight = 58;
    static constexpr int StopsHeight = 224; // the buttons, the stop lists and the watch field
    static constexpr int StripHeight = StopsHeight + CallRowHeight + RewindRowHeight;
    DebugMargin* ListMargin;
    QWidget* Strip;
    QPushButton *StepOverButton, *StepOutButton, *RunToButton, *ToggleButton, *HistoryButton;
    QCheckBox* HistoryCheck;
    QLabel* StopLabel;
    // One row a stop: its address (a tick enables it), then its Condition, Count and Log, each
    // edited in place.
    QTableWidget *BreakList, *WatchList;
    QPushButton *BreakRemove, *WatchAdd, *WatchRemove;
    QLineEdit* WatchEdit;
    QComboBox* WatchAccessBox;
    // The way back (DebugRewind.cpp): the switch, its two commands and what the past holds.
    QCheckBox* KeepPastCheck;
    QPushButton *StepBackButton, *BackToBreakButton;
    QLabel* PastLabel;

    // Names (DebugNames.cpp): the switch, a breakpoint from the watch field's address or name,
    // and the prompts of Ctrl+G (go to a name) and Ctrl+N (name the cursor row's address).
    QCheckBox* NamesCheck;
    QPushButton* BreakAdd;
    QDialog* NameDialog = nullptr;
    QLabel* NamePrompt;
    QLineEdit* NameEdit;
    void LoadNames();
    void GoToName();
    void NameCursorRow();

    // The strip's actions, as its keys and buttons run them.
    void ToggleAtCursor();
    void StepOver();
    void StepOut();
    void RunToCursor();
    void SingleStep();
    void ShowHistory();
    void StepBackOnce();
    void BackToBreak();
    void RefreshRewindRow();
    // The lists and the margin from the debugger's state, and the file written.
    void StopsEdited();
    void RefreshStrip();
    // A Condition, Count or Log cell typed in: taken into its stop, or refused with the message.
    void StopCellEdited(QTableWidget* table, QTableWidgetItem* item);
    // The call stack's frames, innermost first, followed while the window is open.
    QListWidget* CallList;
    void RefreshCallStack();
    // A box listing the instructions that refer to a (the listing's "References").
    void ShowReferences(Word a);
    QMessageBox* ReferencesBox = nullptr;

    // The console (DebugConsole.cpp): the debugger's commands typed at a line below the panels,
    // their output above it, the lines typed before under Up and Down; and the strip's note
    // that the processor waits.
    static constexpr int ConsoleHeight = 150;
    QPlainTextEdit* ConsoleOutput;
    QLineEdit* ConsoleInput;
    QLabel* WaitLabel;
    void RunConsoleCommand(const QString& line);
    // Writes lines of text at the end of the console's output.
    void AppendToConsole(const QString& text);
    // After a command, a step back or a script: everything shows the machine anew.
    void AfterConsoleRun();
    // Log lines of log points, as the machine runs: kept until the console shows them, soon
    // after (and always before a command's own output).
    QTimer* LogFlushTimer;
    QStringList PendingLogLines;
    void FlushLogLines();
    // F11 and F10 on a waiting processor: the bounded run until the wait ends (over: until the
    // handler has returned).
    void RunWaiting(bool over);
    void RefreshWaitLabel();

    // Ctrl+F in the binary editor (DebugSearch.cpp): a field for bytes, "TEXT" or wWORD as the
    // console's find takes them; Enter goes to the next match in RAM, and on.
    QLineEdit* FindEdit = nullptr;
    QLabel* FindLabel;
    void OpenFind();
    void FindNextMatch();
    // The narrowing search's panel: snap, keep, and the addresses kept with their bytes now; a
    // double click shows an address in the binary editor.
    QWidget* NarrowPanel = nullptr;
    QPushButton* NarrowButton;
    QPushButton *SnapButton, *KeepEqualButton;
    QList<QPushButton*> KeepButtons; // changed, unchanged, increased, decreased
    DebugEdit* KeepValueEdit;
    QLabel* NarrowLabel;
    QListWidget* KeptList;
    void ShowNarrowPanel();
    void RefreshNarrowPanel();
    void GoToMemory(Word a, int length);

    int CellWidth() const { return cellWidth_; }
    int CellHeight() const { return cellHeight_; }

    void ActivatePanel(DebugGroup* group, QWidget* control);
    void ResetCaptions();
    void PlaceEdit(DebugPaintBox* box, DebugEdit* edit, const FieldPlace& place);
    void CancelEdit();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void DebugCreate();
    void DebugShow();
    void DebugHide();
    void BuildLayout();
    void LayOutBinGroup();
    void FitListingToNames();
    // After a dialog of the window closes: the window active again and the keys back in the
    // listing, so that Ctrl+Down and the rest work without a click.
    void KeysBackToListing();
    void WirePanels();
    void WireRunControls();
    void BuildStrip();
    void WireStrip();
    void BuildNames();
    void WireNames();
    void AskName(const QString& prompt, const QString& text, bool naming);
    bool namingRow_ = false; // the prompt names the cursor row (else it goes to a name)
    Word namingAddress_ = 0;
    void BuildRewindRow();
    void BuildCallRow();
    void BuildFind();
    void BuildNarrowPanel();
    std::string findText_;     // the pattern of the last search
    Word findFrom_ = 0;        // where the next search starts
    bool callsByWindow_ = false; // the window switched the call stack on (and switches it off)
    void BuildConsole();
    void LayOutConsole();
    void AfterRewind();
    bool PanelKeyDone(DebugPaintBox* box, DebugEdit* edit, KeyOutcome outcome, PanelKey key);
    static void SyncBar(QScrollBar* bar, const ScrollState& state);

    int cellWidth_ = 8;
    int cellHeight_ = 13;
    int grow_ = 0; // extra height of the surfaces for a cell taller than the designed one
};

// The one debug window, while it exists.
extern TDebugForm* DebugForm;

// Shows the debug window, or brings it forward when it is already shown.
void ShowDebugForm();

} // namespace ravo
