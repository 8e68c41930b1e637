/*
 * Builds and runs the desktop debug window in Qt: group boxes for the disassembly listing, the
 * registers and the binary editor, a column of run controls, and below them a strip of stepping
 * buttons and breakpoint and watchpoint tables. Each panel is a DebugPaintBox that asks the
 * debugger core for its cells through onPaint and draws them in a fixed-pitch grid. Clicks and
 * keys are turned into cell coordinates or PanelKeys and handed to the core. A DebugEdit is laid
 * over the field the core names, and PanelKeyDone acts on what the core answers. The window
 * reaches the core's shared state (EditMode, CursorRow, LastStop, Breakpoints, Watchpoints,
 * Radix), and the global DebugForm lets ShowDebugForm find the window. The constructor builds
 * every widget, wires them, fills them in DebugCreate and only then calls ArmDebugger; show and
 * hide events drive DebugShow and DebugHide.
 */
#include "window/Debug.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "debugger/Breakpoints.h"
#include "debugger/CallStack.h"
#include "debugger/History.h"
#include "debugger/Numbers.h"
#include "debugger/Symbols.h"
#include "debugger/Xrefs.h"
#include "frontend/Driver.h"

namespace ravo {

// The one debug window. The constructor sets it, and the destructor clears it only while it still
// points at that window. When it is null, ShowDebugForm stops the run instead of showing anything.
TDebugForm* DebugForm = nullptr;

namespace {

// The designed window, for a 13-pixel cell.
constexpr int DesignedCell = 13;
// The window's height without the strip and the console, at the designed cell. LayOutBinGroup
// measures any extra height against it, plus twice grow_.
constexpr int DesignedHeight = 373;
constexpr int DesignedSurface = 137; // ten rows and a little
// The height of a group box: the surface starts 16 pixels down and leaves 8 below, so 137 + 24 =
// 161.
constexpr int DesignedGroup = 161;
// The number of rows every panel must show. grow_ multiplies each extra pixel of cell height by
// it.
constexpr int PanelRows = 10;
// The designed places across: the listing's group and surface, the register group, and the
// column of run controls right of it.
constexpr int DesignedWidth = 625;
// FitListingToNames shifts all of these by the same extra width. For example, the register group's
// 328 is the listing group's x of 8, plus its width of 313, plus a gap of 7.
constexpr int DesignedListGroupWidth = 313;
constexpr int DesignedListWidth = 273;
constexpr int DesignedListBarX = 288;
constexpr int DesignedRegX = 328;
constexpr int DesignedControlsX = 456;

// The caption colour of the active panel. ResetCaptions puts every other caption back to the
// window's text colour.
const QColor CaptionActive(Qt::blue);
// The background of the in-place edit fields, so that an open field stands out over the painted
// cells.
const QColor EditYellow(Qt::yellow);

// A fixed-pitch font whose "0" is 8 pixels wide, the width every column count assumes.
QFont PanelFont() {
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    // If no size in the list gives an 8-pixel "0", the font falls back to 13 pixels and the column
    // maths is only close.
    int best = 13;
    // Sizes are tried nearest the designed 13 first, so the first one that fits is the smallest
    // change to the design.
    for (int size : {13, 12, 14, 11, 15}) {
        font.setPixelSize(size);
        if (QFontMetrics(font).horizontalAdvance(QLatin1Char('0')) == 8) {
            best = size;
            break;
        }
    }
    font.setPixelSize(best);
    return font;
}

// Maps a Qt key to a panel key for the core. Keys that return nullopt are left to QLineEdit's own
// editing.
std::optional<PanelKey> PanelKeyOf(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return PanelKey::Enter;
    case Qt::Key_Escape:
        return PanelKey::Escape;
    case Qt::Key_PageUp:
        return PanelKey::PageUp;
    case Qt::Key_PageDown:
        return PanelKey::PageDown;
    case Qt::Key_End:
        return PanelKey::End;
    case Qt::Key_Home:
        return PanelKey::Home;
    case Qt::Key_Up:
        return PanelKey::Up;
    case Qt::Key_Down:
        return PanelKey::Down;
    // Left and Right reach the core as Other, so it may take them; if it does not, the line edit
    // moves its caret.
    case Qt::Key_Left:
    case Qt::Key_Right:
        return PanelKey::Other;
    default:
        return std::nullopt;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Parts

DebugGroup::DebugGroup(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {}

// The base class handles the press first; onClick is the panel's activation.
void DebugGroup::mousePressEvent(QMouseEvent* event) {
    QGroupBox::mousePressEvent(event);
    if (onClick) onClick();
}

// paintEvent fills its whole rectangle itself, so Qt does not need to clear the background first.
DebugPaintBox::DebugPaintBox(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Only whole rows count. For example, a surface of 137 pixels with a 13-pixel font height gives 10
// rows, with 7 pixels left over.
int DebugPaintBox::Rows() const { return height() / QFontMetrics(font()).height(); }

// The width of "0" is the cell width. For example, 273 / 8 gives the listing 34 columns.
int DebugPaintBox::Columns() const {
    return width() / QFontMetrics(font()).horizontalAdvance(QLatin1Char('0'));
}

// The box clears itself, asks onPaint for the cells of the rows that fit and keeps them in drawn.
// Each cell's text is drawn at column*cw, row*ch, with an opaque background. The red field marks
// from onMarks are drawn last, so they sit over the text.
void DebugPaintBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor background = palette().color(QPalette::Window);
    painter.fillRect(rect(), background);
    if (!onPaint) return;
    drawn = onPaint(Rows());
    const QFontMetrics metrics(font());
    const int cw = metrics.horizontalAdvance(QLatin1Char('0'));
    const int ch = metrics.height();
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setBackground(background);
    painter.setBackgroundMode(Qt::OpaqueMode);
    // The text's baseline lies ascent pixels below the row's top. With ch 13, row 2 starts at y
    // 26.
    for (const Cell& c : drawn)
        painter.drawText(c.column * cw, c.row * ch + metrics.ascent(),
                         QString::fromLatin1(c.text.data(), static_cast<qsizetype>(c.text.size())));
    if (!onMarks) return;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(220, 0, 0), 1));
    // Each mark is a frame around length cells, one pixel left of the field. For example, column
    // 5, length 4 and cw 8 give x 39 and a width of 33.
    for (const FieldPlace& m : onMarks(Rows()))
        painter.drawRect(m.column * cw - 1, m.row * ch, m.length * cw + 1, ch - 1);
}

// Only the left button counts. Pixel coordinates are passed on, and the callers divide them by the
// cell size.
void DebugPaintBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !onMouseDown) return;
    const QPoint p = event->position().toPoint();
    onMouseDown(p.x(), p.y());
}

