#pragma once

#include <QList>
#include <QSslCertificate>

#include "mail/ConversationState.h"
#include "mail/PreparedMailing.h"
#include "mail/SocketEvents.h"
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

class MailComposer;
class MessageSink;
class MailSocket;
class OAuthTokenSource;
struct SmtpReply;

// The mail session: everything needed to send one message, checked when assigned, partly kept
// in the settings store. It never raises errors to its caller: problems are collected in an
// ordered list without duplicates and reported together through SendFailed.
class clsSendMail : public QObject, private SocketEvents {
    Q_OBJECT
public:
    // The error an SMTP server name leaves when it is refused.
    static inline const QString kMessageInvalidHost = QStringLiteral("Ungültiger Host Name.");

    explicit clsSendMail(QObject *parent = nullptr);
    ~clsSendMail() override;

    // Properties. Lists are read and assigned as one text joined by Delimiter().
    bool AsHTML() const { return m_AsHTML; }
    void setAsHTML(bool value) { m_AsHTML = value; }
    QString Attachment() const { return m_AttachmentPaths.join(m_Delimiter); }
    void setAttachment(const QString &value);
    QString BccRecipient() const { return m_BccRecipient.join(m_Delimiter); }
    void setBccRecipient(const QString &value);
    QString CcDisplayName() const { return m_CcDisplayName.join(m_Delimiter); }
    void setCcDisplayName(const QString &value);
    QString CcRecipient() const { return m_CcRecipient.join(m_Delimiter); }
    void setCcRecipient(const QString &value);
    int ConnectRetry() const { return m_ConnectRetry; }
    void setConnectRetry(int value);
    int ConnectTimeout() const { return m_ConnectTimeout; }
    void setConnectTimeout(int value);
    QString ContentBase() const { return m_ContentBase; }
    void setContentBase(const QString &value);
    QString Delimiter() const { return m_Delimiter; }
    void setDelimiter(const QString &value) { m_Delimiter = value.left(1); }
    int EmailAddressValidation() const { return m_EmailAddressValidation; }
    void setEmailAddressValidation(int value);
    int EncodeType() const { return m_EncodeType; }
    void setEncodeType(int value);
    QString from() const { return m_from; }
    void setFrom(const QString &value);
    QString FromDisplayName() const { return m_FromDisplayName; }
    void setFromDisplayName(const QString &value);
    QString Message() const { return m_Message; }
    void setMessage(const QString &value);
    int MessageTimeout() const { return m_MessageTimeout; }
    void setMessageTimeout(int value);
    QString Password() const { return m_Password; }
    void setPassword(const QString &value);
    bool PersistentSettings() const { return m_PersistentSettings; }
    void setPersistentSettings(bool value);
    int Priority() const { return m_Priority; }
    void setPriority(int value);
    bool Receipt() const { return m_Receipt; }
    void setReceipt(bool value) { m_Receipt = value; }
    QString Recipient() const { return m_Recipient.join(m_Delimiter); }
    void setRecipient(const QString &value);
    QString RecipientDisplayName() const { return m_RecipientDisplayName.join(m_Delimiter); }
    void setRecipientDisplayName(const QString &value);
    QString ReplyToAddress() const { return m_ReplyToAddress; }
    void setReplyToAddress(const QString &value);
    QString POP3Host() const { return m_POP3Host; }
    void setPOP3Host(const QString &value);
    QString SMTPHost() const { return m_SMTPHost; }
    void setSMTPHost(const QString &value);
    int SMTPHostValidation() const { return m_SMTPHostValidation; }
    void setSMTPHostValidation(int value);
    int SMTPPort() const { return m_SMTPPort; }
    void setSMTPPort(int value);
    QString subject() const { return m_subject; }
    void setSubject(const QString &value);
    bool UseAuthentication() const { return m_UseAuthentication; }
    void setUseAuthentication(bool value);
    bool UsePopAuthentication() const { return m_UsePopAuthentication; }
    void setUsePopAuthentication(bool value);
    QString Username() const { return m_Username; }
    void setUsername(const QString &value);
    // An HTML message goes out with a plain-text part made from it, as multipart/alternative.
    bool HtmlTextPart() const { return m_HtmlTextPart; }
    void setHtmlTextPart(bool value) { m_HtmlTextPart = value; }
    // Where recipients unsubscribe: a mail address, an https URL or both separated by a blank.
    // Every mail then carries List-Unsubscribe (and List-Unsubscribe-Post with a URL); empty
    // means no such header. Any other text leaves its message in the error list.
    QString ListUnsubscribe() const { return m_ListUnsubscribe; }
    void setListUnsubscribe(const QString &value);
    // The newsletter's name for List-Id, which goes with the unsubscribe lines; empty: the subject.
    QString ListId() const { return m_ListId; }
    void setListId(const QString &value) { m_ListId = value; }

