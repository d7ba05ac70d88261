#pragma once

// The Open dialog: Qt's file dialog (or the desktop's own, where the platform has one), which
// tells the files it lists apart by their names alone and never opens one.

#include <QString>
#include <memory>

class QFileDialog;
class QWidget;

namespace kestrune {

// The dialog for choosing a save state to open, over `parent`, in the folder of `currentFile`
// with that file chosen (where the last dialog was, or the working folder, while it is empty).
std::unique_ptr<QFileDialog> createOpenDialog(QWidget *parent, const QString &currentFile);

// Shows the Open dialog and waits for the user: the file chosen, or the empty text when the
// user cancels.
QString chooseStateFile(QWidget *parent, const QString &currentFile);

} // namespace kestrune
