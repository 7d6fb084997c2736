#pragma once

#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QTest>

// Test main for code without windows: a private settings store and data folder per run.
#define BREVANTO_TEST_MAIN(TestObject)                                                                       \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        TestEnvironment environment;                                                                         \
        QCoreApplication app(argc, argv);                                                                    \
        TestObject test;                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