DebugEdit::DebugEdit(QWidget* parent) : QLineEdit(parent) {
    // The field takes focus only by a click or setFocus, never by Tab. textEdited fires for the
    // user's edits alone.
    setFocusPolicy(Qt::ClickFocus);
    connect(this, &QLineEdit::textEdited, this, [this] { UserEdited(); });
}

// The keys are offered in order: first the raw key and its modifiers to onRawKey (the listing's
// Ctrl+Up and Ctrl+Down), then the mapped panel key to onKey. Only what neither takes reaches
// QLineEdit's editing.
void DebugEdit::keyPressEvent(QKeyEvent* event) {
    if (onRawKey && onRawKey(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    if (const auto key = PanelKeyOf(event->key()); key && onKey && onKey(*key)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DebugEdit::mousePressEvent(QMouseEvent* event) {
    // The base class places the caret before onClick runs.
    QLineEdit::mousePressEvent(event);
    if (onClick) onClick();
}

// Only the user's changes come here; the program's own setText does not.
void DebugEdit::UserEdited() {
    // filterBase gives the radix to filter for; 0 means no filtering. With neither a filter nor
    // upper-casing, the text is left as the user typed it.
    const int base = filterBase ? filterBase() : 0;
    if (!upperCase && base == 0) return;
    EditText field;
    QString text = this->text();
    // The filter sees the upper-cased text, so its digits are judged after the case change.
    if (upperCase) text = text.toUpper();
    field.text = text.toStdString();
    // The caret and the selection are read before the text is replaced, so that they can be put
    // back afterwards.
    if (hasSelectedText()) {
        field.caret = selectionStart();
        field.selection = static_cast<int>(selectedText().size());
    } else {
        field.caret = cursorPosition();
    }
    // Caret positions count characters; a character beyond Latin-1 is no digit anyway, but
    // would count as several bytes here, so keep such text to the filter alone.
    if (base != 0 && text.toLatin1().size() == text.size()) {
        // On this path FilterDigits moves the caret and the selection along with the characters it
        // drops.
        field.text = text.toLatin1().toStdString();
        FilterDigits(field, base);
        text = QString::fromLatin1(field.text.data(), static_cast<qsizetype>(field.text.size()));
    } else if (base != 0) {
        // Only ASCII characters that are digits below the base are kept, the caret is clamped and
        // the selection is dropped. For example, "1é2" in base 10 becomes "12", and a caret at 3
        // moves to 2.
        QString kept;
        for (QChar c : text)
            if (c.unicode() < 128 && DigitValue(static_cast<char>(c.unicode())) < base) kept += c;
        text = kept;
        field.caret = static_cast<int>(std::min<qsizetype>(field.caret, text.size()));
        field.selection = 0;
    }
    // setText does not emit textEdited, so writing the filtered text back does not call UserEdited
    // again.
    setText(text);
    // The caret, or the selection that was there, goes back to where the filter left it.
    if (field.selection > 0)
        setSelection(field.caret, field.selection);
    else
        setCursorPosition(field.caret);
}

// The margin keeps the listing's paint box, whose font and rows decide its own rows.
DebugMargin::DebugMargin(QWidget* parent, DebugPaintBox* list) : QWidget(parent), list_(list) {}

// The margin is filled with the Button colour the panels use, then draws the core's MarginMarks
// for the listing's rows. Each row's marks are drawn in order (PC, coverage, breakpoint, cursor),
// so the later ones lie on top.
void DebugMargin::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    // The row height comes from the listing's font, so that the margin's rows line up with the
    // listing's.
    const int ch = QFontMetrics(list_->font()).height();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const MarginMark& m : MarginMarks(list_->Rows())) {
        const int top = m.row * ch;
        // PC's row: the margin green beside it, under a breakpoint's dot and the cursor's bar.
        if (m.pc) painter.fillRect(QRect(0, top, width(), ch), QColor(60, 180, 60));
        // An executed row while coverage is kept: a blue stripe at the margin's left edge.
        if (m.covered) painter.fillRect(QRect(0, top, 2, ch), QColor(40, 90, 220));
        if (m.breakpoint) {
            // A filled dot, hollow while the breakpoint is disabled.
            painter.setPen(QColor(Qt::red));
            painter.setBrush(m.enabled ? QBrush(Qt::red) : QBrush(Qt::NoBrush));
            // A 5-pixel dot centred in the row: with ch 13 its top is 3.5 pixels below the row's
            // top.
            painter.drawEllipse(QRectF(0.5, top + (ch - 6) / 2.0, 5, 5));
        }
        if (m.cursor) {
            // A bar down the row's height at the margin's right edge.
            painter.fillRect(QRect(width() - 2, top + 1, 2, ch - 2), Qt::black);
        }
    }
}

void DebugMargin::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !onClick) return;
    const int ch = QFontMetrics(list_->font()).height();
    // The row is y / ch, so y 40 with ch 13 is row 3. The Ctrl flag goes with it.
    onClick(static_cast<int>(event->position().y()) / ch,
            event->modifiers().testFlag(Qt::ControlModifier));
}

// ---------------------------------------------------------------------------------------------
// The window

