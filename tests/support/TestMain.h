#pragma once

// The main function of a test program, as QTEST_MAIN writes it for a widget test, that ends as the
// editor does: on Wayland without taking the connection to the compositor down, where Qt's
// teardown can wait for ever after the last test has passed.

#include "Session.h"

#include <QApplication>
#include <QTest>

#define KESTRUNE_TEST_MAIN(TestObject)                                                             \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return leaveProgram(QTest::qExec(&test, argc, argv));                                      \
    }
