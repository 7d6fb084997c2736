#include "files/MessageFile.h"

#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/TextField.h"

#include <QApplication>
#include <QFile>
#include <QSaveFile>

namespace MessageFile {
namespace {

// The busy pointer while a file is read or written; restored before any box shows.
class BusyPointer {
public:
    BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { restore(); }
    Q_DISABLE_COPY_MOVE(BusyPointer)

    void restore()
    {
        if (m_active)
            QApplication::restoreOverrideCursor();
        m_active = false;
    }

private:
    bool m_active = true;
};

} // namespace

void ReadMessageFile(platform::TextField &field, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        platform::showMessageBox(QStringLiteral("Datei kann nicht geöffnet werden: ") + path, platform::kAppTitle,
                                 platform::BoxIcon::Error);
        return;
    }
    BusyPointer busy;
    const QByteArray bytes = file.readAll();
    if (file.error() == QFileDevice::NoError)
        field.setText(platform::decodeTextFile(bytes));
}

bool WriteTextFile(const QString &path, const QString &text)
{
    BusyPointer busy;
    const QByteArray bytes = platform::encodeTextFile(text + QLatin1String("\r\n"));
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    busy.restore();
    platform::showMessageBox(
        QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2").arg(path, file.errorString()),
        platform::kAppTitle, platform::BoxIcon::Error);
    return false;
}

} // namespace MessageFile
