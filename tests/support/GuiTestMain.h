#pragma once

#include "TestEnvironment.h"

#include <QApplication>
#include <QTest>

// Test main for windows (run with QT_QPA_PLATFORM=offscreen): a private settings store
// and data folder per run.
#define BREVANTO_GUI_TEST_MAIN(TestObject)                                                                   \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        TestEnvironment environment;                                                                         \
        QApplication app(argc, argv);                                                                        \
        TestObject test;                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
