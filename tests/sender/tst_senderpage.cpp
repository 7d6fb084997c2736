/*
 * GUI tests of the sender check in frmMain: the "Absender prüfen" button,
 * PreSendCheck::OfferSenderCheck before a first run, and the send command stopping after a
 * rejection. Each slot points the resolver at dnsmasq, fills the form by object name and uses
 * MessageBoxRecorder to capture each box shown and to hand out queued answers in order. A check
 * once done is remembered per sender and server, so later offers for the same pair show nothing.
 */
#include "GuiTestMain.h"
#include "MessageBoxRecorder.h"
#include "ServerState.h"
#include "mail/modMXQuery.h"
#include "mailing/MainSettings.h"
#include "mailing/PreSendCheck.h"
#include "mailing/frmMain.h"
#include "platform/NetworkParameters.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryFile>

using platform::BoxAnswer;

// "Absender prüfen" on the sender page, and its offer before the first run with a new
// sender or server; the DNS answers come from the suite's dnsmasq.
class TestSenderPage : public QObject {
    Q_OBJECT

    QTemporaryFile m_resolvConf;

    // Rewrites the one temporary resolver file so it holds only the dnsmasq address, then resets
    // the MX query state.
    void useDnsmasq()
    {
        REQUIRE_SERVER(dns, "dnsmasq");
        QVERIFY(m_resolvConf.open());
        m_resolvConf.resize(0);
        m_resolvConf.write("nameserver " + dns[QStringLiteral("address")].toString().toLatin1() + "\n");
        m_resolvConf.flush();
        platform::setResolverConfigurationForTesting(m_resolvConf.fileName());
        modMXQuery::resetForTesting();
    }

