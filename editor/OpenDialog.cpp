#include "OpenDialog.h"

#include <QAbstractFileIconProvider>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>

namespace kestrune {
namespace {

// Qt's own provider reads the start of every file it is asked about, to tell its type from its
// content. Opening a file that another program holds a lease on (a file server's, or the
// editor's own in another window) blocks until that program lets go: 45 seconds on Linux, the
// dialog frozen meanwhile, and the holder disturbed for nothing. Here a file's icon and its
// type are told from its name alone, and a folder is one whatever its name.
class NameOnlyIconProvider : public QAbstractFileIconProvider
{
public:
    QIcon icon(IconType type) const override { return QAbstractFileIconProvider::icon(type); }

    QIcon icon(const QFileInfo &info) const override
    {
        if (info.isDir())
            return icon(Folder);
        const QIcon themed = QIcon::fromTheme(typeByName(info).iconName());
        return themed.isNull() ? icon(File) : themed;
    }

    QString type(const QFileInfo &info) const override
    {
        if (info.isDir())
            return QAbstractFileIconProvider::type(info); // looks at no content
        return typeByName(info).comment();
    }

private:
    static QMimeType typeByName(const QFileInfo &info)
    {
        return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    }
};

} // namespace

std::unique_ptr<QFileDialog> createOpenDialog(QWidget *parent, const QString &currentFile)
{
    // The provider is set before the dialog is given its folder and file: choosing a file looks
    // it up at once, with whatever provider is set then.
    auto dialog = std::make_unique<QFileDialog>(parent);
    // The dialog does not own its provider, and its folder model reads from it on a thread of
    // its own until the model is gone: one provider, holding nothing, serves every dialog.
    static NameOnlyIconProvider icons;
    dialog->setIconProvider(&icons);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (!currentFile.isEmpty()) {
        const QFileInfo current(currentFile);
        dialog->setDirectory(current.absolutePath());
        dialog->selectFile(current.fileName());
    }
    return dialog;
}

QString chooseStateFile(QWidget *parent, const QString &currentFile)
{
    const std::unique_ptr<QFileDialog> dialog = createOpenDialog(parent, currentFile);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return QString();
    return dialog->selectedFiles().constFirst();
}

} // namespace kestrune
