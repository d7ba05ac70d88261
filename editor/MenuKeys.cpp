/*
 * Turns an Alt+Escape key press on a menu into a plain Escape. The filter is a child of the menu,
 * so it goes with it; it re-sends the key without Alt and swallows the original.
 */
#include "MenuKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>

namespace {

class EscapeWithAlt : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Keypad and group-switch bits are ignored, so only Alt held alone counts.
        const Qt::KeyboardModifiers modifiers =
            key->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
        if (key->key() != Qt::Key_Escape || modifiers != Qt::AltModifier)
            return false;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, key->modifiers() & ~Qt::AltModifier,
                         key->text(), key->isAutoRepeat());
        QCoreApplication::sendEvent(watched, &escape);
        return true;
    }
};

} // namespace

void closeOnEscapeWithAlt(QMenu *menu)
{
    menu->installEventFilter(new EscapeWithAlt(menu));
}
