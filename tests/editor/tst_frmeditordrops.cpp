// A file dropped on the editor window: one local file opens, anything else is refused with the
// reason; the drop is a copy, the address is taken byte for byte, and a name can never reorder or
// hide the message about it; a file dragged from another window with the display's pointer.

#include "../support/DisplayPointer.h"
#include "../support/EditorDrops.h"
#include "../support/EditorWindow.h"
#include "../support/ReadingOrder.h"
#include "../support/TestMain.h"

#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QTest>

using namespace testing;

// What the message for a dropped address the editor cannot open ends with.
const QString DroppedNextStep = QStringLiteral(
    "Copy the file to this computer if it is elsewhere, and open it with File > Open.");

class TestEditorDrops : public QObject, public EditorWindow
{
    Q_OBJECT

private slots:
    void initTestCase() { loadBundledTestFonts(); }
    void init() { startEditor(); }
    void cleanup() { closeEditor(); }

    void droppingOneFileOpensIt_data();
    void droppingOneFileOpensIt();
    void droppingAFileThatFailsKeepsTheCurrentFile();
    void namesCannotReorderOrHideTheMessage_data();
    void namesCannotReorderOrHideTheMessage();
    void dropsAreCopies_data();
    void dropsAreCopies();
    void droppedNamesThatCannotBeSpeltAreRefused_data();
    void droppedNamesThatCannotBeSpeltAreRefused();
    void droppedAddressesAreTakenByteForByte_data();
    void droppedAddressesAreTakenByteForByte();
    void droppedShareIsTakenAsFileOpenWouldTakeIt();
    void fileDraggedFromAnotherWindowOpens_data();
    void fileDraggedFromAnotherWindowOpens();
};

void TestEditorDrops::droppingOneFileOpensIt_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("opens");

    QTest::newRow("one local file") << "one" << true;
    QTest::newRow("two local files") << "two" << false;
    QTest::newRow("a web address") << "web" << false;
    QTest::newRow("text only") << "text" << false;
}

