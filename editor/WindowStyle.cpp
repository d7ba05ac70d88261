/*
 * Tells whether the user named a style. Otherwise it switches the application to windowsvista
 * where that style is available and not already in use.
 */
#include "WindowStyle.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

bool styleNamedByUser(int argc, char **argv)
{
    if (!qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE"))
        return true;
    // Index 0 is the program's path. The one- and two-dash forms count, with or without '='.
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "-style" || argument == "--style" || argument.startsWith("-style=") ||
            argument.startsWith("--style="))
            return true;
    }
    return false;
}

void useEditorStyle()
{
    const QString wanted = QStringLiteral("windowsvista");
    if (QApplication::style()->name().compare(wanted, Qt::CaseInsensitive) == 0)
        return;
    if (QStyleFactory::keys().contains(wanted, Qt::CaseInsensitive))
        QApplication::setStyle(wanted);
}
