// The debug window's memory search: Ctrl+F in the binary editor (the console's find over RAM,
// one match at a time) and the narrowing search's panel (the console's snap, keep and kept).
// What a pattern is and how the search narrows lives in Search; this only asks and shows.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "window/Debug.h"
#include "debugger/Numbers.h"
#include "debugger/Search.h"
#include "machine/Def.h"

namespace ravo {

namespace {

// The most rows the panel lists; the label says how many there are.
constexpr std::size_t KeptShown = 1000;

// Shorthand for turning a std::string into a QString.
QString Text(const std::string& s) { return QString::fromStdString(s); }

} // namespace

// The find field and its result label sit in the binary editor's group. Ctrl+F belongs to the
// whole form, so it works from any panel and moves focus into the field.
void TDebugForm::BuildFind() {
    FindEdit = new QLineEdit(BinGroupBox);
    FindEdit->setFont(BinPaintBox->font());
    FindEdit->setPlaceholderText(QStringLiteral("Ctrl+F: 12 34, \"TEXT\", w1234"));
    FindEdit->setToolTip(QStringLiteral("Find in RAM: bytes, \"TEXT\" or wWORD (hexadecimal); "
                                        "Enter goes to the next match"));
    FindEdit->setFocusPolicy(Qt::ClickFocus);
    FindLabel = new QLabel(BinGroupBox);
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(shortcut, &QShortcut::activated, this, &TDebugForm::OpenFind);
    connect(FindEdit, &QLineEdit::returnPressed, this, &TDebugForm::FindNextMatch);
    // The binary painter asks BinMarkPlaces, passing its row count, where to draw marks.
    BinPaintBox->onMarks = [](int rows) { return BinMarkPlaces(rows); };
}

void TDebugForm::OpenFind() {
    ActivatePanel(BinGroupBox, FindEdit);
    FindEdit->selectAll();
}

// The first search of a pattern starts at the editor's page; each Enter after it goes on from
// the match after the last one, and past the last match in RAM starts again at 0.
void TDebugForm::FindNextMatch() {
    const std::string text = FindEdit->text().toStdString();
    std::string error;
    std::optional<SearchPattern> pattern;
    // ParsePattern runs only when the text splits into words; a failure at either step leaves
    // pattern empty and its reason in error, which the label shows.
    if (const auto words = PatternWords(text, error)) pattern = ParsePattern(*words, error);
    if (!pattern) {
        FindLabel->setText(Text(error));
        return;
    }
    // A changed text starts again from BinTop, the editor's page; the same text goes on from
    // findFrom_. The comparison is on the raw text, so a change in spacing alone also counts as a
    // new search.
    if (text != findText_) {
        findText_ = text;
        findFrom_ = BinTop;
    }
    const auto at = FindNext(*pattern, findFrom_, 0, RamTop);
    if (!at) {
        FindLabel->setText(QStringLiteral("Not in RAM"));
        BinMarkLength = 0;
        BinPaintBox->update();
        return;
    }
    // A match below the start means the search went round; for example, starting at 0300 with a
    // match only at 0120 adds " (from the start)".
    const bool wrapped = *at < findFrom_;
    // Every Enter counts all matches with a second full scan of RAM.
    const std::size_t count = FindPattern(*pattern, 0, RamTop, 0).count;
    FindLabel->setText(QStringLiteral("%1, %2 in RAM%3")
                           .arg(Text(WordToText(*at, '0')))
                           .arg(count)
                           .arg(wrapped ? QStringLiteral(" (from the start)") : QString()));
    // The next search starts one byte after this match (0200 gives 0201), so overlapping matches
    // are found too. A match at RamTop or above starts again at 0.
    findFrom_ = *at >= RamTop ? 0 : static_cast<Word>(*at + 1);
    // The editor goes to the match and marks as many bytes as the pattern has.
    GoToMemory(*at, static_cast<int>(pattern->bytes.size()));
}

void TDebugForm::GoToMemory(Word a, int length) {
    BinGoTo(a, length, BinPaintBox->Rows());
    BinPaintBox->update();
}

// ---------------------------------------------------------------------------------------------
// The narrowing search

void TDebugForm::BuildNarrowPanel() {
    // Qt::Tool makes the panel a separate tool window owned by the form; ShowNarrowPanel builds it
    // the first time it is needed.
    NarrowPanel = new QWidget(this, Qt::Tool);
    NarrowPanel->setWindowTitle(QStringLiteral("Narrowing search"));
    auto* layout = new QVBoxLayout(NarrowPanel);
    auto* top = new QHBoxLayout;
    SnapButton = new QPushButton(QStringLiteral("Snap"), NarrowPanel);
    SnapButton->setToolTip(QStringLiteral("A copy of RAM; every address kept"));
    NarrowLabel = new QLabel(NarrowPanel);
    top->addWidget(SnapButton);
    top->addWidget(NarrowLabel, 1);
    layout->addLayout(top);

    auto* keeps = new QGridLayout;
    int column = 0;
    // The four buttons are made in this order, and the loop at 593 gives button i Tests[i], so the
    // two lists must stay in the same order.
    for (const char* caption : {"Changed", "Unchanged", "Increased", "Decreased"}) {
        auto* b = new QPushButton(QString::fromLatin1(caption), NarrowPanel);
        b->setToolTip(QStringLiteral("Keeps the addresses whose byte %1 since the last snap or keep")
                          .arg(QString::fromLatin1(caption).toLower()));
        KeepButtons.append(b);
        keeps->addWidget(b, 0, column++);
    }
    KeepEqualButton = new QPushButton(QStringLiteral("Keep =="), NarrowPanel);
    KeepValueEdit = new DebugEdit(NarrowPanel);
    KeepValueEdit->setFont(BinPaintBox->font());
    KeepValueEdit->setFocusPolicy(Qt::ClickFocus);
    KeepValueEdit->upperCase = true;
    KeepValueEdit->filterBase = [] { return Radix; };
    KeepValueEdit->setMaxLength(ByteDigits);
    KeepValueEdit->setPlaceholderText(QStringLiteral("byte"));
    keeps->addWidget(KeepEqualButton, 1, 0);
    keeps->addWidget(KeepValueEdit, 1, 1);
    layout->addLayout(keeps);

    KeptList = new QListWidget(NarrowPanel);
    KeptList->setFont(BinPaintBox->font());
    KeptList->setToolTip(QStringLiteral("A double click shows the address in the binary editor"));
    layout->addWidget(KeptList, 1);
    NarrowPanel->resize(380, 360);

    connect(SnapButton, &QPushButton::clicked, this, [this] {
        SnapMemory();
        RefreshNarrowPanel();
    });
    const auto keep = [this](KeepTest test, Byte value) {
        // Keeping needs a snap to compare against; before one, the click does nothing, and
        // RefreshNarrowPanel has the buttons disabled anyway.
        if (!SnapTaken()) return;
        KeepMemory(test, value);
        RefreshNarrowPanel();
    };
    constexpr KeepTest Tests[] = {KeepTest::Changed, KeepTest::Unchanged, KeepTest::Increased,
                                  KeepTest::Decreased};
    for (int i = 0; i < KeepButtons.size(); ++i)
        connect(KeepButtons[i], &QPushButton::clicked, this, [keep, test = Tests[i]] { keep(test, 0); });
    const auto keepEqual = [this, keep] {
        const std::string text = KeepValueEdit->text().toStdString();
        const std::int32_t v = TextToNum(text, Radix);
        // The button and Enter in the field run the same check: empty text, or a number outside
        // 00..FF in the current radix, gives a note in the label instead of a keep.
        if (text.empty() || v < 0 || v > 0xFF) {
            NarrowLabel->setText(QStringLiteral("== needs a byte"));
            return;
        }
        keep(KeepTest::Equal, static_cast<Byte>(v));
    };
    connect(KeepEqualButton, &QPushButton::clicked, this, keepEqual);
    connect(KeepValueEdit, &QLineEdit::returnPressed, this, keepEqual);
    connect(KeptList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // Each row carries its address in UserRole. The editor shows it with one byte marked, and
        // the debug window is raised above the tool panel.
        GoToMemory(static_cast<Word>(item->data(Qt::UserRole).toUInt()), 1);
        ActivatePanel(BinGroupBox, BinEdit);
        raise();
        activateWindow();
    });
}