    // With a source, the SMTP login (and the POP3 login where the server offers XOAUTH2) uses
    // OAuth2 access tokens from it instead of the password; nullptr: the password. The session
    // does not own the source.
    void setOAuthTokenSource(OAuthTokenSource *source) { m_tokenSource = source; }
    OAuthTokenSource *oauthTokenSource() const { return m_tokenSource; }

    enum class FailureKind {
        Other,
        // The provider no longer honours the OAuth2 login: the user must log in again; no
        // recipient refused the mail.
        AuthenticationExpired,
    };
    // What the failure last reported through SendFailed was.
    FailureKind LastFailureKind() const { return m_failureKind; }

    // Opens the connection for a series of Send calls; true when ready to send.
    bool Connect();
    // Sends QUIT and closes the connection.
    void Disconnect();
    // Checks the data, then sends one message to all recipients of the current lists.
    void Send();
    // The mail the properties describe, prepared for any number of recipients; like Send,
    // it links the files an HTML message refers to.
    PreparedMailing PrepareMailing();
    // Sends one mail of a prepared mailing, checked as Send checks its own: the recipient's
    // addresses at the address check level, then the data.
    void Send(const PreparedMailing &mailing, const MailRecipient &recipient);
    // Names the mail that the Send after the next one will carry, for that next Send only. On a
    // server that offers PIPELINING its envelope then goes out with the end of the next mail,
    // and its replies wait for it: a mail costs one round trip instead of two. A Send of any
    // other mail after it drops that envelope with the connection and starts afresh.
    void setFollowingMail(const PreparedMailing &mailing, const MailRecipient &recipient);
    // The server's last "250" reply as received: after SendSuccesful, its answer to the message.
    QString LastReply() const { return QString::fromLatin1(m_LastReply).trimmed(); }
    // The step whose reply the last failure of the current mail came at, or missed: Idle when
    // it failed before anything was sent.
    SmtpStep FailedStep() const { return m_failedStep; }
    // The host name of the domain's preferred mail exchanger, or empty.
    QString MXQuery(const QString &IPDomain);

    // The POP3 server's port: 110, or 995 for POP3 over TLS from the start. Kept in the store.
    int POP3Port() const { return m_POP3Port; }
    void setPOP3Port(int value);
    // Trusts these certificate authorities too, besides the system's, for this session only.
    void addCaCertificates(const QList<QSslCertificate> &certificates);

    // The content type of a file name by its extension, or strDefault.
    QString GetContentType(const QString &strFile, const QString &strDefault) const;
    QString GetIPAddress(QString &sHostName) const;
    QString GetIPHost() const;
    bool IsValidEmailAddress(const QString &AddressString) const;
    bool Ping(QString &Address, QString &RoundTripTime, QString &DataSize, bool &DataMatch) const;
    QString DecodeBase64String(const QString &str2Decode) const;

    // Writes the whole mail data (headers, text, attachments streamed in chunks, closing
    // boundary, final dot line) into the sink, raising Status before each attachment: the mail
    // being sent, or else the one the properties describe. False when the sink refused a piece
    // or an attachment could not be read; a failure of the composition itself has been
    // reported through SendFailed by then.
    bool WriteMessage(MessageSink &sink);

signals:
    void SendSuccesful();
    void SendFailed(QString Explanation);
    void Status(QString Status);
    void Progress(int PercentComplete);

private:
    // Error list
    void AddError(const QString &message);
    void RemoveError(const QString &message);
    void ReportFailure();
    QString FailureText(const QString &message) const;
    bool CheckBeforeSend(const PreparedMailing &mailing, const MailRecipient &recipient);
    // Sends one checked mail: the current mail while the conversation runs.
    void SendMail(const PreparedMailing &mailing, const MailRecipient &recipient);
    MailRecipient RecipientOfLists() const;
    bool WriteMail(const MailComposer &mail, MessageSink &sink);

    // Settings store
    void ReadStoredSettings();
    QString ReadSetting(const QString &key, const QString &defaultValue) const;
    int ReadNumberSetting(const QString &key, int defaultValue) const;
    bool ReadFlagSetting(const QString &key, bool defaultValue) const;
    void WriteSetting(const QString &key, const QString &value) const;
    void WriteNumberSetting(const QString &key, int value) const;
    void WriteFlagSetting(const QString &key, bool value) const;

    // Assignment checks
    QStringList AssignList(const QString &value) const;
    void CheckAddressList(const QString &value, const QString &message);
    void CheckAddresses(const QStringList &addresses, const QString &message);
    bool IsAcceptableHost(QString &host) const;
    void AssignHost(QString value, QString &property, const QString &key, const QString &message);

    // Message text and composition
    static QString ZoneOffsetText(int offsetFromUtcSeconds);
    // The From line's sender and the Message-ID's domain, made when the sender is assigned.
    void StoreFromPart();

