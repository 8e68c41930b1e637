// The main window's desktop commands: full screen, minimise, the numbered state slots, the state
// kept at exit, reset, the cartridge slots, another run folder, the settings dialog and files
// dropped on the face. What they decide without a toolkit lives in Desktop, IniWriter and
// Comforts; this ties it to dialogs and events.
#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

#include "frontend/Comforts.h"
#include "frontend/Desktop.h"
#include "frontend/Driver.h"
#include "frontend/IniWriter.h"
#include "frontend/Session.h"
#include "machine/Def.h"
#include "machine/IniFile.h"
#include "window/Main.h"

namespace ravo {

namespace {

const QString BoxTitle = QStringLiteral("Ravo emulator");

// The user's settings of the emulator itself; never the run folder's ravo.ini.
QSettings Preferences() { return QSettings(QStringLiteral("Ravo"), QStringLiteral("ravo")); }

// Decoded and Encoded convert paths between QString and the local 8-bit file name encoding through
// QFile's decodeName and encodeName, so names with non-ASCII characters survive the trip to and
// from the frontend's std::string functions.
QString Decoded(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string Encoded(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Yes is the preselected button, and only an explicit Yes returns true.
bool YesNoBox(const QString& text) {
    return QMessageBox::question(QApplication::activeWindow(), BoxTitle, text,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
}

// The dialog starts in the run folder when one is set, else in the process's current directory. A
// cancelled dialog returns an empty path, which becomes nullopt so callers test only the optional.
std::optional<QString> OpenFileDialog(const QString& title, const QString& filter) {
    const QString folder = WorkDir.empty() ? QDir::currentPath() : Decoded(WorkDir);
    const QString path =
        QFileDialog::getOpenFileName(QApplication::activeWindow(), title, folder, filter);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::optional<QString> FolderDialog() {
    const QString path = QFileDialog::getExistingDirectory(
        QApplication::activeWindow(), QStringLiteral("Open a run folder"),
        WorkDir.empty() ? QDir::currentPath() : Decoded(WorkDir));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

// The order is the place numbering: 0 is the ROM, 1 and 2 are cartridge slots 0 and 1. This
// matches ImageNames and the numbers DropFile gets back.
const QStringList PlaceNames = {QStringLiteral("ROM (rom.bin)"),
                                QStringLiteral("Cartridge slot 0 (smp0.bin)"),
                                QStringLiteral("Cartridge slot 1 (smp1.bin)")};

// Returns the chosen entry's index in PlaceNames, or -1 when the user cancels. The list is not
// editable, so an accepted choice is one of the three names.
int ImagePlaceDialog(const QString& name, int preselected) {
    bool ok = false;
    const QString chosen = QInputDialog::getItem(
        QApplication::activeWindow(), BoxTitle,
        QStringLiteral("Where does %1 go? It is taken at the next reset.").arg(name), PlaceNames,
        preselected, false, &ok);
    return ok ? static_cast<int>(PlaceNames.indexOf(chosen)) : -1;
}

// Launches another copy of this same executable with the folder as its only argument. It runs
// independently of this process.
bool StartDetached(const QString& folder) {
    return QProcess::startDetached(QCoreApplication::applicationFilePath(), {folder});
}

// Folder file names in the same order as PlaceNames, so cartridge slot n's file is ImageNames[1 +
// n].
const char* const ImageNames[] = {"rom.bin", "smp0.bin", "smp1.bin"};

} // namespace

// The commands reach dialogs and new processes only through these pointers. Each defaults to the
// real dialog or start, and every caller below tests its pointer for null first, so a cleared
// pointer means cancel or no.
bool (*AskYesNo)(const QString& text) = &YesNoBox;
std::optional<QString> (*AskOpenFile)(const QString& title,
                                      const QString& filter) = &OpenFileDialog;
std::optional<QString> (*AskFolder)() = &FolderDialog;
int (*AskImagePlace)(const QString& name, int preselected) = &ImagePlaceDialog;
bool (*StartRavoIn)(const QString& folder) = &StartDetached;

// ---------------------------------------------------------------------------------------------
// Full screen and minimise

void TMainForm::ToggleFullScreen() {
    // Entering full screen lifts the window's size limits so it can cover the screen. Leaving
    // restores the normal frame and reapplies the current zoom through SetZoom.
    if (!full_) {
        full_ = true;
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        showFullScreen();
    } else {
        full_ = false;
        showNormal();
        SetZoom(zoom_, false);
    }
    update();
}

void TMainForm::Minimise() { showMinimized(); }

// Full, the face is as large as the screen allows, its shape kept, in the middle.
void TMainForm::resizeEvent(QResizeEvent* event) {
    // The scale is the smaller of the two ratios, so the whole face fits. For example, a 400x300
    // face in a 1600x1000 window gives min(4, 3.33) = 3.33. The face is then 1333x1000 with its
    // origin at (133.3, 0).
    QWidget::resizeEvent(event);
    if (!full_) return;
    fullScale_ = std::min(static_cast<double>(width()) / ClientWidth,
                          static_cast<double>(height()) / ClientHeight);
    // A zero-sized window would give scale 0, and FacePoint would then divide by zero, so 1 is
    // used instead.
    if (fullScale_ <= 0) fullScale_ = 1;
    fullOrigin_ = QPointF((width() - ClientWidth * fullScale_) / 2,
                          (height() - ClientHeight * fullScale_) / 2);
    update();
}

// Inverts whichever transform painted the face: the centred scale when full, the plain zoom
// otherwise. With the numbers above, window point (466.7, 333.3) maps to face point (100, 100).
QPointF TMainForm::FacePoint(const QPointF& windowPoint) const {
    if (full_) return (windowPoint - fullOrigin_) / fullScale_;
    return windowPoint / zoom_;
}

void TMainForm::PaintFullScreen(QPainter& painter) {
    // Black fills the bars the scaled face leaves uncovered. The notice is drawn over the face's
    // top, scaled with it.
    painter.fillRect(rect(), Qt::black);
    const QRectF face(fullOrigin_, QSizeF(ClientWidth, ClientHeight) * fullScale_);
    painter.drawImage(face, FaceBuffer);
    const QString notice = Notice();
    if (notice.isEmpty()) return;
    const QRectF place(fullOrigin_ + QPointF(LcdLeft, 18) * fullScale_,
                       QSizeF(ClientWidth - 2 * LcdLeft, 24) * fullScale_);
    QFont font = painter.font();
    // The font scales with the face but never drops below 8 px. At scale 2 it is 26 px.
    font.setPixelSize(std::max(8, static_cast<int>(13 * fullScale_)));
    font.setBold(true);
    painter.setFont(font);
    // The box is the text width plus 16 px, widened to at least the scaled LCD width and narrowed
    // to at most the notice area. Text still too wide is elided in the middle, leaving 4 px at
    // each side.
    const int text = painter.fontMetrics().horizontalAdvance(notice) + 16;
    const QRectF box(
        place.topLeft(),
        QSizeF(std::clamp<double>(text, LcdWidth * fullScale_, place.width()), place.height()));
    painter.fillRect(box, QColor(0, 0, 0, 190));
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter,
                     painter.fontMetrics().elidedText(notice, Qt::ElideMiddle,
                                                      static_cast<int>(box.width()) - 8));
}

// ---------------------------------------------------------------------------------------------
// State slots and the state kept at exit

void TMainForm::SaveSlot(int n) { SaveState(WorkPath(SlotStateFileName(n))); }

// A missing slot file is reported on stderr and as a note, and no load is attempted.
void TMainForm::LoadSlot(int n) {
    const std::string path = WorkPath(SlotStateFileName(n));
    if (!PathTaken(path)) {
        const QString text = QStringLiteral("Slot %1 is empty (Ctrl+%1 saves to it)").arg(n);
        std::fprintf(stderr, "ravo: %s\n", text.toLocal8Bit().constData());
        ShowNote(text);
        return;
    }
    LoadState(path);
}

// A slot's menu text shows its file's last modification time. A slot counts as empty exactly when
// its file is absent.
QString TMainForm::SlotText(int n) const {
    const QFileInfo file(Decoded(WorkPath(SlotStateFileName(n))));
    if (!file.exists()) return QStringLiteral("Slot %1: empty").arg(n);
    return QStringLiteral("Slot %1: %2")
        .arg(n)
        .arg(file.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// Stored in the user's preferences rather than the folder's ravo.ini, so it holds for every run
// folder. It is off when never set.
bool TMainForm::ResumeAtStart() const {
    return Preferences().value(QStringLiteral("resumeAtStart"), false).toBool();
}

// Reads the stored value and writes its opposite, so two calls restore the original setting.
void TMainForm::ToggleResumeAtStart() {
    const bool on = !ResumeAtStart();
    Preferences().setValue(QStringLiteral("resumeAtStart"), on);
    ShowNote(on ? QStringLiteral("The machine is kept at exit and resumed at the next start")
                : QStringLiteral("The machine starts afresh each time"));
}

// Saves only once the window has been shown and the preference is on.
void TMainForm::SaveExitState() {
    if (shown_ && ResumeAtStart()) SaveState(WorkPath(ExitStateFileName));
}

// Does nothing when the preference is off or no exit state file exists yet.
void TMainForm::ResumeExitState() {
    const std::string path = WorkPath(ExitStateFileName);
    if (ResumeAtStart() && PathTaken(path)) LoadState(path);
}

// ---------------------------------------------------------------------------------------------
// Reset and the images of the folder

void TMainForm::ResetMachine() {
    // A ROM put in place by PutImageAt is read only here, so a new rom.bin takes effect at this
    // reset and not before.
    if (romPending_) {
        romPending_ = false;
        LoadRoms();
    }
    PressReset(true);
    // A running timer is re-armed with the delay TimerDueIn reports for SecTimerId. A stopped
    // timer stays stopped.
    if (SecTimer.isActive()) SecTimer.start(static_cast<int>(TimerDueIn(SecTimerId)));
    update();
}

void TMainForm::ResetFromMenu() {
    ResetMachine();
    ShowNote(QStringLiteral("Reset"));
}

// Reports on stderr and as a note, then asks. Returns true only when the user agreed and the reset
// ran. With AskYesNo cleared it returns false without asking, leaving the change for a later
// reset.
bool TMainForm::OfferReset(const QString& what) {
    std::fprintf(stderr, "ravo: %s\n", what.toLocal8Bit().constData());
    ShowNote(what);
    if (!AskYesNo || !AskYesNo(what + QStringLiteral(". Reset now?"))) return false;
    ResetMachine();
    ShowNote(what + QStringLiteral(": reset"));
    return true;
}

// An image (or a blank, from empty) goes in as the folder's file name; the one there is kept
// beside it under a name with the time.
void TMainForm::PutImageAt(const QString& from, const std::string& name, const QString& what) {
    // On success, moved names the file the old image was kept under; this code treats an empty
    // moved as there being no old image. On failure, error holds the reason and nothing further
    // happens.
    std::string moved, error;
    if (!PutImage(Encoded(from), BlankCartridgeBytes, WorkPath(name), Host.LocalTime(), moved,
                  error)) {
        Host.Warning("Failed to put the image in place: " + error, WorkPath(name));
        ShowNote(QStringLiteral("Image not put in place: ") + QString::fromStdString(error));
        return;
    }
    // Only the ROM sets the flag, because ResetMachine reloads the ROMs only when romPending_ is
    // set.
    if (name == ImageNames[0]) romPending_ = true;
    QString text = what;
    if (!moved.empty())
        text +=
            QStringLiteral(" (the old one kept as %1)").arg(QFileInfo(Decoded(moved)).fileName());
    OfferReset(text + QStringLiteral(", taken at the next reset"));
}

void TMainForm::InsertCartridge(int slot) {
    // With no dialog available, or when the user cancels, the slot is left unchanged.
    if (!AskOpenFile) return;
    const std::optional<QString> file =
        AskOpenFile(QStringLiteral("Insert a cartridge image into slot %1").arg(slot),
                    QStringLiteral("Cartridge images (*.bin *.BIN);;All files (*)"));
    if (!file) return;
    // slot must be 0 or 1, so that 1 + slot indexes smp0.bin or smp1.bin.
    PutImageAt(*file, ImageNames[1 + slot],
               QStringLiteral("%1 in slot %2").arg(QFileInfo(*file).fileName()).arg(slot));
}

// PutImageAt receives an empty source here, which asks for a blank cartridge made from
// BlankCartridgeBytes.
void TMainForm::NewCartridge(int slot) {
    PutImageAt(QString(), ImageNames[1 + slot],
               QStringLiteral("A blank cartridge in slot %1").arg(slot));
}

// Ejecting moves the slot's file aside, with the local time passed for its new name, rather than
// deleting it.
void TMainForm::EjectCartridge(int slot) {
    std::string moved, error;
    if (!MoveAside(WorkPath(ImageNames[1 + slot]), Host.LocalTime(), moved, error)) {
        Host.Warning("Failed to eject the cartridge: " + error, WorkPath(ImageNames[1 + slot]));
        ShowNote(QStringLiteral("Cartridge not ejected: ") + QString::fromStdString(error));
        return;
    }
    // Success with an empty moved means the slot had no file. Nothing changed, so no reset is
    // offered.
    if (moved.empty()) {
        ShowNote(QStringLiteral("Slot %1 holds no cartridge").arg(slot));
        return;
    }
    OfferReset(QStringLiteral("Slot %1 ejected (its image kept as %2), taken at the next reset")
                   .arg(slot)
                   .arg(QFileInfo(Decoded(moved)).fileName()));
}

// ---------------------------------------------------------------------------------------------
// Another run folder: ravo starts anew there, and this window closes as the user would close it

QStringList TMainForm::RecentFolders() const {
    return Preferences().value(QStringLiteral("recentFolders")).toStringList();
}

void TMainForm::OpenFolder() {
    if (!AskFolder) return;
    // Cancelling the folder dialog leaves everything as it is.
    if (const std::optional<QString> folder = AskFolder()) OpenFolderAt(*folder);
}

void TMainForm::OpenFolderAt(const QString& folder) {
    // A relative path resolves against the process's current directory. A path that is not a
    // folder is reported, and the recent list stays untouched.
    const QString full = QDir(folder).absolutePath();
    if (!QFileInfo(full).isDir()) {
        std::fprintf(stderr, "ravo: no such folder: %s\n", full.toLocal8Bit().constData());
        ShowNote(QStringLiteral("No such folder: ") + full);
        return;
    }
    // The list goes through std::string for RememberFolder, which decides its new contents and
    // order. It is saved before the start is tried, so the folder stays remembered even if the
    // start fails.
    std::vector<std::string> list;
    for (const QString& f : RecentFolders()) list.push_back(f.toStdString());
    QStringList remembered;
    for (const std::string& f : RememberFolder(list, full.toStdString()))
        remembered << QString::fromStdString(f);
    Preferences().setValue(QStringLiteral("recentFolders"), remembered);
    if (!StartRavoIn || !StartRavoIn(full)) {
        std::fprintf(stderr, "ravo: cannot start ravo in %s\n", full.toLocal8Bit().constData());
        ShowNote(QStringLiteral("Cannot start ravo in ") + full);
        return;
    }
    // The window closes only after a successful start, so it stays open when the new process could
    // not be started.
    close();
}

// ---------------------------------------------------------------------------------------------
// Settings: ravo.ini's values for this folder, and the window's preferences

QDialog* TMainForm::CreateSettingsDialog() {
    // Every widget is parented to the dialog and dies with it. The dialog itself is a child of
    // this window, and ShowSettings makes it delete itself when closed.
    auto* dialog = new QDialog(this);
    dialog->setWindowTitle(QStringLiteral("Ravo settings"));
    auto* form = new QFormLayout;
    auto* speed = new QSpinBox(dialog);
    speed->setObjectName(QStringLiteral("CpuSpeed"));
    speed->setRange(0, 1000000);
    speed->setValue(CpuSpeed);
    speed->setSuffix(QStringLiteral(" steps per 10 ms"));
    auto* ram = new QSpinBox(dialog);
    ram->setObjectName(QStringLiteral("RamSize"));
    // RamSize is offered from 0x4000 to 0x8000 (16384 to 32768 bytes) in steps of 1024.
    // AdjustRamSize may still change the value on acceptance.
    ram->setRange(0x4000, 0x8000);
    ram->setSingleStep(1024);
    ram->setValue(RamSize);
    ram->setSuffix(QStringLiteral(" bytes"));
    auto* saveRom =
        new QCheckBox(QStringLiteral("Offer to save the ROM the debugger changed"), dialog);
    saveRom->setObjectName(QStringLiteral("SaveRom"));
    saveRom->setChecked(SaveRom != 0);
    auto* zoom = new QSpinBox(dialog);
    zoom->setObjectName(QStringLiteral("zoom"));
    zoom->setRange(MinZoom, MaxZoom);
    zoom->setValue(zoom_);
    zoom->setSuffix(QStringLiteral(" x"));
    auto* host = new QCheckBox(QStringLiteral("Draw the keys the keyboard holds pressed"), dialog);
    host->setObjectName(QStringLiteral("drawHostKeys"));
    host->setChecked(drawHostKeys_);
    form->addRow(QStringLiteral("<b>This folder's ravo.ini</b>"), new QLabel(dialog));
    form->addRow(QStringLiteral("CpuSpeed:"), speed);
    form->addRow(QStringLiteral("RamSize:"), ram);
    form->addRow(QStringLiteral("SaveRom:"), saveRom);
    form->addRow(QStringLiteral("<b>This window, in every folder</b>"), new QLabel(dialog));
    form->addRow(QStringLiteral("Zoom:"), zoom);
    form->addRow(QString(), host);
    auto* note = new QLabel(
        QStringLiteral("CpuSpeed and SaveRom apply at once; RamSize at the next start of ravo "
                       "(a reset keeps the RAM). ravo.ini keeps its comments and other lines."),
        dialog);
    note->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(buttons);
    // The values at opening are copied. Only fields that differ from them on acceptance are
    // written, so an untouched dialog leaves ravo.ini unchanged.
    const Word ramAtStart = RamSize;
    const int speedAtStart = CpuSpeed, saveRomAtStart = SaveRom;
    // The handler runs only on acceptance. The widget pointers it uses belong to the dialog
    // emitting the signal.
    connect(dialog, &QDialog::accepted, this, [=, this] {
        std::vector<IniChange> changes;
        if (speed->value() != speedAtStart)
            changes.push_back({"Settings", "CpuSpeed", std::to_string(speed->value())});
        // The adjusted size is what gets compared and written. A value that AdjustRamSize maps
        // back to the current size therefore writes nothing.
        const Word ramWanted = AdjustRamSize(static_cast<Word>(ram->value()));
        if (ramWanted != ramAtStart)
            changes.push_back({"Settings", "RamSize", std::to_string(ramWanted)});
        if (saveRom->isChecked() != (saveRomAtStart != 0))
            changes.push_back({"Debugger", "SaveRom", saveRom->isChecked() ? "1" : "0"});
        std::string error;
        const std::string path = WorkPath(SettingsFileName);
        // All ini changes go in one WriteIniValues call. On failure, CpuSpeed and SaveRom keep
        // their old values.
        if (!changes.empty() && !WriteIniValues(path, changes.data(), changes.size(), error)) {
            Host.Warning("Failed to save the settings: " + error, path);
            ShowNote(QStringLiteral("Settings not saved: ") + QString::fromStdString(error));
        } else if (!changes.empty()) {
            // RamSize is not assigned here. It is only written to the file and applies at the next
            // start.
            CpuSpeed = speed->value();
            SaveRom = saveRom->isChecked() ? 1 : 0;
            std::fprintf(stderr, "ravo: settings saved to %s\n", FullPath(path).c_str());
            ShowNote(ramWanted != ramAtStart
                         ? QStringLiteral("Settings saved; RamSize at the next start")
                         : QStringLiteral("Settings saved"));
        }
        // Zoom and the host-key drawing are window preferences, applied whether or not the ini
        // write succeeded.
        if (zoom->value() != zoom_) SetZoom(zoom->value(), true);
        if (host->isChecked() != drawHostKeys_) ToggleDrawHostKeys();
    });
    return dialog;
}

void TMainForm::ShowSettings() {
    QDialog* dialog = CreateSettingsDialog();
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() shows the dialog window-modal and returns at once, so the work happens in the
    // accepted handler. WA_DeleteOnClose frees the dialog once it closes.
    dialog->open();
}

// ---------------------------------------------------------------------------------------------
// Files dropped on the face

namespace {

// Accepts exactly one URL whose suffix, in any case, is state or bin. A non-local URL gives an
// empty path with no suffix, so it is refused too. An empty result means refusal to both events.
QString DroppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1) return QString();
    const QString path = data->urls().first().toLocalFile();
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QStringLiteral("state") || suffix == QStringLiteral("bin") ? path : QString();
}

} // namespace

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
    // Leaving the proposed action unaccepted refuses the drag, so the drop never arrives.
    if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
    const QString path = DroppedFile(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    DropFile(path);
}

void TMainForm::DropFile(const QString& path) {
    const QFileInfo file(path);
    // A .state file loads at once. Anything else that reaches here from a drop is a .bin and is
    // treated as an image.
    if (file.suffix().toLower() == QStringLiteral("state")) {
        LoadState(Encoded(path));
        return;
    }
    // GuessImagePlace proposes the preselected place from the name and size, but the user's choice
    // decides. For example, choosing place 2 puts the file in as smp1.bin, with the note "x.bin in
    // slot 1".
    const int guess = static_cast<int>(
        GuessImagePlace(Encoded(file.fileName()), static_cast<std::uint64_t>(file.size())));
    const int place = AskImagePlace ? AskImagePlace(file.fileName(), guess) : -1;
    // A cancelled choice (-1), no dialog, or any number outside 0 to 2 puts nothing in place.
    if (place < 0 || place > 2) return;
    PutImageAt(path, ImageNames[place],
               place == 0 ? file.fileName() + QStringLiteral(" as the ROM")
                          : QStringLiteral("%1 in slot %2").arg(file.fileName()).arg(place - 1));
}

} // namespace ravo