    // Fills every field a send needs, including two recipients and chkRueckfrage checked; the
    // offer test overrides the check box per row.
    static void fill(frmMain &window, const QString &from, const QString &server)
    {
        window.findChild<QLineEdit *>("txtSubject")->setText("Rundbrief");
        window.findChild<QPlainTextEdit *>("txtMsg")->setPlainText("Hallo,\nein Rundbrief.\n");
        window.findChild<QLineEdit *>("txtFromName")->setText("Vorstand");
        window.findChild<QLineEdit *>("txtFrom")->setText(from);
        window.findChild<QLineEdit *>("txtServer")->setText(server);
        window.findChild<QListWidget *>("lstEmpfaenger")->addItems({"a@example.org", "b@example.org"});
        window.findChild<QCheckBox *>("chkRueckfrage")->setChecked(true);
    }

private slots:
    void buttonShowsTheVerdict()
    {
        useDnsmasq();
        MessageBoxRecorder boxes;
        frmMain window;
        fill(window, "vorstand@bad.verein.test", "smtp.provider.test:587");
        auto *button = window.findChild<QPushButton *>("cmdAbsenderPruefen");
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Absender prüfen"));
        button->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("Absender prüfen"));
        QCOMPARE(boxes.last().icon, platform::BoxIcon::Error);
        QVERIFY2(boxes.last().text.startsWith(QStringLiteral("Ergebnis: wird abgewiesen")),
                 qPrintable(boxes.last().text));
        QVERIFY(boxes.last().text.contains(QStringLiteral("verlangt p=reject")));
        // The check is stored per sender and server: case and a trailing space in the address do
        // not matter, but the server without its port counts as a different pair.
        QVERIFY(MainSettings::SenderChecked("Vorstand@bad.verein.test ", "smtp.provider.test:587"));
        QVERIFY(!MainSettings::SenderChecked("vorstand@bad.verein.test", "smtp.provider.test"));
    }

    // answers are queued in order, first for the offer and then for the question after a
    // rejection; send is OfferSenderCheck's return. With ask false no box appears and sending goes
    // ahead.
    void offerBeforeTheFirstRun_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("ask");
        QTest::addColumn<QList<BoxAnswer>>("answers");
        QTest::addColumn<QStringList>("boxes"); // the first words of each box shown
        QTest::addColumn<bool>("send");
        QTest::addRow("declined") << "a@ok.verein.test" << true << QList<BoxAnswer>{BoxAnswer::No}
                                  << QStringList{"Von a@ok.verein.test über den Server smtp.provider.test wurde noch "
                                                 "nicht gesendet."}
                                  << true;
        QTest::addRow("checked, fine") << "b@ok.verein.test" << true << QList<BoxAnswer>{BoxAnswer::Yes}
                                       << QStringList{"Von b@ok.verein.test", "Ergebnis: in Ordnung"} << true;
        QTest::addRow("rejected, not sent")
            << "c@bad.verein.test" << true << QList<BoxAnswer>{BoxAnswer::Yes, BoxAnswer::No}
            << QStringList{"Von c@bad.verein.test", "Ergebnis: wird abgewiesen"} << false;
        QTest::addRow("rejected, sent anyway")
            << "d@bad.verein.test" << true << QList<BoxAnswer>{BoxAnswer::Yes, BoxAnswer::Yes}
            << QStringList{"Von d@bad.verein.test", "Ergebnis: wird abgewiesen"} << true;
        QTest::addRow("no questions before sending")
            << "e@bad.verein.test" << false << QList<BoxAnswer>{} << QStringList{} << true;
    }

    void offerBeforeTheFirstRun()
    {
        QFETCH(QString, from);
        QFETCH(bool, ask);
        QFETCH(QList<BoxAnswer>, answers);
        QFETCH(QStringList, boxes);
        QFETCH(bool, send);
        useDnsmasq();
        MessageBoxRecorder recorder(BoxAnswer::No);
        for (const BoxAnswer answer : answers)
            recorder.queueAnswer(answer);
        frmMain window;
        fill(window, from, "smtp.provider.test");
        window.findChild<QCheckBox *>("chkRueckfrage")->setChecked(ask);
        QCOMPARE(PreSendCheck::OfferSenderCheck(window), send);
        QCOMPARE(recorder.count(), boxes.size());
        for (int i = 0; i < boxes.size(); ++i)
            QVERIFY2(recorder.boxes()[i].text.startsWith(boxes[i]), qPrintable(recorder.boxes()[i].text));
        // Offered once for each sender and server.
        recorder.clear();
        // The second call for the same sender and server asks nothing and allows sending, even in
        // the rows where the first call stopped.
        QVERIFY(PreSendCheck::OfferSenderCheck(window));
        QCOMPARE(recorder.count(), 0);
    }

    // The send command offers the check; stopping after a verdict "wird abgewiesen" starts no run.
    void sendStopsAfterARejection()
    {
        useDnsmasq();
        MessageBoxRecorder recorder(BoxAnswer::No);
        recorder.queueAnswer(BoxAnswer::Yes); // send to 2 recipients
        recorder.queueAnswer(BoxAnswer::Yes); // check the sender first
        frmMain window;
        window.show();
        fill(window, "f@bad.verein.test", "127.0.0.1:1");
        window.findChild<QPushButton *>("cmdSend")->click();
        // Three boxes: the send confirmation, the verdict titled "Absender prüfen", and the last
        // question, which finds the queue empty and gets the recorder's No.
        QCOMPARE(recorder.count(), 3);
        QCOMPARE(recorder.boxes()[1].title, QStringLiteral("Absender prüfen"));
        QVERIFY2(recorder.last().text.endsWith(QStringLiteral("Trotzdem senden?")), qPrintable(recorder.last().text));
        // An empty status list and an enabled send button show that no run started.
        QCOMPARE(window.findChild<QListWidget *>("lstStatus")->count(), 0);
        QVERIFY(window.findChild<QPushButton *>("cmdSend")->isEnabled());
    }
};

BREVANTO_GUI_TEST_MAIN(TestSenderPage)
#include "tst_senderpage.moc"