TDebugForm::TDebugForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    // The global is set before anything else, and the debugger is handed ShowDebugForm only at the
    // very end, after every widget exists.
    DebugForm = this;
    setWindowTitle(QStringLiteral("Debug Window"));
    // Closing the main window ends the program, also while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The Build steps create every widget, and the Wire steps connect them, so every Build comes
    // first. DebugCreate then needs Strip, WatchEdit and the tables.
    BuildLayout();
    BuildStrip();
    BuildConsole();
    BuildNames();
    BuildFind();
    WirePanels();
    WireRunControls();
    WireStrip();
    WireNames();
    DebugCreate();
    ArmDebugger(&ShowDebugForm);
}

TDebugForm::~TDebugForm() {
    // Call tracking is switched off only when this window switched it on in DebugShow.
    if (callsByWindow_) TrackCalls(false);
    LogLineSink = nullptr;
    if (DebugForm == this) DebugForm = nullptr;
}

// Places each widget at its designed pixel position, with every height below the first row of
// groups moved down by grow_.
void TDebugForm::BuildLayout() {
    QFont captionFont = font();
    // Captions, labels and buttons use an 11-pixel font; the panels and fields use PanelFont.
    captionFont.setPixelSize(11);
    setFont(captionFont);
    const QFont panelFont = PanelFont();
    const QFontMetrics metrics(panelFont);
    cellWidth_ = metrics.horizontalAdvance(QLatin1Char('0'));
    cellHeight_ = metrics.height();
    // A taller cell than designed grows the surfaces so that every panel keeps its ten rows.
    grow_ = std::max(0, PanelRows * (cellHeight_ - DesignedCell));
    const int surface = DesignedSurface + grow_;
    const int group = DesignedGroup + grow_;

    const auto makeGroup = [this](const char* caption, int x, int y, int w, int h) {
        auto* g = new DebugGroup(QString::fromLatin1(caption), this);
        g->setGeometry(x, y, w, h);
        return g;
    };
    ListGroupBox = makeGroup(" Disassembly ", 8, 8, DesignedListGroupWidth, group);
    RegGroupBox = makeGroup(" Registers ", DesignedRegX, 8, 121, group);
    // The binary editor starts at 176: 8 + 161 + a gap of 7, moved down by grow_.
    BinGroupBox = makeGroup(" Binary Editor ", 8, 176 + grow_, 601, group);
    StepGroupBox = makeGroup(" Single step ", DesignedControlsX, 8, 153, 49);
    TraceGroupBox = makeGroup(" Number of steps (decimal) ", DesignedControlsX, 64, 153, 49);
    BpGroupBox = makeGroup(" Breakpoint address ", DesignedControlsX, 120, 153, 49);

    const auto makeBox = [&](DebugGroup* g, int w) {
        auto* b = new DebugPaintBox(g);
        b->setFont(panelFont);
        // Every surface sits at (8, 16) inside its group, under the caption.
        b->setGeometry(8, 16, w, surface);
        // Its own colours, so that the group's blue caption does not reach the text.
        QPalette p = b->palette();
        p.setColor(QPalette::WindowText, Qt::black);
        // The surfaces use the Button colour, the same as the margin's background.
        p.setColor(QPalette::Window, palette().color(QPalette::Button));
        b->setPalette(p);
        return b;
    };
    ListPaintBox = makeBox(ListGroupBox, DesignedListWidth);
    RegPaintBox = makeBox(RegGroupBox, 81);
    BinPaintBox = makeBox(BinGroupBox, 561);

    const auto makeBar = [&](DebugGroup* g, int x) {
        auto* s = new QScrollBar(Qt::Vertical, g);
        s->setGeometry(x, 16, 16, surface);
        s->setFocusPolicy(Qt::NoFocus);
        return s;
    };
    ListScrollBar = makeBar(ListGroupBox, DesignedListBarX);
    RegScrollBar = makeBar(RegGroupBox, 97);
    // Until SyncBar gives it a range, the register bar has nothing to scroll.
    RegScrollBar->setMaximum(0);
    BinScrollBar = makeBar(BinGroupBox, 577);

    const auto makeEdit = [&](DebugGroup* g) {
        auto* e = new DebugEdit(g);
        e->setFont(panelFont);
        e->setFrame(false);
        e->setTextMargins(0, 0, 0, 0);
        e->setContentsMargins(0, 0, 0, 0);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, EditYellow);
        p.setColor(QPalette::Text, Qt::black);
        e->setPalette(p);
        return e;
    };
    ListEdit = makeEdit(ListGroupBox);
    RegEdit = makeEdit(RegGroupBox);
    RegEdit->upperCase = true;
    BinEdit = makeEdit(BinGroupBox);

    const auto makeRadio = [&](const char* caption, int x) {
        auto* r = new QRadioButton(QString::fromLatin1(caption), BinGroupBox);
        // The radio buttons sit at y 0, on the binary editor's caption line.
        r->setGeometry(x, 0, 49, 17);
        r->setFocusPolicy(Qt::NoFocus);
        // Its own text colour, so that the group's blue caption stays on the caption.
        QPalette p = r->palette();
        p.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
        r->setPalette(p);
        return r;
    };
    RadioButtonByte = makeRadio("byte", 104);
    RadioButtonWord = makeRadio("word", 160);
    // Byte is checked at start; BinUnit changes only when a radio button is clicked.
    RadioButtonByte->setChecked(true);

    const auto makeButton = [](DebugGroup* g) {
        auto* b = new QPushButton(QStringLiteral("Run"), g);
        b->setGeometry(88, 16, 49, 25);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    StepButton = makeButton(StepGroupBox);
    TraceButton = makeButton(TraceGroupBox);
    BpButton = makeButton(BpGroupBox);

    const auto makeField = [&](DebugGroup* g) {
        auto* e = new DebugEdit(g);
        e->setFont(panelFont);
        e->setGeometry(16, 16, 57, 21);
        return e;
    };
    TraceEdit = makeField(TraceGroupBox);
    // Six decimal digits, so a trace runs at most 999999 steps.
    TraceEdit->setMaxLength(6);
    TraceEdit->filterBase = [] { return 10; };
    BpEdit = makeField(BpGroupBox);
    BpEdit->upperCase = true;
    // Radix is read on every edit, so a change of radix applies to the next keystroke without
    // rewiring.
    BpEdit->filterBase = [] { return Radix; };

    // The margin fills the group's gap left of the listing, so the listing keeps its place.
    ListMargin = new DebugMargin(ListGroupBox, ListPaintBox);
    // At x 1 and 7 wide, the margin fills the gap up to the listing's x of 8.
    ListMargin->setGeometry(1, 16, 7, surface);

    // 625 is the designed width; DebugCreate's FitListingToNames may widen the window.
    resize(625, DesignedHeight + 2 * grow_ + StripHeight + ConsoleHeight);
}

