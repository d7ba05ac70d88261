// Takes the README's screenshots: the editor with a sample save state loaded, and the About
// window over it, each with its title bar. Run it under an X server with a window manager, under
// Wine in a Wine desktop, or on Wayland with a command that reads the screen (scripts/screenshots
// does all three).
//
//   kestrune-screenshots OUTPUT_FOLDER [SUFFIX]

#include "Fonts.h"
#include "frmEditor.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// A save state of our own: a hero named Kestrel with middling values.
QByteArray sampleSaveState()
{
    QByteArray bytes(10240, '\0');
    bytes.replace(10149, 10, "Kestrel   ");
    for (const auto &[offset, value] : {std::pair{10139, 96},
                                        {10141, 120},
                                        {10115, 9},
                                        {10117, 8},
                                        {10119, 7},
                                        {10121, 6},
                                        {10109, 42}})
        bytes[offset] = static_cast<char>(value);
    return bytes;
}

// Saves the window with its title bar and borders into `path`. Where the program cannot read the
// screen (a Wayland client cannot), the command in KESTRUNE_SCREENSHOT_CAPTURE takes the picture
// instead, given the path as its argument.
bool grab(const QWidget *window, const QString &path)
{
    if (const QString capture = qEnvironmentVariable("KESTRUNE_SCREENSHOT_CAPTURE");
        !capture.isEmpty()) {
        return QProcess::execute(QStringLiteral("sh"),
                                 {QStringLiteral("-c"), capture + QStringLiteral(" \"$1\""),
                                  QStringLiteral("sh"), path}) == 0;
    }
    const QRect frame = window->frameGeometry();
    const QPixmap shot =
        window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    return shot.save(path);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        qCritical("usage: kestrune-screenshots OUTPUT_FOLDER [SUFFIX]");
        return 2;
    }
    loadBundledFonts(QStringLiteral(KESTRUNE_BUNDLED_FONTS));
    const QDir output(QString::fromLocal8Bit(argv[1]));
    const QString suffix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();

    QTemporaryDir dir;
    const QString sample = dir.filePath(QStringLiteral("kestrel.sav"));
    QFile file(sample);
    if (!file.open(QIODevice::WriteOnly) || file.write(sampleSaveState()) < 0)
        return 1;
    file.close();

    frmEditor editor;
    editor.setFileChooser([&](QWidget *, const QString &) { return sample; });
    editor.show();
    if (!QTest::qWaitForWindowExposed(&editor))
        return 1;
    editor.findChild<QAction *>(QStringLiteral("mnuFileOpen"))->trigger();
    QCoreApplication::sendPostedEvents(&editor, QEvent::MetaCall); // the Open command runs
    for (const char *name : {"chkGems", "chkItems", "chkSwords"})
        editor.findChild<QCheckBox *>(QString::fromLatin1(name))->setChecked(true);
    // The ticker's whole caption in view: held at its starting place while the shots are taken.
    editor.findChild<QTimer *>(QStringLiteral("tmrScroll"))->stop();
    editor.findChild<QLabel *>(QStringLiteral("lblScroll"))->move(0, 0);
    QTest::qWait(500); // the window manager has drawn the frame

    bool ok = grab(&editor, output.filePath(QStringLiteral("editor%1.png").arg(suffix)));
    bool taken = false;
    QTimer::singleShot(500, &app, [&] {
        QWidget *about = QApplication::activeModalWidget();
        ok = about && grab(about, output.filePath(QStringLiteral("about%1.png").arg(suffix))) && ok;
        if (about)
            about->close();
        taken = true;
    });
    // About opens on the event loop's next turn, and the shot is taken while it is open.
    editor.findChild<QAction *>(QStringLiteral("mnuFileAbout"))->trigger();
    ok = QTest::qWaitFor([&taken] { return taken; }, 60000) && ok;
    return ok ? 0 : 1;
}
