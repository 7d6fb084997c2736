#include "mailing/UnreachableCheck.h"

#include "address/UnreachableAddresses.h"
#include "mailing/RecipientPage.h"
#include "mailing/frmMain.h"
#include "platform/MessageBox.h"

#include <QLocale>

namespace UnreachableCheck {

namespace {

constexpr int kNamed = 20;

} // namespace

bool ConfirmLeavingOut(const frmMain &window, const QStringList &recipients, QList<int> &leftOut)
{
    const QString title = QStringLiteral("Unzustellbare Empfänger");
    const UnreachableAddresses kept(UnreachableAddresses::fileFor(window.recipientPage()->listFile()));
    const std::optional<QSet<QString>> unreachable = kept.read();
    if (!unreachable) {
        platform::showMessageBox(kept.errorText(), title, platform::BoxIcon::Error);
        return false;
    }
    const QList<int> rows = UnreachableAddresses::rowsIn(recipients, *unreachable);
    if (rows.isEmpty())
        return true;
    const QLocale german(QLocale::German);
    QStringList named;
    for (qsizetype i = 0; i < rows.size() && i < kNamed; ++i)
        named << recipients[rows[i]];
    if (rows.size() > kNamed)
        named << QStringLiteral("und %1 weitere").arg(german.toString(rows.size() - kNamed));
    const platform::BoxAnswer answer = platform::showMessageBox(
        {QStringLiteral("%1 Empfänger sind als unzustellbar bekannt: entfernen?\n\n%2\n\n„Entfernen“ lässt sie bei "
                        "diesem Versand aus; die Liste bleibt, wie sie ist.")
             .arg(german.toString(rows.size()), named.join(QLatin1Char('\n'))),
         title,
         platform::BoxIcon::Question,
         platform::BoxButtons::YesNoCancel,
         {QStringLiteral("&Entfernen"), QStringLiteral("&Trotzdem senden"), QStringLiteral("Abbrechen")}});
    if (answer == platform::BoxAnswer::Cancel)
        return false;
    if (answer == platform::BoxAnswer::Yes)
        leftOut = rows;
    return true;
}

} // namespace UnreachableCheck
