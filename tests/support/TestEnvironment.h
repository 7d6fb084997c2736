#pragma once

#include <QString>
#include <QTemporaryDir>

// Gives the running test its own settings store, data folder and cache, so it never
// touches a user's settings and tests can run in any order or in parallel.
// Must be set up before the application object exists.
class TestEnvironment {
public:
    TestEnvironment();
    QString root() const { return m_root.path(); }

private:
    QTemporaryDir m_root;
};

namespace testing {
// Runs Debian's python3 on a helper script from the tests folder; fails loudly when missing.
// Returns the exit code; stdout goes to `output` when given.
int runPython(const QStringList &arguments, QByteArray *output = nullptr, const QByteArray &input = {},
              int timeoutMs = 120000);
QString testsDir();
} // namespace testing
