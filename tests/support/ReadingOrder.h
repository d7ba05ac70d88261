#pragma once

// Whether a message reads as written: its characters stand from left to right on the line in
// the order they are read, as Qt lays the text out, whatever a file's name in it holds.

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

namespace testing {

// True when the characters of `text` from `from` to its end stand left to right in reading
// order, the text laid out on one line in `font`, its direction taken from the text itself as a
// label takes it.
inline bool readsLeftToRightFrom(const QString &text, qsizetype from, const QFont &font)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(Qt::LayoutDirectionAuto);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    for (qsizetype i = from; i + 1 < text.size(); ++i) {
        if (line.cursorToX(int(i)) > line.cursorToX(int(i + 1)))
            return false;
    }
    return true;
}

} // namespace testing
