#include "mailing/SenderCheckCommand.h"

#include "mailing/MainSettings.h"
#include "mailing/RecipientPage.h"
#include "mailing/SenderPage.h"
#include "mailing/ServerPage.h"
#include "mailing/frmMain.h"
#include "platform/MessageBox.h"
#include "sender/SenderCheck.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>

namespace SenderCheckCommand {

namespace {

const QString kTitle = QStringLiteral("Absender prüfen");

QString fromOf(const frmMain &window)
{
    return window.senderPage()->txtFrom()->text().trimmed();
}

QString serverOf(const frmMain &window)
{
    return window.serverPage()->txtServer()->text().trimmed();
}

platform::BoxIcon iconOf(SenderVerdict::Grade grade)
{
    switch (grade) {
    case SenderVerdict::Grade::Fine:
        return platform::BoxIcon::Information;
    case SenderVerdict::Grade::Warning:
        return platform::BoxIcon::Warning;
    case SenderVerdict::Grade::Rejected:
        break;
    }
    return platform::BoxIcon::Error;
}

} // namespace

bool CheckSender(frmMain &window, bool beforeRun)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const SenderVerdict verdict =
        SenderCheck::check(fromOf(window), serverOf(window), window.recipientPage()->lstEmpfaenger()->count());
    QApplication::restoreOverrideCursor();
    RememberSenderChecked(window);
    if (!beforeRun || verdict.grade() != SenderVerdict::Grade::Rejected) {
        platform::showMessageBox(verdict.text(), kTitle, iconOf(verdict.grade()));
        return true;
    }
    return platform::showMessageBox(verdict.text() + QStringLiteral("\n\nTrotzdem senden?"), kTitle,
                                    platform::BoxIcon::Error, platform::BoxButtons::YesNo) == platform::BoxAnswer::Yes;
}

bool SenderChecked(const frmMain &window)
{
    return MainSettings::SenderChecked(fromOf(window), serverOf(window));
}

void RememberSenderChecked(const frmMain &window)
{
    MainSettings::RememberSenderChecked(fromOf(window), serverOf(window));
}

} // namespace SenderCheckCommand
