/*
 * Checks the self-test as the user reaches it and as the check runs. The tests cover the preview
 * window's button and address field, the full path from the main window to a message box carrying
 * the verdict, and SelfTestCheck on its own with steps built here. SelfTestCheck takes a mailbox
 * opener and a send step, and reports through its finished signal a list of lines and a success
 * flag. The receiving host's state is read in initTestCase.
 */
#include "AuthHost.h"
#include "GuiTestMain.h"
#include "MessageBoxRecorder.h"
#include "mailing/SelfTestCheck.h"
#include "mailing/frmMain.h"
#include "mailing/frmVorschau.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// "Testmail an mich und prüfen" in the preview window, and the check behind it: the mailbox
// read in worker threads while the window's thread goes on.
class tst_SelfTestWindow : public QObject {
    Q_OBJECT

    AuthHost m_host;

    // Builds the send step: it submits one mail through the named service, reports it sent exactly
    // when a Message-ID came back, and passes on the SMTP failure text.
    SelfTestCheck::SendStep sendTo(const QString &service, const QString &address)
    {
        // This lambda captures this for m_host, so the step must not outlive the test object.
        return [this, service, address] {
            QString failure;
            const QByteArray id = AuthHost::send(m_host.port(service), address, failure);
            return SelfTestCheck::Sent{!id.isEmpty(), failure, id};
        };
    }
    SelfTestReadBack::MailboxOpener mailboxOf(const QString &address)
    {
        // The settings are computed once and copied into the lambda; each call opens a new IMAP
        // mailbox with them.
        return [settings = m_host.mailbox(address)] { return std::make_unique<ImapMailbox>(settings); };
    }

private slots:
    void initTestCase() { QVERIFY2(m_host.read(), "the receiving test host (fixture server_authhost) is not running"); }