void TestEditorDrops::droppingOneFileOpensIt()
{
    QFETCH(QString, what);
    QFETCH(bool, opens);

    const QString path = writeFile(m_dir, "dropped.sav", stateBytes(StateSize, {{10109, 77}}));
    QList<QUrl> urls;
    if (what == "one" || what == "two")
        urls << QUrl::fromLocalFile(path);
    if (what == "two")
        urls << QUrl::fromLocalFile(path);
    if (what == "web")
        urls << QUrl(QStringLiteral("https://example.org/dropped.sav"));

    // The boxes take no drops themselves, so the window gets it wherever it lands.
    QVERIFY(!box("txtName")->acceptDrops());
    QCOMPARE(dropOnEditor(m_editor, urls), opens);
    QTest::qWait(50); // the drop opens its file once the drop is over
    QCOMPARE(box("txtLevel")->text(), opens ? QStringLiteral("77") : QString());
    QCOMPARE(m_editor->currentFileName(), opens ? path : QString());
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void TestEditorDrops::droppingAFileThatFailsKeepsTheCurrentFile()
{
    const QString good = loadedFixture("good.sav", backgroundBytes(StateSize));
    const QString tiny = writeFile(m_dir, "tiny.sav", backgroundBytes(100));

    QVERIFY(dropOnEditor(m_editor, {QUrl::fromLocalFile(tiny)}));

    QTRY_COMPARE(m_messages.size(), 1);
    QVERIFY(m_messages[0].contains(shownPath(tiny)));
    QCOMPARE(m_pointerNormalAtMessage, QList<bool>{true});
    QCOMPARE(m_editor->currentFileName(), good);
}

void TestEditorDrops::namesCannotReorderOrHideTheMessage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown"); // the name as the message shows it
    QTest::addColumn<bool>("dropped");  // or chosen in the Open dialog

    // The override would reverse the rest of the message: "...! your file is now lost".
    const QString override = QStringLiteral(u"\u202Etsol won si elif ruoy !0ts");
    QTest::newRow("right-to-left override")
        << override << "[U+202E]tsol won si elif ruoy !0ts" << false;
    QTest::newRow("right-to-left override, dropped")
        << override << "[U+202E]tsol won si elif ruoy !0ts" << true;
    QTest::newRow("left-to-right override") << QStringLiteral(u"\u202D\u05E9\u05DE.st0")
                                            << QStringLiteral(u"[U+202D]\u05E9\u05DE.st0") << false;
    QTest::newRow("right-to-left isolate, never closed")
        << QStringLiteral(u"\u2067save.st0") << "[U+2067]save.st0" << false;
    QTest::newRow("pop directional formatting")
        << QStringLiteral(u"a\u202Cb.st0") << "a[U+202C]b.st0" << false;
    // A pop of the isolate the name stands in, then an override of what follows the name.
    QTest::newRow("isolate closed early, then an override")
        << QStringLiteral(u"a\u2069\u202Eb.st0") << "a[U+2069][U+202E]b.st0" << false;
    // Every other mark that opens, closes or breaks a stretch of direction, and every control
    // character: each is shown, none acts.
    const struct
    {
        const char *what;
        char16_t mark;
    } marks[] = {{"paragraph separator", u'\u2029'},     {"line separator", u'\u2028'},
                 {"left-to-right isolate", u'\u2066'},   {"first-strong isolate", u'\u2068'},
                 {"left-to-right embedding", u'\u202A'}, {"right-to-left embedding", u'\u202B'},
                 {"right-to-left mark", u'\u200F'},      {"delete", u'\u007F'},
                 {"first C1 control", u'\u0080'},        {"next line (NEL)", u'\u0085'},
                 {"last C1 control", u'\u009F'}};
    for (const auto &mark : marks) {
        const QString code =
            QStringLiteral("[U+%1]").arg(uint(mark.mark), 4, 16, QChar(u'0')).toUpper();
        QTest::newRow(mark.what) << QStringLiteral(u"\u05E9") + QChar(mark.mark) + "b.st0"
                                 << QStringLiteral(u"\u05E9") + code + "b.st0" << false;
    }
    // Letters written right to left are a name like any other, shown as they are.
    const QString hebrew = QStringLiteral(u"\u05E9\u05DE\u05D9\u05E8\u05D4 1.st0");
    QTest::newRow("Hebrew letters") << hebrew << hebrew << false;
#ifndef Q_OS_WIN
    // A line break in a name (POSIX systems allow it) would end the isolate with its paragraph.
    QTest::newRow("line break") << "a\nb.st0"
                                << "a[U+000A]b.st0" << false;
#endif
}

// Whatever a file's name holds, the message about it reads as written: the name stands apart
// (FSI ... PDI), its directional controls and line breaks shown as [U+XXXX], and everything
// after it stands left to right in reading order.
void TestEditorDrops::namesCannotReorderOrHideTheMessage()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QFETCH(bool, dropped);

    const QString path = writeFile(m_dir, name, backgroundBytes(100));
    if (dropped) {
        QVERIFY(dropOnEditor(m_editor, {QUrl::fromLocalFile(path)}));
    } else {
        open(path);
    }

    QTRY_COMPARE(m_messages.size(), 1);
    const QString &message = m_messages[0];
    const QString isolated = QChar(u'\u2068') + QDir::toNativeSeparators(m_dir.path()) +
                             QDir::separator() + shown + QChar(u'\u2069');
    const QString start = "Could not load \"" + isolated + "\": ";
    QVERIFY2(message.startsWith(start) &&
                 message.endsWith(". No field was changed. Check that you chose the right file, "
                                  "or save the state again in the emulator, and open it again."),
             qPrintable(message));
    // No directional control but the isolate's own two, no line break.
    const qsizetype hidden = std::count_if(message.begin(), message.end(), [](QChar c) {
        return c.category() == QChar::Other_Format || c.category() == QChar::Other_Control;
    });
    QVERIFY2(hidden == 2, qPrintable(message));
    // From the quote that closes the name on, the message reads left to right.
    QVERIFY2(readsLeftToRightFrom(message, start.size() - 3, QApplication::font()),
             qPrintable(message));
    QCOMPARE(m_editor->currentFileName(), QString());
}

