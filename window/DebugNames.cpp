// The debug window's names: the Names switch in the strip, a breakpoint added by address or
// name from the watch field, Ctrl+G to list from a name, Ctrl+N to name the cursor row's address
// (kept in the folder's user.sym). What names mean lives in Symbols; this only asks and shows.
#include <QCheckBox>
#include <QCompleter>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStringList>
#include <QVBoxLayout>

#include "debugger/Breakpoints.h"
#include "window/Debug.h"
#include "debugger/Numbers.h"
#include "debugger/Symbols.h"
#include "frontend/Driver.h"

namespace ravo {

namespace {

// Both the symbol files that LoadNames reads and the user.sym that naming writes are found here:
// WorkDir, or "." when WorkDir is empty, so names are read from and written to the same folder.
std::string Folder() { return WorkDir.empty() ? std::string(".") : WorkDir; }

} // namespace

// Makes the Names switch, the Break button and the one dialog that GoToName and NameCursorRow
// share. WireNames connects to these widgets, so they must be built first. StopLabel is moved to
// start at y 102, just under the Break button (y 76, 23 high).
void TDebugForm::BuildNames() {
    NamesCheck = new QCheckBox(QStringLiteral("Names"), Strip);
    NamesCheck->setGeometry(412, 29, 70, 20);
    NamesCheck->setFocusPolicy(Qt::NoFocus);
    NamesCheck->setToolTip(QStringLiteral("Names from the folder's *.sym files in the listing "
                                          "(Ctrl+G go to a name, Ctrl+N name the cursor row)"));
    BreakAdd = new QPushButton(QStringLiteral("Break"), Strip);
    BreakAdd->setGeometry(412, 76, 84, 23);
    BreakAdd->setFocusPolicy(Qt::NoFocus);
    BreakAdd->setToolTip(QStringLiteral("A breakpoint at the address or name in the field"));
    StopLabel->setGeometry(412, 102, 205, StopsHeight - 106);
    WatchEdit->setPlaceholderText(QStringLiteral("0200-020F or a name"));

    // One prompt for both questions; it stays open without blocking the window.
    NameDialog = new QDialog(this);
    NameDialog->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(NameDialog);
    NamePrompt = new QLabel(NameDialog);
    NameEdit = new QLineEdit(NameDialog);
    // The prompt accepts no more than SymbolNameMax characters, whichever question it asks.
    NameEdit->setMaxLength(static_cast<int>(SymbolNameMax));
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), NameDialog);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), NameDialog);
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addWidget(NamePrompt);
    layout->addWidget(NameEdit);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, NameDialog, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, NameDialog, &QDialog::reject);
}