    void previewOffersTheCheck()
    {
        RunEngine::MailPreview mail;
        mail.from = QStringLiteral("Vorstand <vorstand@absender.example.org>");
        mail.subject = QStringLiteral("Rundbrief");
        frmVorschau preview(mail, nullptr);
        QSignalSpy asked(&preview, &frmVorschau::testMailCheckRequested);
        QPushButton *button = preview.findChild<QPushButton *>(QStringLiteral("cmdTestmailPruefen"));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Testmail an mich und prüfen"));
        QVERIFY(preview.findChild<QPushButton *>(QStringLiteral("cmdTestmail")));
        auto *address = preview.findChild<QLineEdit *>(QStringLiteral("txtPruefAdresse"));
        QVERIFY(address);
        // The padded input checks that the signal carries the address trimmed.
        address->setText(QStringLiteral("  vorstand@absender.example.org "));
        button->click();
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked.first().first().toString(), QStringLiteral("vorstand@absender.example.org"));
    }

    // From the main window: the preview names the sender's own address, the mail goes out
    // through the signing server, arrives in the mailbox of the server page and is judged.
    void fromThePreviewOfTheMainWindow()
    {
        MessageBoxRecorder boxes;
        frmMain window;
        const QString address = QStringLiteral("vorstand@absender.example.org");
        window.findChild<QLineEdit *>("txtSubject")->setText("Rundbrief");
        window.findChild<QPlainTextEdit *>("txtMsg")->setPlainText("Hallo,\nein Rundbrief.\n");
        window.findChild<QLineEdit *>("txtFrom")->setText(address);
        // The server fields take host:port, pointing the main window at the fixture's submission
        // and IMAP ports.
        window.findChild<QLineEdit *>("txtServer")->setText(QStringLiteral("127.0.0.1:%1").arg(m_host.port("submit")));
        window.findChild<QLineEdit *>("txtIMAPServer")
            ->setText(QStringLiteral("127.0.0.1:%1").arg(m_host.port("imap")));
        window.findChild<QLineEdit *>("txtUserName")->setText(address);
        // The mailbox login uses the same address as user, with the fixture's password.
        window.findChild<QLineEdit *>("txtPassword")->setText(m_host.mailbox(address).password);
        auto *list = window.findChild<QListWidget *>("lstEmpfaenger");
        list->addItem(QStringLiteral("mitglied@absender.example.org"));
        list->setCurrentRow(0);
        window.findChild<QPushButton *>("cmdVorschau")->click();
        // QPointer becomes null if the preview window is deleted.
        QPointer<frmVorschau> preview = window.findChild<frmVorschau *>();
        QVERIFY(preview);
        // The check address is filled in from the From field.
        QCOMPARE(preview->txtPruefAdresse()->text(), address);

        preview->cmdTestmailPruefen()->click();
        // Waits up to 60 seconds for exactly one recorded message box.
        QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 1, 60000);
        QCOMPARE(boxes.last().title, QStringLiteral("Testmail an mich und prüfen"));
        QCOMPARE(boxes.last().icon, platform::BoxIcon::Information);
        // What the receiving side saw, read back from the mailbox of the server page.
        QVERIFY2(boxes.last().text.contains(QStringLiteral("DKIM: bestanden (dkim=pass")),
                 qPrintable(boxes.last().text));
        QVERIFY2(boxes.last().text.contains(QStringLiteral("SPF: bestanden")), qPrintable(boxes.last().text));
        preview->close();
    }

    void verdictArrivesWhileTheWindowGoesOn()
    {
        const QString address = QStringLiteral("vorstand@absender.example.org");
        SelfTestCheck check(mailboxOf(address), sendTo(QStringLiteral("submit"), address), 60);
        QSignalSpy finished(&check, &SelfTestCheck::finished);
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        // A 10 ms timer counts ticks on this thread while the check runs.
        ticker.start(10);
        check.start();
        QVERIFY(finished.wait(60000));
        // The finished signal carries the verdict lines first and a success flag second.
        const QStringList lines = finished.first().at(0).toStringList();
        QVERIFY2(finished.first().at(1).toBool(), qPrintable(lines.join('\n')));
        QVERIFY2(lines.join('\n').contains(QStringLiteral("DKIM: bestanden (dkim=pass")), qPrintable(lines.join('\n')));
        // The mailbox was read in workers: the window's thread kept handling its events.
        QVERIFY(ticks > 5);
    }

    void failuresEndTheCheck_data()
    {
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QByteArray>("messageId");
        QTest::addColumn<QString>("line");
        // When the mail is not sent, the single line joins a fixed sentence and the failure text
        // with a blank line.
        QTest::addRow("not sent") << false << QByteArray()
                                  << "Die Testmail konnte nicht gesendet werden.\n\n550 Absender abgelehnt";
        // With sent set to true but no ID, the one line says the mail cannot be found reliably,
        // and the failure text is left out.
        QTest::addRow("no Message-ID") << true << QByteArray()
                                       << "Die Testmail wurde gesendet, aber ihre Message-ID ist nicht bekannt: sie "
                                          "lässt sich im Postfach nicht sicher wiederfinden.";
    }
    void failuresEndTheCheck()
    {
        QFETCH(bool, sent);
        QFETCH(QByteArray, messageId);
        QFETCH(QString, line);
        SelfTestCheck check(
            mailboxOf(QStringLiteral("info@fremd.example.net")),
            [&] {
                return SelfTestCheck::Sent{sent, QStringLiteral("550 Absender abgelehnt"), messageId};
            },
            5);
        QSignalSpy finished(&check, &SelfTestCheck::finished);
        check.start();
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.first().at(0).toStringList(), QStringList{line});
        QVERIFY(!finished.first().at(1).toBool());
    }

    void unreadableMailboxStopsBeforeSending()
    {
        MailboxSettings settings = m_host.mailbox(QStringLiteral("info@fremd.example.net"));
        settings.password = QStringLiteral("falsch");
        bool sent = false;
        SelfTestCheck check([settings] { return std::make_unique<ImapMailbox>(settings); },
                            [&sent] {
                                sent = true;
                                return SelfTestCheck::Sent{};
                            },
                            5);
        QSignalSpy finished(&check, &SelfTestCheck::finished);
        check.start();
        QVERIFY(finished.wait(20000));
        // The first line reports the unreadable mailbox, and the flag below shows that the send
        // step never ran.
        QVERIFY(finished.first().at(0).toStringList().first().startsWith(
            QStringLiteral("Das Postfach ist nicht lesbar: ")));
        QVERIFY(!sent);
    }
};

BREVANTO_GUI_TEST_MAIN(tst_SelfTestWindow)
#include "tst_selftest_window.moc"
