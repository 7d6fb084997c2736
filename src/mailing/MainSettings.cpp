/*
 * Moves the mailing's standing values between the window's pages and two sources: the session
 * object, which holds the server, sender and encoding values itself, and the settings store, read
 * and written by stored and store under the program's section. LoadSettings fills the fields while
 * g_loading is raised, so the handlers that SaveOnChange connects write nothing half-loaded back.
 * SaveSettings writes only the values the window owns. Numbers are read with leadingNumber, so a
 * damaged entry counts as 0 instead of failing. List names and sender-check marks are kept under
 * keys built per sender (and per server), percent-encoded.
 */
#include "mailing/MainSettings.h"

#include "mail/ServerAddress.h"
#include "mail/clsSendMail.h"
#include "mailing/AttachmentPage.h"
#include "mailing/OAuthLoginBox.h"
#include "mailing/OptionsPage.h"
#include "mailing/SenderPage.h"
#include "mailing/SendingLimitsBox.h"
#include "mailing/ServerPage.h"
#include "mailing/frmMain.h"
#include "crypto/KeptSecret.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUrl>

namespace MainSettings {

namespace {

// While the fields are being filled from the store, their changes are not written back:
// half-loaded values would overwrite the stored ones.
int g_loading = 0;

const QString kAttachments = QStringLiteral("Anlagen");
const QString kImapServer = QStringLiteral("IMAPServer");
// Paths are kept one a line: any other character may stand in a file name.
const QChar kPathSeparator = QLatin1Char('\n');

// The login password: in the keyring under this name, else enciphered in this setting.
const QString kPasswordSecret = QStringLiteral("Kennwort");
const QString kPasswordSetting = QStringLiteral("POPPassword");

QString stored(const QString &name)
{
    return platform::GetSetting(platform::kAppName, platform::kSection, name, QString());
}

void store(const QString &name, const QString &value)
{
    platform::SaveSetting(platform::kAppName, platform::kSection, name, value);
}

// Any stored number other than 0 counts as set: "1", "2" and "-1" are true; an empty or missing
// entry is false.
bool storedFlag(const QString &name)
{
    return leadingNumber(stored(name)) != 0;
}

void storeFlag(const QString &name, const QCheckBox *box)
{
    store(name, box->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

const QStringList kLimitKeys{QStringLiteral("LimitProMinute"), QStringLiteral("LimitProStunde"),
                             QStringLiteral("LimitProTag"), QStringLiteral("LimitProMail"),
                             QStringLiteral("GleichzeitigeVerbindungen")};

// Entries that are missing, negative or unreadable come back as 0. The order of kLimitKeys must
// match the order of the five fields handed to setLimits, and saveLimits builds the same order.
void loadLimits(ServerPage &server)
{
    QList<int> values;
    for (const QString &key : kLimitKeys)
        values << qMax(0, leadingNumber(stored(key)));
    server.limits()->setLimits({values[0], values[1], values[2], values[3], values[4]});
    // The server field is read here, so it must already be filled; LoadSettings calls this last
    // for that reason.
    server.limits()->offerPreset(server.txtServer()->text(), SendingLimitsBox::Fill::Never);
}

void saveLimits(const ServerPage &server)
{
    const SendingLimits limits = server.limits()->limits();
    const QList<int> values{limits.perMinute, limits.perHour, limits.perDay, limits.perMail, limits.connections};
    // A limit of 0 or less is stored as an empty entry, which reads back as 0: 30 goes out as "30"
    // and back as 30, and 0 goes out as "".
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

void StoreListName(frmMain &window)
{
    store(listIdKey(window.senderPage()->txtFrom()->text()), window.optionsPage()->txtListenname()->text().trimmed());
}

void LoadListName(frmMain &window)
{
    window.optionsPage()->txtListenname()->setText(stored(listIdKey(window.senderPage()->txtFrom()->text())));
}

namespace {
QString senderCheckKey(const QString &from, const QString &server)
{
    // One key per pair; encoded so that no slash opens a group of the store.
    return QStringLiteral("AbsenderGeprueft_") +
           QString::fromLatin1(QUrl::toPercentEncoding(from.trimmed().toLower() + QLatin1Char(' ') +
                                                       server.trimmed().toLower()));
}
} // namespace

bool SenderChecked(const QString &from, const QString &server)
{
    // Compared with "1" exactly, unlike storedFlag: " 1" or "2" does not count as checked.
    return stored(senderCheckKey(from, server)) == QLatin1String("1");
}

void RememberSenderChecked(const QString &from, const QString &server)
{
    store(senderCheckKey(from, server), QStringLiteral("1"));
}

// Leading blanks and one sign are allowed: "  -7x" gives -7 and "abc" gives 0. A number too large
// for int makes toInt fail, which also gives 0.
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

    // A counter, not a flag, so nested loads stay guarded. The scope guard lowers it again on
    // every way out of the function.
    ++g_loading;
    const auto loaded = qScopeGuard([] { --g_loading; });
    session.setPersistentSettings(true);
    // 25 and 110 are the standard SMTP and POP3 ports.
    server.txtServer()->setText(ServerAddress::format(session.SMTPHost(), session.SMTPPort(), 25));
    server.txtPOPServer()->setText(ServerAddress::format(session.POP3Host(), session.POP3Port(), 110));
    sender.txtFrom()->setText(session.from());
    sender.txtFromName()->setText(session.FromDisplayName());
    server.txtUserName()->setText(session.Username());
    // The session sends every type other than 0 as UUEncode.
    options.optEncodeType(session.EncodeType() == 0 ? 0 : 1)->setChecked(true);
    server.ckLogin()->setChecked(session.UseAuthentication());
    server.chkPOP3Login()->setChecked(session.UsePopAuthentication());
    server.txtIMAPServer()->setText(stored(kImapServer));
    // The loaded value goes into the field even when an error comes with it, so the field may end
    // up empty.
    const KeptSecret::Loaded password = KeptSecret::load(kPasswordSecret, kPasswordSetting);
    server.txtPassword()->setText(password.value);
    if (!password.error.isEmpty())
        platform::showMessageBox(password.error, platform::kAppTitle, platform::BoxIcon::Error);
    server.oauthLogin()->load();
    options.ckHtml()->setChecked(storedFlag(QStringLiteral("HTMLFormat")));
    options.ckReceipt()->setChecked(storedFlag(QStringLiteral("Empfangsbestaetigung")));
    // On unless switched off: a mail without it looks like spam to many filters.
    options.chkTextteil()->setChecked(stored(QStringLiteral("HTMLTextteil")).isEmpty() ||
                                      storedFlag(QStringLiteral("HTMLTextteil")));
    options.txtAbmeldung()->setText(stored(QStringLiteral("Abmeldung")));
    LoadListName(window);
    options.chkBCC()->setChecked(storedFlag(QStringLiteral("BCCVersand")));
    // A position the list does not have (only possible by editing the store) selects the first, "5".
    const int position = leadingNumber(stored(QStringLiteral("BCCVersandAnzahl")));
    // For example, a stored 7 with five entries in the list selects index 0.
    options.cboBCC()->setCurrentIndex(position >= 0 && position < options.cboBCC()->count() ? position : 0);
    // Never stored means on; only a stored 0 (or unreadable text) turns it off.
    options.chkRueckfrage()->setChecked(stored(QStringLiteral("VersandRueckfrage")).isEmpty() ||
                                        storedFlag(QStringLiteral("VersandRueckfrage")));
    // Runs after txtServer is set, which loadLimits relies on.
    loadLimits(server);
}

void SaveSettings(frmMain &window)
{
    ServerPage &server = *window.serverPage();
    OptionsPage &options = *window.optionsPage();

    // Written to the store, while LoadSettings takes this box from the session's
    // UsePopAuthentication.
    storeFlag(QStringLiteral("POPValidation"), server.chkPOP3Login());
    store(kImapServer, server.txtIMAPServer()->text().trimmed());
    // The password is trimmed before it is kept. A non-empty return is the reason the keyring
    // refused it; it is shown with the note appended.
    const QString refused =
        KeptSecret::save(kPasswordSecret, kPasswordSetting, server.txtPassword()->text().trimmed());
    if (!refused.isEmpty())
        platform::showMessageBox(refused + QStringLiteral("\nDas Kennwort bleibt verschlüsselt in den Einstellungen."),
                                 platform::kAppTitle, platform::BoxIcon::Error);
    server.oauthLogin()->save();
    storeFlag(QStringLiteral("BCCVersand"), options.chkBCC());
    // Without blind copies the number is not kept; the list keeps showing the user's choice.
    store(QStringLiteral("BCCVersandAnzahl"),
          QString::number(options.chkBCC()->isChecked() ? options.cboBCC()->currentIndex() : 0));
    storeFlag(QStringLiteral("HTMLFormat"), options.ckHtml());
    storeFlag(QStringLiteral("Empfangsbestaetigung"), options.ckReceipt());
    storeFlag(QStringLiteral("HTMLTextteil"), options.chkTextteil());
    store(QStringLiteral("Abmeldung"), options.txtAbmeldung()->text().trimmed());
    // Keys on the sender now in the field, so after the sender changes the name is kept under the
    // new sender.
    StoreListName(window);
    storeFlag(QStringLiteral("VersandRueckfrage"), options.chkRueckfrage());
    saveLimits(server);
}

QObject *SaveOnChange(frmMain &window)
{
    // Every connection below uses this object as its context, so deleting it cuts them all at
    // once. As a child of the window it is deleted with the window at the latest.
    auto *saver = new QObject(&window);
    const auto save = [&window] {
        // Checked when the signal arrives, so a change made during LoadSettings writes nothing.
        if (g_loading == 0)
            SaveSettings(window);
    };
    OptionsPage &options = *window.optionsPage();
    ServerPage &server = *window.serverPage();
    for (QCheckBox *box : {server.chkPOP3Login(), options.chkBCC(), options.ckHtml(), options.ckReceipt(),
                           options.chkTextteil(), options.chkRueckfrage()})
        QObject::connect(box, &QCheckBox::toggled, saver, save);
    QObject::connect(options.cboBCC(), &QComboBox::currentIndexChanged, saver, save);
    // editingFinished fires on Enter or loss of focus, not on each key, so a half-typed value is
    // not written.
    for (QLineEdit *field :
         {server.txtPassword(), server.txtIMAPServer(), options.txtAbmeldung(), options.txtListenname()})
        QObject::connect(field, &QLineEdit::editingFinished, saver, save);

    // These connections skip the g_loading check: filling the list in LoadAttachments writes the
    // same paths straight back.
    QAbstractItemModel *attachments = window.attachmentPage()->lstAnlagen()->model();
    const auto keep = [&window] { SaveAttachments(window); };
    QObject::connect(attachments, &QAbstractItemModel::rowsInserted, saver, keep);
    QObject::connect(attachments, &QAbstractItemModel::rowsRemoved, saver, keep);
    QObject::connect(attachments, &QAbstractItemModel::modelReset, saver, keep);
    return saver;
}

void LoadAttachments(frmMain &window)
{
    const QString paths = stored(kAttachments);
    // Splitting an empty text would give one empty entry, so an empty store adds nothing. Items
    // are appended to what the list already holds.
    if (!paths.isEmpty())
        window.attachmentPage()->lstAnlagen()->addItems(paths.split(kPathSeparator));
}

void SaveAttachments(frmMain &window)
{
    const QListWidget &list = *window.attachmentPage()->lstAnlagen();
    QStringList paths;
    for (int row = 0; row < list.count(); ++row)
        paths.append(list.item(row)->text());
    // An empty list is stored as an empty text, which LoadAttachments treats as no attachments.
    store(kAttachments, paths.join(kPathSeparator));
}

} // namespace MainSettings