void TDebugForm::WirePanels() {
    ListGroupBox->onClick = [this] { ActivatePanel(ListGroupBox, ListEdit); };
    RegGroupBox->onClick = [this] { ActivatePanel(RegGroupBox, RegEdit); };
    BinGroupBox->onClick = [this] { ActivatePanel(BinGroupBox, BinEdit); };

    // The scroll bar is synced after painting, which may have changed the core's scroll state. The
    // margin repaints along with the listing, so its marks follow the rows.
    ListPaintBox->onPaint = [this](int rows) {
        auto cells = ListPaint(rows);
        SyncBar(ListScrollBar, ListScroll);
        ListMargin->update();
        return cells;
    };
    RegPaintBox->onPaint = [this](int rows) {
        auto cells = RegPaint(rows);
        SyncBar(RegScrollBar, RegScroll);
        return cells;
    };
    BinPaintBox->onPaint = [this](int rows) {
        auto cells = BinPaint(rows);
        SyncBar(BinScrollBar, BinScroll);
        return cells;
    };

    // Activating the panel closes any open field first. The pixel point then becomes a cell, and
    // the field the core names, if any, opens there.
    ListPaintBox->onMouseDown = [this](int x, int y) {
        ActivatePanel(ListGroupBox, ListEdit);
        if (auto place = ListMouseDown(x / cellWidth_, y / cellHeight_, ListPaintBox->Columns(),
                                       ListPaintBox->Rows()))
            PlaceEdit(ListPaintBox, ListEdit, *place);
    };
    // A row's context menu: the instructions that call, jump to, read or write its address.
    ListPaintBox->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListPaintBox, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // A row without an address gets no menu.
        const auto a = ListRowAddress(pos.y() / cellHeight_);
        if (!a) return;
        QMenu menu(this);
        QAction* references = menu.addAction(QStringLiteral("References"));
        if (menu.exec(ListPaintBox->mapToGlobal(pos)) != references) return;
        ShowReferences(*a);
    });
    RegPaintBox->onMouseDown = [this](int x, int y) {
        ActivatePanel(RegGroupBox, RegEdit);
        if (auto place = RegMouseDown(x / cellWidth_, y / cellHeight_, RegPaintBox->Rows()))
            PlaceEdit(RegPaintBox, RegEdit, *place);
    };
    BinPaintBox->onMouseDown = [this](int x, int y) {
        ActivatePanel(BinGroupBox, BinEdit);
        if (auto place = BinMouseDown(x / cellWidth_, y / cellHeight_, BinPaintBox->Rows()))
            PlaceEdit(BinPaintBox, BinEdit, *place);
    };

    // The listing and binary fields filter only while the core says the open field takes digits;
    // otherwise 0 lets any text through.
    ListEdit->filterBase = [] { return ListFiltered() ? Radix : 0; };
    RegEdit->filterBase = [] { return Radix; };
    BinEdit->filterBase = [] { return BinFiltered() ? Radix : 0; };

    ListEdit->onKey = [this](PanelKey k) {
        return PanelKeyDone(ListPaintBox, ListEdit, ListEditKey(k, ListEdit->text().toStdString()),
                            k);
    };
    RegEdit->onKey = [this](PanelKey k) {
        return PanelKeyDone(RegPaintBox, RegEdit, RegEditKey(k, RegEdit->text().toStdString()), k);
    };
    BinEdit->onKey = [this](PanelKey k) {
        // The character field stores the character's code in the machine's 8 bits.
        const QByteArray text = BinEdit->text().toLatin1();
        return PanelKeyDone(BinPaintBox, BinEdit,
                            BinEditKey(k, text.toStdString(), BinPaintBox->Rows()), k);
    };

    // SyncBar blocks these signals, so only the user's scrolling reaches the core and activates
    // the panel.
    connect(ListScrollBar, &QScrollBar::valueChanged, this, [this](int p) {
        ListBoxScroll(p);
        ActivatePanel(ListGroupBox, ListEdit);
    });
    connect(RegScrollBar, &QScrollBar::valueChanged, this, [this](int p) {
        RegBoxScroll(p);
        ActivatePanel(RegGroupBox, RegEdit);
    });
    connect(BinScrollBar, &QScrollBar::valueChanged, this, [this](int p) {
        BinBoxScroll(p);
        ActivatePanel(BinGroupBox, BinEdit);
    });
    // 1 stands for byte units and 2 for word units in BinUnit.
    const auto unit = [this](int tag) {
        BinUnit = tag;
        ActivatePanel(BinGroupBox, BinEdit);
    };
    connect(RadioButtonByte, &QRadioButton::clicked, this, [unit] { unit(1); });
    connect(RadioButtonWord, &QRadioButton::clicked, this, [unit] { unit(2); });
}

