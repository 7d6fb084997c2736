#include "editor/NotepadPreview.h"

#include "editor/BodyTag.h"
#include "editor/mdlRegistry.h"
#include "files/modGetTempFile.h"
#include "files/MessageFile.h"
#include "platform/TextField.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QUrl>

namespace {
const QString kDefault = QStringLiteral("Default");
const QString kTempSuffix = QStringLiteral(".tmp");
} // namespace

NotepadPreview::NotepadPreview(QMenu *menu, platform::TextField &field) : QObject(menu), m_menu(menu), m_field(field)
{
    AddPreviewMenuItem(kDefault);
    AddPreviewMenuItem(QStringLiteral("-"));
}

void NotepadPreview::AddPreviewMenuItem(const QString &caption)
{
    QAction *action = caption == u'-' ? m_menu->addSeparator() : m_menu->addAction(caption);
    action->setObjectName(QStringLiteral("mnuAnsichtBrowse_%1").arg(++m_items));
    if (!action->isSeparator())
        connect(action, &QAction::triggered, this, [this, caption] { Preview(caption); });
}

void NotepadPreview::Preview(const QString &caption)
{
    const QString text = m_field.text();
    QString path = modGetTempFile::fnGetTempPath(QString(), QString());
    if (path.isEmpty())
        return;
    // Only the name's own extension changes; a ".tmp" inside a folder name stays.
    if (path.endsWith(kTempSuffix))
        path.chop(kTempSuffix.size());
    path += ContainsBodyTag(text) ? QStringLiteral(".htm") : QStringLiteral(".txt");
    if (!MessageFile::WriteTextFile(path, text))
        return;
    // Whether the browser starts is not reported, as with any program opened for the user.
    if (caption == kDefault)
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    else
        QProcess::startDetached(mdlRegistry::BrowserPath(caption), {path}, QDir::rootPath());
}