    // The conversation with the servers: Transmit runs once the checks of Send have passed;
    // CloseConnection ends an open connection and does nothing when there is none.
    void Transmit();
    bool SendEnvelope(const QList<QByteArray> &commands, bool sentAhead);
    bool SendMessageText();
    // The envelope's command lines, cleaned and ended as they go out: MAIL FROM, RCPT TO for
    // every address and DATA.
    QList<QByteArray> EnvelopeCommands(const QByteArray &sender, const MailRecipient &recipient) const;
    // The following mail's envelope in one piece, noted as sent ahead; empty when it does not
    // go with this mail's end.
    QByteArray TakeFollowingEnvelope();
    void CloseConnection();
    MailSocket &socket();
    bool OpenConnection();
    bool ConnectionAttempts(const QString &host, int port, bool implicitTls, bool pop3);
    bool Pop3Login();
    bool SmtpHello();
    bool Ehlo(const QByteArray &domain);
    bool StartTls();
    bool SmtpLogin();
    bool OAuthLogin();
    // An access token from the source; false (reported) when there is none.
    bool TakeAccessToken(bool renew, QString &token);
    void SendPop3Login();
    bool Command(const QByteArray &line, SmtpStep step, int seconds, SmtpReply *reply = nullptr);
    bool AwaitReply(SmtpStep step, int seconds, SmtpReply *reply = nullptr);
    bool WaitUntil(const std::function<bool()> &done, int seconds, bool report);
    void Fail(const QString &description);
    void ReportTimeout();
    bool WriteToServer(const QByteArray &bytes);
    bool WaitForDrain(qint64 limit);
    qint64 EstimateMessageSize() const;

    // Socket events.
    void OnConnected() override;
    void OnEncrypted() override;
    void OnDisconnected() override;
    void OnFailed(const QString &description) override;
    void OnReply(const SmtpReply &reply) override;
    void OnPop3Reply(const SmtpReply &reply);
    void OnBytesWritten(qint64 sent) override;
    void CountSentBytes(qint64 bytes);
    void WakeWait();

    MailSocket *m_sckMail = nullptr; // made on first use, owned as a child
    QList<QSslCertificate> m_extraCaCertificates;
    int m_POP3Port = 110;
    ConversationState m_conv;
    // The innermost wait in progress: its event loop, and what it waits for.
    struct Wait {
        QEventLoop loop;
        const std::function<bool()> &done;
        bool woken = false; // its loop was told to end: once is enough
    };
    Wait *m_wait = nullptr;

    QStringList m_Errors;

    bool m_AsHTML = false;
    QStringList m_AttachmentPaths;
    // Looked at when assigned; a mailing made from them marks those the HTML text refers to.
    QList<MailAttachment> m_Attachments;
    QStringList m_BccRecipient;
    QStringList m_CcDisplayName;
    QStringList m_CcRecipient;
    int m_ConnectRetry = 4;
    int m_ConnectTimeout = 30;
    QString m_ContentBase;
    QString m_Delimiter = QStringLiteral(";");
    int m_EmailAddressValidation = 1;
    int m_EncodeType = 0;
    QString m_from;
    QString m_FromDisplayName;
    // The message as it goes on the wire: as text, and as the bytes of that text.
    QString m_Message;
    WireText::Bytes m_MessageWire;
    int m_MessageTimeout = 60;
    QString m_Password;
    bool m_PersistentSettings = false;
    int m_Priority = 3;
    QString m_PriorityWord;
    bool m_Receipt = false;
    QStringList m_Recipient;
    QStringList m_RecipientDisplayName;
    QString m_ReplyToAddress;
    QString m_POP3Host;
    QString m_SMTPHost;
    int m_SMTPHostValidation = 3;
    int m_SMTPPort = 25;
    QString m_subject;
    QString m_SubjectText; // as the header writes it
    bool m_UseAuthentication = false;
    bool m_UsePopAuthentication = false;
    QString m_Username;
    QString m_ZoneOffset;
    bool m_HtmlTextPart = true;
    QString m_ListUnsubscribe;
    QStringList m_ListUnsubscribeLines;
    QString m_ListId;
    // Made from the sender when it is assigned: every mail carries them.
    QString m_FromPart;
    QByteArray m_EnvelopeSender;
    QByteArray m_MessageIdDomain;
    QString m_ReplyToAscii;
    // The mail being sent, while Send runs.
    const MailComposer *m_mail = nullptr;
    // The mail after it, while Send runs, when the caller named one.
    struct FollowingMail {
        QByteArray sender;
        MailRecipient recipient;
    };
    std::optional<FollowingMail> m_following;

    bool m_Aborted = false;
    QByteArray m_LastReply;
    OAuthTokenSource *m_tokenSource = nullptr;
    FailureKind m_failureKind = FailureKind::Other;
    QString m_pop3AccessToken; // for the POP3 login in progress
    SmtpStep m_awaited = SmtpStep::Idle;
    SmtpStep m_failedStep = SmtpStep::Idle;
};