void TDebugForm::WireRunControls() {
    // The single-step group has no field, so the group box itself takes the focus.
    StepGroupBox->onClick = [this] { ActivatePanel(StepGroupBox, StepGroupBox); };
    TraceGroupBox->onClick = [this] { ActivatePanel(TraceGroupBox, TraceEdit); };
    // A click in the field counts as a click on its group.
    TraceEdit->onClick = TraceGroupBox->onClick;
    BpGroupBox->onClick = [this] { ActivatePanel(BpGroupBox, BpEdit); };
    BpEdit->onClick = BpGroupBox->onClick;

    connect(StepButton, &QPushButton::clicked, this, [this] { SingleStep(); });
    // The window hides only when TraceRun reports a run started; the breakpoint run below always
    // hides it.
    connect(TraceButton, &QPushButton::clicked, this, [this] {
        const std::string text = TraceEdit->text().toStdString();
        ActivatePanel(TraceGroupBox, TraceEdit);
        if (TraceRun(text)) hide();
    });
    connect(BpButton, &QPushButton::clicked, this, [this] {
        const std::string text = BpEdit->text().toStdString();
        ActivatePanel(BpGroupBox, BpEdit);
        BreakpointRun(text);
        hide();
    });
}

// Acts on the core's answer to a panel key. A Repaint, a Close or a caret move always consumes the
// key. For Nothing, KeyTaken decides, and false lets QLineEdit handle the key.
bool TDebugForm::PanelKeyDone(DebugPaintBox* box, DebugEdit* edit, KeyOutcome outcome,
                              PanelKey key) {
    switch (outcome.result) {
    case KeyResult::Repaint:
        box->update();
        return true;
    case KeyResult::Close:
        CancelEdit();
        return true;
    case KeyResult::MoveCaret:
        edit->setCursorPosition(outcome.caret);
        return true;
    case KeyResult::Nothing:
        break;
    }
    return KeyTaken(key, outcome);
}

// Signals are blocked so that setting the bar does not fire valueChanged, which would scroll and
// activate the panel. The maximum is kept at least the minimum: minimum 0 and maximum -3 give a
// range of 0..0.
void TDebugForm::SyncBar(QScrollBar* bar, const ScrollState& state) {
    const QSignalBlocker quiet(bar);
    bar->setRange(state.minimum, std::max(state.minimum, state.maximum));
    bar->setSingleStep(state.smallStep);
    bar->setPageStep(state.largeStep);
    bar->setValue(state.position);
}

// Any open field closes before the core's state is made. Breakpoints and names are loaded before
// RefreshStrip shows them and before FitListingToNames measures the address column. Finally the
// window is centred on its screen.
void TDebugForm::DebugCreate() {
    CancelEdit();
    DebugCreateState();
    BinMarkLength = 0;
    LoadBreakpointsFile();
    LoadNames();
    RefreshStrip();
    BpEdit->setMaxLength(WordDigits);
    // Room for two names and the dash between them, for a range.
    WatchEdit->setMaxLength(2 * static_cast<int>(SymbolNameMax) + 1); // names as well
    FitListingToNames();
    LayOutBinGroup(); // a hidden window gets its resize event only when shown
    if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

// Names shown widen the listing's address column; the listing grows by as much, so that its
// instructions keep their room, and the panels right of it and the window move over.
void TDebugForm::FitListingToNames() {
    // The address column's width beyond WordDigits + 2 cells. For example, a text column of 14
    // with 4 word digits gives 8 * 8 = 64 extra pixels.
    const int extra = (ListTextColumn() - (WordDigits + 2)) * cellWidth_;
    ListGroupBox->resize(DesignedListGroupWidth + extra, ListGroupBox->height());
    ListPaintBox->resize(DesignedListWidth + extra, ListPaintBox->height());
    ListScrollBar->move(DesignedListBarX + extra, ListScrollBar->y());
    RegGroupBox->move(DesignedRegX + extra, RegGroupBox->y());
    for (DebugGroup* g : {StepGroupBox, TraceGroupBox, BpGroupBox})
        g->move(DesignedControlsX + extra, g->y());
    // The window is never narrower than DebugWindowWidth, even with no extra width.
    resize(std::max(DebugWindowWidth(), DesignedWidth + extra), height());
}

void TDebugForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOutBinGroup();
}

// The listing and the binary editor share the height beyond the designed window: the listing
// shows more rows and the binary editor, below it, follows the window's right and bottom edges.
void TDebugForm::LayOutBinGroup() {
    // The strip always sits along the window's bottom edge.
    Strip->setGeometry(0, height() - StripHeight, width(), StripHeight);
    // Half of any extra height goes to the listing; the binary editor below takes the rest. A
    // window 100 pixels taller gives the listing 50 more pixels.
    const int extra =
        std::max(0, height() - (DesignedHeight + 2 * grow_ + StripHeight + ConsoleHeight)) / 2;
    const int surface = DesignedSurface + grow_ + extra;
    ListGroupBox->resize(ListGroupBox->width(), DesignedGroup + grow_ + extra);
    ListPaintBox->resize(ListPaintBox->width(), surface);
    ListMargin->resize(ListMargin->width(), surface);
    ListScrollBar->resize(ListScrollBar->width(), surface);
    BinGroupBox->move(BinGroupBox->x(), 176 + grow_ + extra);
    LayOutConsole();
    // The binary group takes everything between its own top and the console, less the designed
    // 36-pixel gap under it (373 - 176 - 161), and never less than 40 pixels.
    const int groupHeight = height() - StripHeight - ConsoleHeight - BinGroupBox->y() -
                            (DesignedHeight - 176 - DesignedGroup);
    BinGroupBox->resize(width() - 24, std::max(groupHeight, 40));
    // The surface is 40 pixels narrower than the group, for its left inset and the scroll bar, and
    // 24 shorter, for the caption and frame.
    BinPaintBox->resize(BinGroupBox->width() - 40, BinGroupBox->height() - 24);
    BinScrollBar->setGeometry(BinGroupBox->width() - 24, 16, 16, BinGroupBox->height() - 24);
    if (FindEdit) {
        // The find field and its label sit on the binary group's caption line; the label takes
        // what width remains.
        FindEdit->setGeometry(220, 0, 200, 17);
        FindLabel->setGeometry(428, 0, std::max(0, BinGroupBox->width() - 436), 17);
    }
}

// Only the window's own showing and hiding count: a minimised window is restored by the window
// system with a show event of its own.
void TDebugForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) DebugShow();
}

