#pragma once

// A drop on the editor window as a file manager or another program makes it: the drag entering
// over the name box, moving there, and the drop.

#include "ForeignDragData.h"
#include "frmEditor.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

namespace testing {

// Drags `data` over the window at the name box and drops it there, the source allowing
// `actions` and the user holding `modifiers` (Shift proposes a Move); whether the window took
// the drop, and with which action.
inline bool dropDataOnEditor(frmEditor *editor, const QMimeData &data, Qt::DropActions actions,
                             Qt::KeyboardModifiers modifiers, Qt::DropAction *taken)
{
    QWidget *target = editor->findChild<QWidget *>("txtName");
    const QPoint at = target->mapTo(editor, target->rect().center());
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(editor, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(editor, &move);
    if (!move.isAccepted() || move.dropAction() != enter.dropAction())
        return false;
    QDropEvent drop(at, actions, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(editor, &drop);
    if (taken)
        *taken = drop.dropAction();
    return drop.isAccepted();
}

// Drags `urls` over the window as a file manager does.
inline bool dropOnEditor(frmEditor *editor, const QList<QUrl> &urls,
                         Qt::DropActions actions = Qt::CopyAction,
                         Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                         Qt::DropAction *taken = nullptr)
{
    QMimeData data;
    data.setUrls(urls);
    data.setText(urls.isEmpty() ? QStringLiteral("some text") : urls.first().toString());
    return dropDataOnEditor(editor, data, actions, modifiers, taken);
}

// Drops an address list as a drag source sends it, byte for byte.
inline bool dropListOnEditor(frmEditor *editor, const QByteArray &uriList)
{
    const ForeignDragData data(uriList);
    return dropDataOnEditor(editor, data, Qt::CopyAction, Qt::NoModifier, nullptr);
}

} // namespace testing
