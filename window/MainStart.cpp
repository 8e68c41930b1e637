// The window's part of a start where the run folder lacks its files: one box that names them and
// their folder and offers a way forward, in place of a warning for each.
#include <cstdio>

#include <QMessageBox>
#include <QString>

#include "frontend/RunFolder.h"
#include "machine/Host.h"
#include "window/Main.h"

namespace ravo {

namespace {

const QString BoxTitle = QStringLiteral("Ravo emulator");

// The folder as a person reads it: whole, without a "./" or a trailing "/".
std::string FolderShown() {
    std::string folder = FullPath(WorkDir.empty() ? std::string(".") : WorkDir);
    if (folder.ends_with("/.")) folder.resize(folder.size() - 2);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

} // namespace

void OfferMissingFiles(const std::string& installedDir) {
    const std::vector<std::string> missing = MissingRunFiles(WorkDir);
    if (missing.empty()) return;
    const std::string folder = FolderShown();
    const std::string text = MissingFilesText(missing, folder, installedDir);
    std::string line;
    for (char c : text)
        if (c != '\n')
            line += c;
        else if (line.back() != ' ')
            line += ' ';
    std::fprintf(stderr, "ravo: %s\n", line.c_str());
    const QString shown = QString::fromStdString(text);
    if (!installedDir.empty()) {
        const auto answer = QMessageBox::question(
            nullptr, BoxTitle, shown, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer == QMessageBox::Yes) {
            std::string error;
            if (LayOutUserFolder(installedDir, folder, error)) {
                std::fprintf(stderr, "ravo: laid out %s from %s\n", folder.c_str(),
                             installedDir.c_str());
                AnnouncedMissing = MissingRunFiles(WorkDir);
                return;
            }
            std::fprintf(stderr, "ravo: %s\n", error.c_str());
            QMessageBox::warning(nullptr, BoxTitle,
                                 QStringLiteral("The folder could not be laid out: ") +
                                     QString::fromStdString(error));
        }
    } else {
        QMessageBox::warning(nullptr, BoxTitle, shown);
    }
    AnnouncedMissing = missing;
}

} // namespace ravo