void TestEditorDrops::dropsAreCopies_data()
{
    QTest::addColumn<int>("actions");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("taken");

    QTest::newRow("copy") << int(Qt::CopyAction) << int(Qt::NoModifier) << true;
    QTest::newRow("move proposed, copy allowed")
        << int(Qt::MoveAction | Qt::CopyAction) << int(Qt::ShiftModifier) << true;
    QTest::newRow("move only") << int(Qt::MoveAction) << int(Qt::NoModifier) << false;
}

// A source that honours a Move deletes what it dropped: the window takes a drop as a Copy only.
void TestEditorDrops::dropsAreCopies()
{
    QFETCH(int, actions);
    QFETCH(int, modifiers);
    QFETCH(bool, taken);

    const QString path = writeFile(m_dir, "copied.sav", stateBytes(StateSize, {{10109, 77}}));
    Qt::DropAction action = Qt::IgnoreAction;
    QCOMPARE(dropOnEditor(m_editor, {QUrl::fromLocalFile(path)}, Qt::DropActions(actions),
                          Qt::KeyboardModifiers(modifiers), &action),
             taken);
    if (taken)
        QCOMPARE(action, Qt::CopyAction);
    QTest::qWait(50);
    QCOMPARE(m_editor->currentFileName(), taken ? path : QString());
}

void TestEditorDrops::droppedNamesThatCannotBeSpeltAreRefused_data()
{
    QTest::addColumn<QByteArray>("encodedPath"); // inside m_dir, percent-encoded as in a drop
    QTest::addColumn<QString>("lookAlike");      // the file a careless reading would open
    QTest::addColumn<QString>("reason");

    QTest::newRow("NUL in the name")
        << QByteArray("/gui.sav%00/../../etc/passwd") << "gui.sav"
        << "its address holds an encoded NUL (%00), which no file name can hold";
    QTest::newRow("not UTF-8") << QByteArray("/bad%FF.sav") << QStringLiteral(u"bad\uFFFD.sav")
                               << "its address holds bytes that are no UTF-8 text, so the file's "
                                  "name cannot be known exactly";
}

void TestEditorDrops::droppedNamesThatCannotBeSpeltAreRefused()
{
    QFETCH(QByteArray, encodedPath);
    QFETCH(QString, lookAlike);
    QFETCH(QString, reason);

    const QString current = loadedFixture("current.sav", stateBytes(StateSize, {{10109, 5}}));
    writeFile(m_dir, lookAlike, stateBytes(StateSize, {{10109, 77}}));
    const QUrl url = QUrl::fromEncoded(QUrl::fromLocalFile(m_dir.path()).toEncoded() + encodedPath);
    QVERIFY2(url.isValid(), qPrintable(url.errorString()));

    QVERIFY(dropOnEditor(m_editor, {url}));

    QTRY_COMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages[0],
             QStringLiteral("Could not load \"%1\": %2. No field was changed. %3")
                 .arg(QString::fromLatin1(url.toEncoded()), reason, DroppedNextStep));
    QCOMPARE(box("txtLevel")->text(), QStringLiteral("5"));
    QCOMPARE(m_editor->currentFileName(), current);
}

void TestEditorDrops::droppedAddressesAreTakenByteForByte_data()
{
    QTest::addColumn<QByteArray>("before"); // the address up to the folder's path
    QTest::addColumn<QByteArray>("name");   // after it, as the drag source sends it
    QTest::addColumn<QString>("refusal");   // empty: the file is opened

    QTest::newRow("no host") << QByteArray("file://") << QByteArray("/ok.sav") << "";
    QTest::newRow("localhost") << QByteArray("file://localhost") << QByteArray("/ok.sav") << "";
    QTest::newRow("LOCALHOST") << QByteArray("file://LOCALHOST") << QByteArray("/ok.sav") << "";
    QTest::newRow("no authority at all") << QByteArray("file:") << QByteArray("/ok.sav") << "";
#ifndef Q_OS_WIN // where Windows takes it as a share: droppedShareIsTakenAsFileOpenWouldTakeIt
    QTest::newRow("another computer")
        << QByteArray("file://otherhost") << QByteArray("/ok.sav")
        << "it is on another computer (otherhost); the editor opens files on this computer only";
#endif
    // A raw byte that is not UTF-8, not percent-encoded: Qt's own reading of the list would
    // make it U+FFFD and open the look-alike file that has that character.
    QTest::newRow("raw byte that is not UTF-8")
        << QByteArray("file://") << QByteArray("/real\xff.sav")
        << "its address holds bytes that are no UTF-8 text, so the file's name cannot be known "
           "exactly";
    QTest::newRow("percent-encoded byte that is not UTF-8")
        << QByteArray("file://") << QByteArray("/real%FF.sav")
        << "its address holds bytes that are no UTF-8 text, so the file's name cannot be known "
           "exactly";
}