void TDebugForm::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) DebugHide();
}

void TDebugForm::DebugShow() {
    DebugShowState();
    // Call tracking is started only when nothing else has it on, and callsByWindow_ marks that
    // this window did it.
    if (!CallsTracked()) {
        TrackCalls(true);
        callsByWindow_ = true;
    }
    // The listing's cursor goes to PC each time the window appears.
    CursorToPc(ListPaintBox->Rows());
    // Why the machine stopped, once.
    StopLabel->setText(LastStop.kind == StopKind::None
                           ? QString()
                           : QString::fromStdString("Stopped: " + StopText(LastStop)));
    // The stop is cleared once shown, so the next showing does not repeat it.
    LastStop = {};
    RefreshStrip();
    ActivatePanel(ListGroupBox, ListEdit);
}

void TDebugForm::DebugHide() {
    CancelEdit();
    DebugHideState();
}

// Almost every click goes through here, so any open field closes and exactly one caption shows
// blue.
void TDebugForm::ActivatePanel(DebugGroup* group, QWidget* control) {
    control->setFocus();
    ResetCaptions();
    QPalette p = group->palette();
    p.setColor(QPalette::WindowText, CaptionActive);
    group->setPalette(p);
    CancelEdit();
}

void TDebugForm::ResetCaptions() {
    for (DebugGroup* g :
         {ListGroupBox, RegGroupBox, BinGroupBox, StepGroupBox, TraceGroupBox, BpGroupBox}) {
        QPalette p = g->palette();
        p.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
        g->setPalette(p);
    }
}

// Lays the field over the cell the core named, as long as the field and no longer. For example,
// column 6 and row 2 with cw 8 and ch 13 in a box at (8, 16) give x 56 and y 42. Raising it keeps
// it above the paint box.
void TDebugForm::PlaceEdit(DebugPaintBox* box, DebugEdit* edit, const FieldPlace& place) {
    edit->upperCase = place.upperCase;
    edit->setGeometry(box->x() + place.column * cellWidth_, box->y() + place.row * cellHeight_,
                      place.length * cellWidth_, cellHeight_);
    edit->setMaxLength(place.length);
    edit->setText(QString());
    edit->raise();
}

// A closed field stays where the focus can reach it, with no width.
void TDebugForm::CancelEdit() {
    // The fields keep their height and focus, so panel keys still reach onKey while nothing is
    // being edited.
    EditMode = EditNone;
    for (DebugEdit* e : {ListEdit, RegEdit, BinEdit}) {
        e->setText(QString());
        e->setGeometry(0, 0, 0, cellHeight_);
    }
    // PlaceEdit may have turned upper-casing off; the register field goes back to its default.
    RegEdit->upperCase = true;
    ListPaintBox->update();
    RegPaintBox->update();
    BinPaintBox->update();
}

// ---------------------------------------------------------------------------------------------
// The strip: step over and out, run to the cursor, breakpoints, watchpoints, the history

void TDebugForm::BuildStrip() {
    // The strip is a plain child widget with fixed positions; LayOutBinGroup moves it to the
    // bottom.
    Strip = new QWidget(this);
    const auto button = [this](const char* caption, int x, int y, int w) {
        auto* b = new QPushButton(QString::fromLatin1(caption), Strip);
        b->setGeometry(x, y, w, 23);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    const auto label = [this](const char* caption, int x, int y, int w) {
        auto* l = new QLabel(QString::fromLatin1(caption), Strip);
        l->setGeometry(x, y, w, 16);
        return l;
    };
    StepOverButton = button("Step over F10", 8, 4, 110);
    StepOutButton = button("Step out Shift+F11", 122, 4, 130);
    RunToButton = button("Run to cursor Ctrl+F10", 256, 4, 150);
    ToggleButton = button("Breakpoint F9", 410, 4, 100);
    label("Breakpoints", 8, 32, 130);
    label("Watchpoints", 8, 128, 130);
    HistoryCheck = new QCheckBox(QStringLiteral("History"), Strip);
    HistoryCheck->setGeometry(514, 6, 70, 20);
    HistoryCheck->setFocusPolicy(Qt::NoFocus);

    // The stop's own column, then the three of its action, typed in place (a double click, or a
    // click on a selected cell); the table scrolls sideways to the longer ones. One above the
    // other, so that each has the room for its columns.
    const auto table = [this](int y, const char* first) {
        // Four columns: the stop itself, then its Condition, Count and Log.
        auto* t = new QTableWidget(0, 4, Strip);
        t->setGeometry(8, y, 396, 74);
        t->setFont(PanelFont());
        t->setFocusPolicy(Qt::NoFocus);
        t->setHorizontalHeaderLabels({QString::fromLatin1(first), QStringLiteral("Condition"),
                                      QStringLiteral("Count"), QStringLiteral("Log")});
        t->verticalHeader()->hide();
        // Each row is the font's height plus 3 pixels.
        t->verticalHeader()->setDefaultSectionSize(QFontMetrics(t->font()).height() + 3);
        t->horizontalHeader()->setFont(font());
        t->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft);
        t->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        t->setSelectionMode(QAbstractItemView::SingleSelection);
        t->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                           QAbstractItemView::EditKeyPressed);
        t->setColumnWidth(1, 100);
        t->setColumnWidth(2, 48);
        t->setColumnWidth(3, 100);
        // The Log column stretches to fill the table's width.
        t->horizontalHeader()->setStretchLastSection(true);
        return t;
    };
    BreakList = table(50, "Address");
    BreakRemove = button("Remove", 350, 27, 54);
    WatchList = table(146, "Range");
    WatchRemove = button("Remove", 350, 123, 54);
    HistoryButton = button("History...", 537, 27, 80);
    WatchEdit = new QLineEdit(Strip);
    WatchEdit->setGeometry(412, 50, 84, 23);
    WatchEdit->setFont(PanelFont());
    WatchEdit->setPlaceholderText(QStringLiteral("0200-020F"));
    WatchAccessBox = new QComboBox(Strip);
    WatchAccessBox->setGeometry(500, 50, 50, 23);
    WatchAccessBox->addItems({QStringLiteral("w"), QStringLiteral("r"), QStringLiteral("rw")});
    WatchAccessBox->setFocusPolicy(Qt::NoFocus);
    WatchAdd = button("Add", 554, 50, 63);
    StopLabel = new QLabel(Strip);
    StopLabel->setGeometry(412, 78, 205, 64);
    StopLabel->setWordWrap(true);
    StopLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    BuildCallRow();
    BuildRewindRow();
}

