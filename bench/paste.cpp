// Pasting a very long number into Strength Row 2 (the box without a character limit) against the
// same paste into a bare QLineEdit: the change rule runs on the whole text once per paste. Prints
// table rows of medians over RUNS pastes.
//
//   bench-paste [RUNS]

#include "frmEditor.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

double medianPasteMs(QLineEdit *box, const QString &text, int runs)
{
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        box->clear();
        QGuiApplication::clipboard()->setText(text);
        QElapsedTimer timer;
        timer.start();
        box->selectAll();
        box->paste();
        QCoreApplication::processEvents(); // draws the box with its new text
        samples.push_back(timer.nsecsElapsed() / 1e6);
        if (box->text().size() != text.size())
            qFatal("the paste did not take the whole text");
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const QString longest = QString(1'048'575, QChar(u'0')) + QChar(u'7');

    frmEditor editor;
    editor.show();
    QLineEdit bare;
    bare.setMaxLength(std::numeric_limits<int>::max());
    bare.show();

    const double editorMs = medianPasteMs(editor.findChild<QLineEdit *>("txtStr2"), longest, runs);
    const double bareMs = medianPasteMs(&bare, longest, runs);
    std::printf("| paste of %lld characters into Strength Row 2 | %.0f ms | %.0f ms | %.2f |\n",
                static_cast<long long>(longest.size()), editorMs, bareMs, editorMs / bareMs);
    return 0;
}
