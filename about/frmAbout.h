#pragma once

// The About window: a title, a small picture and a note about the editor.

#include <QDialog>

class frmAbout : public QDialog
{
    Q_OBJECT

public:
    explicit frmAbout(QWidget *owner);
};