void TDebugForm::WireStrip() {
    // QShortcut's default context is the window, so these keys work whichever widget in the window
    // has focus.
    const auto key = [this](QKeySequence sequence, void (TDebugForm::*action)()) {
        auto* shortcut = new QShortcut(sequence, this);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    key(QKeySequence(Qt::Key_F9), &TDebugForm::ToggleAtCursor);
    key(QKeySequence(Qt::Key_F10), &TDebugForm::StepOver);
    key(QKeySequence(Qt::Key_F11), &TDebugForm::SingleStep);
    key(QKeySequence(Qt::SHIFT | Qt::Key_F11), &TDebugForm::StepOut);
    key(QKeySequence(Qt::CTRL | Qt::Key_F10), &TDebugForm::RunToCursor);
    connect(StepOverButton, &QPushButton::clicked, this, &TDebugForm::StepOver);
    connect(StepOutButton, &QPushButton::clicked, this, &TDebugForm::StepOut);
    connect(RunToButton, &QPushButton::clicked, this, &TDebugForm::RunToCursor);
    connect(ToggleButton, &QPushButton::clicked, this, &TDebugForm::ToggleAtCursor);
    connect(HistoryButton, &QPushButton::clicked, this, &TDebugForm::ShowHistory);
    connect(HistoryCheck, &QCheckBox::toggled, this, [](bool on) { ArmHistory(on); });

    ListMargin->onClick = [this](int row, bool control) {
        ActivatePanel(ListGroupBox, ListEdit);
        // Only a Ctrl click that the core reports as a change rewrites the stops; the margin
        // repaints either way.
        if (MarginClick(row, control, ListPaintBox->Rows()) && control) StopsEdited();
        ListMargin->update();
    };
    ListEdit->onRawKey = [this](int k, Qt::KeyboardModifiers m) {
        // Only Ctrl+Up and Ctrl+Down move the cursor; returning false passes every other key on to
        // the panel keys.
        if (!m.testFlag(Qt::ControlModifier) || (k != Qt::Key_Up && k != Qt::Key_Down))
            return false;
        MoveCursor(k == Qt::Key_Up ? -1 : 1, ListPaintBox->Rows());
        ListPaintBox->update();
        return true;
    };

    // A tick in a list's first column enables its stop, a cell of the others changes its
    // action; Remove takes the selected row away.
    connect(BreakList, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Column 0 changes only by its check box, which enables or disables the stop.
        if (item->column() > 0) return StopCellEdited(BreakList, item);
        EnableBreakpoint(static_cast<std::size_t>(item->row()), item->checkState() == Qt::Checked);
        StopsEdited();
    });
    connect(WatchList, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() > 0) return StopCellEdited(WatchList, item);
        EnableWatchpoint(static_cast<std::size_t>(item->row()), item->checkState() == Qt::Checked);
        StopsEdited();
    });
    connect(BreakRemove, &QPushButton::clicked, this, [this] {
        // With no selected row, Remove does nothing.
        if (BreakList->currentRow() < 0) return;
        RemoveBreakpoint(static_cast<std::size_t>(BreakList->currentRow()));
        StopsEdited();
    });
    connect(WatchRemove, &QPushButton::clicked, this, [this] {
        if (WatchList->currentRow() < 0) return;
        RemoveWatchpoint(static_cast<std::size_t>(WatchList->currentRow()));
        StopsEdited();
    });
    // Shared by the Add button and Return in the field. A refused range or a full list is reported
    // in StopLabel, and the field is cleared only when the watchpoint was added.
    const auto addWatch = [this] {
        const auto w = ParseWatchInRadix(WatchEdit->text().toStdString(),
                                         WatchAccessBox->currentText().toStdString());
        if (!w) {
            StopLabel->setText(QStringLiteral("A watchpoint is ADDR or ADDR-ADDR"));
            return;
        }
        if (!AddWatchpoint(*w)) {
            StopLabel->setText(QStringLiteral("No room for another watchpoint"));
            return;
        }
        WatchEdit->clear();
        StopsEdited();
    };
    connect(WatchAdd, &QPushButton::clicked, this, addWatch);
    connect(WatchEdit, &QLineEdit::returnPressed, this, addWatch);
}

void TDebugForm::RefreshStrip() {
    // Signals are blocked while the checkbox and tables are set from the core, so refilling them
    // does not fire toggled or itemChanged back into the core.
    const QSignalBlocker quietHistory(HistoryCheck);
    HistoryCheck->setChecked(HistoryOn);
    const auto fill = [](QTableWidget* table, const std::vector<std::string>& rows,
                         const auto& stop) {
        const QSignalBlocker quiet(table);
        // The selected row is kept and clamped. With row 3 selected and two rows left, row 1
        // becomes current.
        const int current = table->currentRow();
        table->setRowCount(static_cast<int>(rows.size()));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const int row = static_cast<int>(i);
            auto* item = new QTableWidgetItem(QString::fromStdString(rows[i]));
            // The stop's cell can be ticked but not typed in; the action cells below are editable.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(stop(i).enabled ? Qt::Checked : Qt::Unchecked);
            table->setItem(row, 0, item);
            for (int f = 0; f < 3; ++f) {
                const QString text = QString::fromStdString(
                    StopFieldText(stop(i).action, static_cast<StopField>(f)));
                auto* cell = new QTableWidgetItem(text);
                cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
                cell->setToolTip(text);
                table->setItem(row, f + 1, cell);
            }
        }
        // The stop's column as wide as its text, but leaving the action's columns in sight.
        table->resizeColumnToContents(0);
        // The stop's column is capped at 150 pixels.
        table->setColumnWidth(0, std::min(table->columnWidth(0), 150));
        if (table->rowCount() > 0)
            table->setCurrentCell(std::clamp(current, 0, table->rowCount() - 1), 0);
    };
    fill(BreakList, BreakpointRows(), [](std::size_t i) -> const Breakpoint& { return Breakpoints[i]; });
    fill(WatchList, WatchpointRows(), [](std::size_t i) -> const Watchpoint& { return Watchpoints[i]; });
    ListMargin->update();
    RefreshCallStack();
    RefreshRewindRow();
    if (NarrowPanel && NarrowPanel->isVisible()) RefreshNarrowPanel();
}

