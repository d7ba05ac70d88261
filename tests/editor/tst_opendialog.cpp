// The real Open dialog, in a home folder of its own: what it leaves behind is Qt's memory of the
// folders it showed, in Qt's own settings file, and nothing of the editor's.

#include "frmEditor.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QFileDialog>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestOpenDialog : public QObject
{
    Q_OBJECT

public:
    explicit TestOpenDialog(QString home) : m_home(std::move(home)) {}

private slots:
    void cancelledOpenLeavesOnlyQtsDialogMemory();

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
