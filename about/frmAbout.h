#pragma once

// The About window: a title, a small picture and a note about the editor.

#include <QDialog>

class frmAbout : public QDialog
{
    Q_OBJECT

public:
    explicit frmAbout(QWidget *owner);

    // Showing it makes it wide enough for its whole title where Qt draws the title bar; hiding it
    // waits on Wayland until none of its frames is outstanding.
    void setVisible(bool visible) override;
};