void TDebugForm::ShowNarrowPanel() {
    if (!NarrowPanel) BuildNarrowPanel();
    // The panel is refreshed on every show, so each byte listed is the byte in memory now.
    RefreshNarrowPanel();
    NarrowPanel->show();
    NarrowPanel->raise();
}

// The addresses kept, each with its byte now.
void TDebugForm::RefreshNarrowPanel() {
    KeptList->clear();
    const bool snapped = SnapTaken();
    // Every keep button is enabled only after a snap.
    for (QPushButton* b : KeepButtons) b->setEnabled(snapped);
    KeepEqualButton->setEnabled(snapped);
    if (!snapped) {
        NarrowLabel->setText(QStringLiteral("Snap, run, keep what moved as the value did"));
        return;
    }
    const std::vector<Word>& kept = KeptAddresses();
    // No more than KeptShown rows are listed: 5000 kept gives 1000 rows and "5000 kept, the first
    // 1000 shown".
    const std::size_t shown = std::min(kept.size(), KeptShown);
    for (std::size_t i = 0; i < shown; ++i) {
        const Word a = kept[i];
        const auto b = SearchedByte(a);
        auto* item = new QListWidgetItem(
            Text(WordToText(a, '0') + ": " + (b ? ByteToText(*b, '0') : std::string("??"))),
            KeptList);
        item->setData(Qt::UserRole, static_cast<unsigned>(a));
    }
    NarrowLabel->setText(QStringLiteral("%1 kept%2")
                             .arg(kept.size())
                             .arg(kept.size() > shown
                                      ? QStringLiteral(", the first %1 shown").arg(shown)
                                      : QString()));
}

} // namespace ravo
