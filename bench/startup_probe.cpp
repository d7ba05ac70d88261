// Starts a window, prints "ready" once its first frame has been painted, and exits: the
// start-up benchmark times this from the outside. Built twice, with the editor's window and
// with a bare QMainWindow, so that the two differ only in the window they show.

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>

#ifdef PROBE_EDITOR
#include "frmEditor.h"
using ProbeWindow = frmEditor;
#else
using ProbeWindow = QMainWindow;
#endif

namespace {

class FirstFrame : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // Runs once the paint has finished and the frame has gone to the screen.
            QTimer::singleShot(0, [] {
                std::puts("ready");
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    ProbeWindow window;
    FirstFrame firstFrame;
    window.installEventFilter(&firstFrame);
    window.show();
    return app.exec();
}
