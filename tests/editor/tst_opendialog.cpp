// The real Open dialog, in a home folder of its own: what it leaves behind is Qt's memory of the
// folders it showed, in Qt's own settings file, and nothing of the editor's; and it lists a
// folder without opening the files in it.

#include "OpenDialog.h"
#include "frmEditor.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMimeDatabase>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

class TestOpenDialog : public QObject
{
    Q_OBJECT

public:
    explicit TestOpenDialog(QString home) : m_home(std::move(home)) {}

private slots:
    void cancelledOpenLeavesOnlyQtsDialogMemory();
    void listsAFolderWithoutOpeningItsFiles();

private:
    QString m_home;
};

// Every file under `folder`, relative to it.
static QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    return files;
}

void TestOpenDialog::cancelledOpenLeavesOnlyQtsDialogMemory()
{
    QCOMPARE(filesUnder(m_home), QStringList());
    frmEditor editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    bool shown = false;
    // The dialog is modal: cancel it from the event loop it runs.
    QTimer cancel;
    connect(&cancel, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            shown = true;
            dialog->reject();
        }
    });
    cancel.start(50);

    editor.findChild<QAction *>("mnuFileOpen")->trigger();

    QTRY_VERIFY(shown);
    QCOMPARE(editor.currentFileName(), QString());
    QCOMPARE(filesUnder(m_home), QStringList{"config/QtProject.conf"});
    QSettings memory(m_home + "/config/QtProject.conf", QSettings::IniFormat);
    QCOMPARE(memory.childGroups(), QStringList{"FileDialog"});
    QVERIFY(memory.contains("FileDialog/lastVisited"));
}

// How often the kernel asked this program to give up a lease: another open of the leased file.
static volatile std::sig_atomic_t leaseBreaks = 0;

// A save state that another program (a file server, an emulator) holds a write lease on, in the
// folder the dialog lists. Any open of it, even for reading, asks the holder to let go and waits
// until it does, up to 45 seconds on Linux. The dialog lists it with its type told by its name,
// at once, and the holder is never asked. The file's content is a gzip stream: a type read from
// the content would differ from the one the name gives, with or without a lease.
void TestOpenDialog::listsAFolderWithoutOpeningItsFiles()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("slot.st0"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray gzip(20000, '\0');
        gzip[0] = '\x1f';
        gzip[1] = '\x8b';
        gzip[2] = '\x08';
        QCOMPARE(file.write(gzip), gzip.size());
    }
    const QMimeDatabase types;
    const QString byName = types.mimeTypeForFile(path, QMimeDatabase::MatchExtension).comment();
    QVERIFY(types.mimeTypeForFile(path, QMimeDatabase::MatchContent).comment() != byName);

    struct sigaction counting = {};
    counting.sa_handler = [](int) { leaseBreaks = leaseBreaks + 1; };
    struct sigaction before = {};
    QCOMPARE(::sigaction(SIGIO, &counting, &before), 0);
    const int holder = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(holder >= 0);
    const bool leased = ::fcntl(holder, F_SETLEASE, F_WRLCK) == 0;
    if (!leased)
        qInfo("the temporary folder's file system grants no lease: only the type is checked");

    const std::unique_ptr<QFileDialog> dialog = kestrune::createOpenDialog(nullptr, path);
    dialog->show();
    auto *model = dialog->findChild<QFileSystemModel *>();
    QVERIFY(model);
    QTRY_VERIFY(!model->type(model->index(path)).isEmpty());
    const QString listed = model->type(model->index(path));
    const int lease = ::fcntl(holder, F_GETLEASE);
    dialog->reject();
    ::close(holder);
    ::sigaction(SIGIO, &before, nullptr);

    QCOMPARE(listed, byName);
    if (leased) {
        QCOMPARE(leaseBreaks, 0);
        QCOMPARE(lease, F_WRLCK);
    }
}

int main(int argc, char **argv)
{
    // A home and configuration folder of the test's own, set before Qt looks for them. Caches
    // (fontconfig's, say) go elsewhere: they are the system's, not the editor's.
    QTemporaryDir home;
    QTemporaryDir caches;
    if (!home.isValid() || !caches.isValid())
        qFatal("no temporary folder");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(caches.path()));
    QApplication app(argc, argv);
    TestOpenDialog test(home.path());
    return QTest::qExec(&test, argc, argv);
}

#include "tst_opendialog.moc"