// The dropped address is read from the bytes the drag source sent: a name is opened exactly as
// spelt or refused, and only a file on this computer is opened.
void TestEditorDrops::droppedAddressesAreTakenByteForByte()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, name);
    QFETCH(QString, refusal);

    QTemporaryDir dir;
    writeFile(dir, "ok.sav", stateBytes(StateSize, {{10109, 5}}));
    writeFile(dir, QStringLiteral(u"real\uFFFD.sav"), stateBytes(StateSize, {{10109, 77}}));
    // The folder's path as an address spells it: slashes, and on Windows a slash before the drive.
    const QByteArray folder = QUrl::fromLocalFile(dir.path()).toEncoded(QUrl::FullyEncoded).mid(7);
    const QByteArray address = before + folder + name;

    QVERIFY(dropListOnEditor(m_editor, address + "\r\n"));

    if (refusal.isEmpty()) {
        QTRY_COMPARE(m_editor->currentFileName(), dir.filePath("ok.sav"));
        QCOMPARE(box("txtLevel")->text(), QStringLiteral("5"));
        QVERIFY(m_messages.isEmpty());
        return;
    }
    QTRY_COMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages[0].startsWith(QStringLiteral("Could not load \"")) &&
                 m_messages[0].endsWith(refusal + QStringLiteral(". No field was changed. ") +
                                        DroppedNextStep),
             qPrintable(m_messages[0]));
    if (name.contains('\xff'))
        QVERIFY2(m_messages[0].contains(QStringLiteral("real%FF.sav")), qPrintable(m_messages[0]));
    QVERIFY(m_editor->currentFileName().isEmpty());
    QCOMPARE(box("txtLevel")->text(), QString());
}

// A file on another computer's share, dropped from a file manager: Windows opens it by the path
// File > Open takes (\\server\share\...); a POSIX system has no such path and refuses it.
void TestEditorDrops::droppedShareIsTakenAsFileOpenWouldTakeIt()
{
    const QString current = loadedFixture("current.sav", stateBytes(StateSize, {{10109, 5}}));

    QVERIFY(dropListOnEditor(m_editor, "file://kestrune-test-server/share/state.st0\r\n"));

    QTRY_COMPARE(m_messages.size(), 1);
#ifdef Q_OS_WIN
    const QString start =
        QStringLiteral("Could not load \"%1\": ")
            .arg(shownPath(QStringLiteral("//kestrune-test-server/share/state.st0")));
#else
    const QString start = QStringLiteral(
        "Could not load \"file://kestrune-test-server/share/state.st0\": it is on another "
        "computer (kestrune-test-server); the editor opens files on this computer only.");
#endif
#ifdef Q_OS_WIN
    const QString end = QStringLiteral(".");
#else
    const QString end = QStringLiteral("No field was changed. ") + DroppedNextStep;
#endif
    QVERIFY2(m_messages[0].startsWith(start) &&
                 m_messages[0].contains(QStringLiteral("No field was changed. ")) &&
                 m_messages[0].endsWith(end),
             qPrintable(m_messages[0]));
    QCOMPARE(m_editor->currentFileName(), current);
    QCOMPARE(box("txtLevel")->text(), QStringLiteral("5"));
}

namespace {

// A window that drags a file's address from the moment a mouse button is pressed in it, as a file
// manager does, offering `actions`; it is painted all in SourceColour so that it can be found on
// the screen.
class DragSource : public QWidget
{
public:
    static constexpr QRgb SourceColour = 0xff00ff;

    DragSource(const QUrl &url, Qt::DropActions actions, Qt::DropAction proposed)
        : m_url(url), m_actions(actions), m_proposed(proposed)
    {
        setWindowTitle(QStringLiteral("Files"));
        resize(160, 100);
    }