// The cell's text is taken into the stop's action, or refused: then the cell shows the action as
// it stays and the strip says what is wrong, pointing at the character.
void TDebugForm::StopCellEdited(QTableWidget* table, QTableWidgetItem* item) {
    const auto row = static_cast<std::size_t>(item->row());
    const bool breaks = table == BreakList;
    // A row the core no longer has is ignored.
    if (row >= (breaks ? Breakpoints.size() : Watchpoints.size())) return;
    StopAction& action = breaks ? Breakpoints[row].action : Watchpoints[row].action;
    const auto field = static_cast<StopField>(item->column() - 1);
    std::string error;
    // SetStopField takes the text or leaves the action as it was. The cell is then rewritten from
    // the action either way, so it shows the action as stored.
    const bool taken = SetStopField(action, field, item->text().toStdString(), error);
    {
        // The item stays; the table is filled anew only after this signal has returned.
        const QSignalBlocker quiet(table);
        const QString text = QString::fromStdString(StopFieldText(action, field));
        item->setText(text);
        item->setToolTip(text);
    }
    StopLabel->setText(taken ? QString() : QString::fromStdString(error));
    if (!taken) return;
    std::string why;
    // The breakpoints file is rewritten only when the text was taken.
    if (!SaveBreakpointsFile(why))
        StopLabel->setText(QString::fromStdString(std::string("Cannot write ") +
                                                  BreakpointsFileName + ": " + why));
}

// Shows the stops as they now stand, then saves them; a failed write is reported in StopLabel.
void TDebugForm::StopsEdited() {
    RefreshStrip();
    std::string error;
    if (!SaveBreakpointsFile(error))
        StopLabel->setText(QString::fromStdString(std::string("Cannot write ") +
                                                  BreakpointsFileName + ": " + error));
}

void TDebugForm::ToggleAtCursor() {
    // A cursor row without an address toggles nothing.
    if (const auto a = ListRowAddress(CursorRow)) {
        ToggleBreakpoint(*a);
        StopsEdited();
    }
}

void TDebugForm::SingleStep() {
    // While WaitFlag is set, the step goes to RunWaiting instead; StepOver passes true.
    if (WaitFlag) return RunWaiting(false);
    const bool hit = SingleStepWatched();
    CursorToPc(ListPaintBox->Rows());
    // The reason is shown only when the step hit a stop, and LastStop is cleared afterwards, as in
    // DebugShow.
    StopLabel->setText(hit ? QString::fromStdString("Stopped: " + StopText(LastStop)) : QString());
    LastStop = {};
    RefreshCallStack();
    RefreshRewindRow();
    ActivatePanel(StepGroupBox, StepGroupBox);
}

// The runs hide the window as the trace and breakpoint buttons do; the run loop shows it again
// when they arrive, and F3 on the face stops them.
void TDebugForm::StepOver() {
    if (WaitFlag) return RunWaiting(true);
    // When a step over cannot be started, a single step is taken instead and the window stays.
    if (!StartStepOver()) return SingleStep();
    hide();
}

void TDebugForm::StepOut() {
    StartStepOut();
    hide();
}

void TDebugForm::RunToCursor() {
    const auto a = ListRowAddress(CursorRow);
    if (!a) return;
    StartRunTo(*a);
    hide();
}

void TDebugForm::ShowHistory() {
    // The dialog is modal. Once it closes, keys go back to the listing's field.
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("History"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QPlainTextEdit(&dialog);
    text->setReadOnly(true);
    text->setFont(PanelFont());
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    QString lines;
    for (const std::string& line : HistoryLines()) lines += QString::fromStdString(line) + '\n';
    // An empty history gets a line saying so, rather than a blank box.
    text->setPlainText(lines.isEmpty() ? QStringLiteral("(no instructions kept)") : lines);
    text->moveCursor(QTextCursor::End);
    layout->addWidget(text);
    dialog.resize(480, 400);
    dialog.exec();
    KeysBackToListing();
}

void TDebugForm::KeysBackToListing() {
    // The window is brought forward first, so the listing's field gets the keys.
    activateWindow();
    ListEdit->setFocus();
}

void ShowDebugForm() {
    if (!DebugForm) {
        // With no window to show, the run is stopped instead.
        StopRun();
        return;
    }
    if (!DebugForm->isVisible()) DebugForm->show();
    DebugForm->raise();
    DebugForm->activateWindow();
}

void TDebugForm::ShowReferences(Word a) {
    QString text;
    for (const std::string& line : ReferencesTo(a)) text += QString::fromStdString(line) + '\n';
    // One modeless box is made on the first use and reused after that, so the listing stays usable
    // while it is open.
    if (!ReferencesBox) {
        ReferencesBox = new QMessageBox(this);
        ReferencesBox->setIcon(QMessageBox::NoIcon);
        ReferencesBox->setModal(false);
    }
    ReferencesBox->setWindowTitle(QStringLiteral("References to ") +
                                  QString::number(a, 16).rightJustified(4, QLatin1Char('0')).toUpper());
    ReferencesBox->setText(text.trimmed());
    ReferencesBox->show();
}

} // namespace ravo
