#pragma once

// The editor as the tests make it: one that stops drawing before it goes.
//
// Its ticker draws a frame every few milliseconds. On Wayland, Qt 6.4 takes the compositor's
// answer to each frame on a thread of its own, under no lock that hiding or deleting the window
// waits for: a window hidden or deleted while an answer is being taken in can crash the program
// (the answer's object destroyed twice, or the window used after it was freed). Later Qt versions
// take the answer under such a lock. So before it goes, this editor waits until no frame of it is
// outstanding and that thread has let go of it.

#include "Frames.h"
#include "Session.h"
#include "frmEditor.h"

#include <QTimer>

namespace testing {

class TestedEditor : public frmEditor
{
public:
    ~TestedEditor() override
    {
        if (auto *ticker = findChild<QTimer *>(QStringLiteral("tmrScroll")))
            ticker->stop();
        settleFramesBeforeHiding(this);
    }
};

} // namespace testing
