#include "MessageBox.h"

#include "FieldText.h"
#include "Growing.h"

#include <QMessageBox>
#include <QTextBoundaryFinder>

namespace kestrune {

QString withLineBreaks(const QString &message)
{
    QString result;
    result.reserve(message.size());
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, message);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, message);
    qsizetype start = 0;
    while (start < message.size()) {
        const qsizetype end = lines.toNextBoundary();
        const qsizetype stop = end < 0 ? message.size() : end;
        // Walk the stretch a whole character at a time, and break before the character that
        // would make the unbroken run longer than allowed. A space ends the stretch anyway (the
        // line may break after it), so it needs no break before it.
        qsizetype runStart = start;
        characters.setPosition(start);
        for (qsizetype at = start; at < stop;) {
            qsizetype next = characters.toNextBoundary();
            if (next < 0 || next > stop)
                next = stop;
            if (next - runStart > LongestUnbrokenRun && at > runStart &&
                !message.at(at).isSpace()) {
                result += message.mid(runStart, at - runStart);
                result += QChar(0x200B); // zero-width space: a place to break, drawn as nothing
                runStart = at;
            }
            at = next;
        }
        result += message.mid(runStart, stop - runStart);
        start = stop;
    }
    return result;
}

// The message as the box shows it at first: whole when it fits a few lines, else its start and
// its end around an ellipsis. A path may be thousands of characters long; the box must still
// fit on the screen, with its button on it.
QString shownMessage(const QString &message)
{
    if (message.size() <= LongestShownMessage)
        return message;
    constexpr qsizetype Half = LongestShownMessage / 2;
    // Cut between whole characters: never inside a letter with its accents, a flag or a pair.
    const qsizetype head = characterStartAt(message, Half);
    const qsizetype tail = characterEndAt(message, message.size() - Half);
    // A cut inside a file's name leaves its isolate open before the ellipsis, or closes it after
    // without its start: an open isolate would take in the ellipsis and the whole end of the
    // message, and set it right to left where the name starts so. Each side keeps its own.
    const auto balance = [](QStringView text, int *opened, int *unopened) {
        for (const QChar c : text) {
            if (c == QChar(FirstStrongIsolate))
                ++*opened;
            else if (c == QChar(PopDirectionalIsolate))
                *opened > 0 ? --*opened : ++*unopened;
        }
    };
    int openAtHead = 0;
    int unopenedAtHead = 0;
    balance(QStringView(message).left(head), &openAtHead, &unopenedAtHead);
    int openAtTail = 0;
    int unopenedAtTail = 0;
    balance(QStringView(message).mid(tail), &openAtTail, &unopenedAtTail);
    return message.left(head) + QString(openAtHead, QChar(PopDirectionalIsolate)) + QChar(0x2026) +
           QString(unopenedAtTail, QChar(FirstStrongIsolate)) + message.mid(tail);
}

std::unique_ptr<QMessageBox> createMessageBox(QWidget *parent, const QString &message)
{
    // Titled as the window it tells about.
    auto box = std::make_unique<QMessageBox>(
        QMessageBox::Warning, parent ? parent->window()->windowTitle() : QString(),
        withLineBreaks(shownMessage(message)), QMessageBox::Ok, parent);
    // The whole of a shortened message stays at hand, in a scrolling field below.
    if (message.size() > LongestShownMessage)
        box->setDetailedText(message);
    // A file's name may hold anything, markup included: it is shown as it is, never rendered.
    box->setTextFormat(Qt::PlainText);
    letGrowWhenMaximized(box.get());
    return box;
}

} // namespace kestrune
