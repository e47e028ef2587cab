/*
 * Runs a blocking save dialog for the export and returns the chosen path, or nothing when the
 * learner cancels.
 */
#include "ExportFileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QWindow>

namespace ExportFileDialog {

std::optional<QString> choose(QWindow* owner)
{
    // There is no parent widget because the owner is a QWindow; ownership is set on the native
    // window below instead.
    QFileDialog dialog(nullptr, QString::fromUtf16(title));
    dialog.setWindowModality(Qt::ApplicationModal);
    if (owner) {
        dialog.winId(); // creates the native window, so it can belong to the owner
        dialog.windowHandle()->setTransientParent(owner);
    }
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QString::fromUtf16(nameFilter));
    dialog.setDefaultSuffix(QStringLiteral("tsv"));
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when the platform reports no documents folder, or reports one
    // that does not exist on disk.
    if (folder.isEmpty() || !QDir(folder).exists()) {
        folder = QDir::homePath();
    }
    dialog.setDirectory(folder);
    dialog.selectFile(QString::fromUtf16(proposedName));
    // exec() blocks here in its own event loop until the dialog closes.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

} // namespace ExportFileDialog