void TDebugForm::WireNames() {
    // Turning Names on or off arms them, refits the listing to the names, repaints the listing and
    // its margin, and redraws the strip, so every view agrees with the switch.
    connect(NamesCheck, &QCheckBox::toggled, this, [this](bool on) {
        ArmNames(on);
        FitListingToNames();
        ListPaintBox->update();
        ListMargin->update();
        RefreshStrip();
    });
    // Binds a key sequence to a member function of the form; each shortcut is a child of the form
    // and lives as long as it does.
    const auto key = [this](QKeySequence sequence, void (TDebugForm::*action)()) {
        auto* shortcut = new QShortcut(sequence, this);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_G), &TDebugForm::GoToName);
    key(QKeySequence(Qt::CTRL | Qt::Key_N), &TDebugForm::NameCursorRow);

    connect(BreakAdd, &QPushButton::clicked, this, [this] {
        // The field's text is taken as an address or as a name already loaded; text that is
        // neither gets a note in the strip, and the field keeps its text so it can be corrected.
        const auto a = RadixAddressOrName(WatchEdit->text().toStdString());
        if (!a) {
            StopLabel->setText(QStringLiteral("A breakpoint is an address or a known name"));
            return;
        }
        // A breakpoint already at the address is left alone, since a toggle would remove it; the
        // field is cleared and StopsEdited runs either way.
        if (!BreakpointAt(*a)) ToggleBreakpoint(*a);
        WatchEdit->clear();
        StopsEdited();
    });

    // finished comes on OK and on Cancel, so keys go back to the listing either way; only OK
    // reaches the accepted handler below.
    connect(NameDialog, &QDialog::finished, this, [this] { KeysBackToListing(); });
    connect(NameDialog, &QDialog::accepted, this, [this] {
        const std::string text = NameEdit->text().trimmed().toStdString();
        // namingRow_, set by AskName, tells which question was answered: false is Go to name, true
        // is naming namingAddress_.
        if (!namingRow_) {
            const auto a = RadixAddressOrName(text);
            if (!a) {
                StopLabel->setText(QString::fromStdString("No name \"" + text + "\""));
                return;
            }
            // Go to: the listing starts at the address, with the cursor on its first row.
            SetListTop(*a);
            CursorRow = 0;
            StopLabel->clear();
        } else {
            std::string error;
            // On failure the reason is shown and the return skips the repaint, because nothing
            // changed.
            if (!NameAddress(Folder(), text, namingAddress_, true, error)) {
                StopLabel->setText(QString::fromStdString("Not named: " + error));
                return;
            }
            StopLabel->setText(QString::fromStdString("Named " + WordToText(namingAddress_, '0') +
                                                      " " + text + " in user.sym"));
            NamesCheck->setChecked(true); // a name just given is to be seen
            FitListingToNames();                // and may be the longest
        }
        ListPaintBox->update();
        ListMargin->update();
    });
}

void TDebugForm::LoadNames() {
    std::vector<std::string> warnings;
    LoadSymbolFolder(Folder(), warnings);
    // A symbol file with a fault is no reason to stop anyone: the strip says which was left out.
    if (!warnings.empty()) StopLabel->setText(QString::fromStdString("Left out " + warnings[0]));
    // The blocker keeps setChecked from firing toggled, so loading does not run the switch's
    // handler. Names are armed only when some were loaded, and the box then shows whether they are
    // shown.
    const QSignalBlocker quiet(NamesCheck);
    ArmNames(!Names.Empty());
    NamesCheck->setChecked(NamesShown());
}

void TDebugForm::AskName(const QString& prompt, const QString& text, bool naming) {
    namingRow_ = naming;
    NameDialog->setWindowTitle(naming ? QStringLiteral("Name an address")
                                      : QStringLiteral("Go to name"));
    NamePrompt->setText(prompt);
    QStringList names;
    // The completer is rebuilt from all names on every prompt, so a name given with Ctrl+N since
    // the last prompt is offered. The old completer is deleted later, not at once.
    for (const Symbol& s : Names.All()) names << QString::fromStdString(s.name);
    names.sort(Qt::CaseInsensitive);
    auto* completer = new QCompleter(names, NameEdit);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    if (QCompleter* old = NameEdit->completer()) old->deleteLater();
    NameEdit->setCompleter(completer);
    // The prefilled text is selected, so typing replaces it.
    NameEdit->setText(text);
    NameEdit->selectAll();
    NameDialog->open();
    NameEdit->setFocus();
}

void TDebugForm::GoToName() {
    CancelEdit();
    AskName(QStringLiteral("Go to name (or address):"), QString(), false);
}

void TDebugForm::NameCursorRow() {
    // A cursor row with no address asks nothing. The address is stored before the prompt opens, so
    // OK names that row even if the cursor has moved since. An existing name at the address is
    // offered as the starting text.
    const auto a = ListRowAddress(CursorRow);
    if (!a) return;
    CancelEdit();
    namingAddress_ = *a;
    const Symbol* s = Names.At(*a);
    AskName(QString::fromStdString("Name for " + WordToText(*a, '0') + " (kept in user.sym):"),
            s ? QString::fromStdString(s->name) : QString(), true);
}

} // namespace ravo
