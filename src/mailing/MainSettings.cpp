#include "mailing/MainSettings.h"

#include "crypto/modEncrypt.h"
#include "mail/ServerAddress.h"
#include "mail/clsSendMail.h"
#include "mailing/OptionsPage.h"
#include "mailing/SenderPage.h"
#include "mailing/SendingLimitsBox.h"
#include "mailing/ServerPage.h"
#include "mailing/frmMain.h"
#include "platform/SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QUrl>

namespace MainSettings {

namespace {

QString stored(const QString &name)
{
    return platform::GetSetting(platform::kAppName, platform::kSection, name, QString());
}

void store(const QString &name, const QString &value)
{
    platform::SaveSetting(platform::kAppName, platform::kSection, name, value);
}

bool storedFlag(const QString &name)
{
    return leadingNumber(stored(name)) != 0;
}

void storeFlag(const QString &name, const QCheckBox *box)
{
    store(name, box->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

const QStringList kLimitKeys{QStringLiteral("LimitProMinute"), QStringLiteral("LimitProStunde"),
                             QStringLiteral("LimitProTag"), QStringLiteral("LimitProMail")};

void loadLimits(ServerPage &server)
{
    QList<int> values;
    for (const QString &key : kLimitKeys)
        values << qMax(0, leadingNumber(stored(key)));
    server.limits()->setLimits({values[0], values[1], values[2], values[3]});
    server.limits()->offerPreset(server.txtServer()->text(), SendingLimitsBox::Fill::Never);
}

void saveLimits(const ServerPage &server)
{
    const SendingLimits limits = server.limits()->limits();
    const QList<int> values{limits.perMinute, limits.perHour, limits.perDay, limits.perMail};
    for (int i = 0; i < kLimitKeys.size(); ++i)
        store(kLimitKeys[i], values[i] > 0 ? QString::number(values[i]) : QString());
}

} // namespace

QString listIdKey(const QString &from)
{
    // A slash would open a group of the store.
    return QStringLiteral("ListId_") +
           QString::fromLatin1(QUrl::toPercentEncoding(from.trimmed().toLower(), "@+!#$&'*=?^`{|}~"));
}

int leadingNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch match = number.match(text);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

void LoadSettings(frmMain &window)
{
    clsSendMail &session = *window.poSendMail();
    ServerPage &server = *window.serverPage();
    SenderPage &sender = *window.senderPage();
    OptionsPage &options = *window.optionsPage();

    session.setPersistentSettings(true);
    server.txtServer()->setText(ServerAddress::format(session.SMTPHost(), session.SMTPPort(), 25));
    server.txtPOPServer()->setText(ServerAddress::format(session.POP3Host(), session.POP3Port(), 110));
    sender.txtFrom()->setText(session.from());
    sender.txtFromName()->setText(session.FromDisplayName());
    server.txtUserName()->setText(session.Username());
    // The session sends every type other than 0 as UUEncode.
    options.optEncodeType(session.EncodeType() == 0 ? 0 : 1)->setChecked(true);
    server.ckLogin()->setChecked(session.UseAuthentication());
    server.chkPOP3Login()->setChecked(session.UsePopAuthentication());
    server.txtPassword()->setText(
        modEncrypt::Decrypt(stored(QStringLiteral("POPPassword")), modEncrypt::PasswordKey()));
    options.ckHtml()->setChecked(storedFlag(QStringLiteral("HTMLFormat")));
    options.ckReceipt()->setChecked(storedFlag(QStringLiteral("Empfangsbestaetigung")));
    // On unless switched off: a mail without it looks like spam to many filters.
    options.chkTextteil()->setChecked(stored(QStringLiteral("HTMLTextteil")).isEmpty() ||
                                      storedFlag(QStringLiteral("HTMLTextteil")));
    options.txtAbmeldung()->setText(stored(QStringLiteral("Abmeldung")));
    options.txtListenname()->setText(stored(listIdKey(session.from())));
    options.chkBCC()->setChecked(storedFlag(QStringLiteral("BCCVersand")));
    // A position the list does not have (only possible by editing the store) selects the first, "5".
    const int position = leadingNumber(stored(QStringLiteral("BCCVersandAnzahl")));
    options.cboBCC()->setCurrentIndex(position >= 0 && position < options.cboBCC()->count() ? position : 0);
    loadLimits(server);
}

void SaveSettings(frmMain &window)
{
    ServerPage &server = *window.serverPage();
    OptionsPage &options = *window.optionsPage();

    storeFlag(QStringLiteral("POPValidation"), server.chkPOP3Login());
    store(QStringLiteral("POPPassword"),
          modEncrypt::Encrypt(server.txtPassword()->text().trimmed(), modEncrypt::PasswordKey()));
    storeFlag(QStringLiteral("BCCVersand"), options.chkBCC());
    if (!options.chkBCC()->isChecked())
        options.cboBCC()->setCurrentIndex(0);
    store(QStringLiteral("BCCVersandAnzahl"), QString::number(options.cboBCC()->currentIndex()));
    storeFlag(QStringLiteral("HTMLFormat"), options.ckHtml());
    storeFlag(QStringLiteral("Empfangsbestaetigung"), options.ckReceipt());
    storeFlag(QStringLiteral("HTMLTextteil"), options.chkTextteil());
    store(QStringLiteral("Abmeldung"), options.txtAbmeldung()->text().trimmed());
    store(listIdKey(window.senderPage()->txtFrom()->text()), options.txtListenname()->text().trimmed());
    saveLimits(server);
}

} // namespace MainSettings