    bool dragged = false;
    Qt::DropAction taken = Qt::IgnoreAction; // what the drop target took

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), SourceColour); }
    void mousePressEvent(QMouseEvent *) override
    {
        auto *data = new QMimeData;
        data->setUrls({m_url});
        QDrag drag(this);
        drag.setMimeData(data);
        taken = drag.exec(m_actions, m_proposed);
        dragged = true;
    }

private:
    QUrl m_url;
    Qt::DropActions m_actions;
    Qt::DropAction m_proposed;
};

} // namespace

void TestEditorDrops::fileDraggedFromAnotherWindowOpens_data()
{
    QTest::addColumn<int>("actions");
    QTest::addColumn<int>("proposed");

    QTest::newRow("copy") << int(Qt::CopyAction) << int(Qt::CopyAction);
    // A source that would delete the file after a Move: the editor takes it as a Copy.
    QTest::newRow("move proposed, copy allowed")
        << int(Qt::MoveAction | Qt::CopyAction) << int(Qt::MoveAction);
}

// A file dragged from another window with the display's own pointer and dropped on the editor,
// through the display's drag and drop (X11's XDND, Wayland's data device): it opens, and the source
// is told it was copied, so that it keeps the file.
void TestEditorDrops::fileDraggedFromAnotherWindowOpens()
{
    QFETCH(int, actions);
    QFETCH(int, proposed);

    const QString display = pointerDisplay();
    if (display.isEmpty())
        QSKIP("needs a pointer to move: an X display, or scripts/with-wayland --seat weston");
    const QString path = writeFile(m_dir, "dragged.sav", stateBytes(StateSize, {{10109, 77}}));
    // The editor's background in a colour of its own, to find it on the screen.
    constexpr QRgb EditorColour = 0x00ff80;
    QPalette palette = m_editor->client()->palette();
    palette.setColor(QPalette::Window, EditorColour);
    m_editor->client()->setPalette(palette);
    m_editor->client()->setAutoFillBackground(true);
    DragSource source(QUrl::fromLocalFile(path), Qt::DropActions(actions),
                      Qt::DropAction(proposed));
    source.show();
    QVERIFY(QTest::qWaitForWindowExposed(&source));

    std::optional<QPoint> from, to;
    QVERIFY2(QTest::qWaitFor([&] {
                 const QImage screen = screenPicture(display);
                 from = pointInColour(screen, DragSource::SourceColour);
                 to = pointInColour(screen, EditorColour);
                 return from && to;
             }),
             "the source window and the editor are not both on the screen");
    const auto at = [](QPoint point) {
        return QStringList{QStringLiteral("mousemove"), QString::number(point.x()),
                           QString::number(point.y()), QStringLiteral("sleep"),
                           QStringLiteral("0.3")};
    };
    // The pointer goes back where it was afterwards, so that it lies under no later test's window.
    const std::optional<QPoint> rest = pointerPosition(display);
    QVERIFY(rest);
    // Over the source first: the press must reach it, not whatever was under a stale picture.
    QVERIFY(runPointer(display, at(*from)));
    QTRY_VERIFY2(source.underMouse(), "the pointer did not come over the source window");
    const QPoint halfway = (*from + *to) / 2;
    QProcess pointer; // runs on while the drag's own event loop answers it
    startPointer(pointer, display,
                 QStringList{"mousedown", "1", "sleep", "0.3"} + at(halfway) + at(*to) +
                     at(*to + QPoint(2, 2)) + QStringList{"mouseup", "1", "sleep", "0.3"} +
                     at(*rest));

    QTRY_VERIFY_WITH_TIMEOUT(source.dragged, 30000);
    QVERIFY(pointer.state() == QProcess::NotRunning || pointer.waitForFinished(30000));
    QCOMPARE(pointer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(pointer.exitCode(), 0);
    QTRY_COMPARE(m_editor->currentFileName(), path);
    QCOMPARE(box("txtLevel")->text(), QStringLiteral("77"));
    QCOMPARE(source.taken, Qt::CopyAction);
    QVERIFY(QFileInfo::exists(path));
    QVERIFY(m_messages.isEmpty());
}

KESTRUNE_TEST_MAIN(TestEditorDrops)
#include "tst_frmeditordrops.moc"
