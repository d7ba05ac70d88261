#include "frmAbout.h"

#include "AboutArt.h"
#include "Centring.h"
#include "Fonts.h"
#include "Growing.h"
#include "Session.h"
#include "Twips.h"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>

namespace {

// The note, in the order the window has always shown it: why the editor exists, thanks, where to
// find more, a blank line, who made it. It names no web or e-mail address: the editor has none
// that leads anywhere, and the README that comes with it (in the source folder, beside the
// program on Windows, in the package's documentation) says how to use it and what its messages
// mean.
const QString Note = QStringLiteral(
    "I wrote this editor because my hero never seemed to have enough gems, and hex editors are "
    "no fun.\n"
    "Many thanks to the contributor who wrote the file module, and to everyone who tested it.\n"
    "For more, read the README that came with the editor: how to use it, what its messages mean "
    "and what to do about them.\n"
    "\n"
    "The Kestrune S.S.E team");

// The faces below are the same wherever the editor runs: the system has them, or the program
// brings them along; a bold condensed sans where neither holds.
const QString CondensedFallback = QStringLiteral("DejaVu Sans Condensed");

// The title's display face: heavy capitals.
QFont titleFont(qreal pointSize)
{
    return preferredFont({QStringLiteral("Bebas Neue")}, pointSize, 800, QFont(CondensedFallback));
}

// The note's face: heavy and condensed like the title's, with lower-case letters, so that the
// sentences and the web and e-mail addresses read as they are written.
QFont noteFont(qreal pointSize)
{
    return preferredFont({QStringLiteral("Open Sans Condensed")}, pointSize, 700,
                         QFont(CondensedFallback));
}

// The label's font made smaller, a quarter point at a time, until its caption fits the label
// whole: a wider face than the one the title was drawn for would otherwise cut it short.
void shrinkToFit(QLabel *label)
{
    QFont font = label->font();
    const auto fits = [&] {
        const QFontMetrics metrics(font);
        return metrics.horizontalAdvance(label->text()) <= label->contentsRect().width() &&
               metrics.height() <= label->contentsRect().height();
    };
    while (!fits() && font.pointSizeF() > 6) {
        font.setPointSizeF(font.pointSizeF() - 0.25);
    }
    label->setFont(font);
}

// White on black: a label paints its window colours, a text box its base and text colours
// (leaving its scroll bar in the usual colours).
void paintWhiteOnBlack(QWidget *widget, QPalette::ColorRole background,
                       QPalette::ColorRole foreground)
{
    QPalette palette = widget->palette();
    palette.setColor(background, Qt::black);
    palette.setColor(foreground, Qt::white);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

frmAbout::frmAbout(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Kestrune Save State Editor"));
    setWindowIcon(aboutIcon());
    setFixedSize(twipsToPixels(5160), twipsToPixels(2520));
    letGrowWhenMaximized(this);

    // The controls keep their places in an area of the window's own size, which stays whole in
    // the middle when the window is made wider for its title bar.
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("aboutContent"));
    content->setFixedSize(size());
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content, 0, 0, Qt::AlignCenter);

    auto *title = new QLabel(QStringLiteral("About: Kestrune S.S.E"), content);
    title->setObjectName(QStringLiteral("lblAbout_0"));
    title->setGeometry(twipsToPixels(QRect(120, 120, 4140, 615)));
    title->setFont(titleFont(26.25));
    shrinkToFit(title);
    paintWhiteOnBlack(title, QPalette::Window, QPalette::WindowText);

    auto *picture = new QLabel(content);
    picture->setObjectName(QStringLiteral("imgAbout"));
    picture->setAccessibleName(QStringLiteral("Picture: a feather on a night sky"));
    picture->setGeometry(twipsToPixels(QRect(4560, 120, 495, 735)));
    picture->setPixmap(QPixmap::fromImage(drawAboutPicture()));
    picture->setScaledContents(true);

    auto *note = new QPlainTextEdit(Note, content);
    note->setObjectName(QStringLiteral("txtAbout"));
    note->setAccessibleName(QStringLiteral("Note from the developers"));
    note->setGeometry(twipsToPixels(QRect(120, 960, 4935, 1455)));
    note->setFont(noteFont(9.75));
    note->setReadOnly(true);
    // Read-only, but with a caret the arrow keys move, line by line: a screen reader reads the
    // line the caret is on, so without one only the first line could ever be heard.
    note->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    note->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    paintWhiteOnBlack(note, QPalette::Base, QPalette::Text);

    // Centred over the editor, frames included; until its own frame is known it is taken to be
    // as wide as the editor's.
    if (owner)
        centreWithFrame(
            this, [owner] { return owner->frameGeometry(); }, frameMargins(owner));
}

void frmAbout::setVisible(bool visible)
{
    // Its note's caret blinks, so a frame may be on its way when it closes.
    if (!visible && isVisible()) {
        hideOnceFramesSettle(this, [this] { QDialog::setVisible(false); });
        return;
    }
    QDialog::setVisible(visible);
    // Where Qt draws the title bar, it is known once the window shows, before its first frame.
    if (visible) {
        const int wanted = widthForWholeTitle(this);
        if (wanted > width())
            setFixedWidth(wanted);
    }
}
