#include "GuiTestMain.h"
#include "MessageBoxRecorder.h"
#include "ServerState.h"
#include "WindowTestTools.h"
#include "mailing/MailingRun.h"
#include "mailing/PictureBox.h"
#include "mailing/frmMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUuid>

using namespace windowtest;

namespace {

QString newToken()
{
    return QStringLiteral("mw") + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

QString senderOf(const QString &token)
{
    return QStringLiteral("sender@%1.de").arg(token);
}

// The mails the SMTP test server stored from this test's sender, in the order received,
// waiting up to five seconds for `expected` of them. Each carries its envelope and raw bytes.
QList<QJsonObject> receivedMails(const QJsonObject &smtp, const QString &token, int expected)
{
    const QDir spool(smtp["spool"].toString() + "/plain");
    QList<QJsonObject> mails;
    for (int round = 0; round < 50; ++round) {
        QMap<int, QJsonObject> byNumber;
        for (const QString &name : spool.entryList({"*.json"}, QDir::Files)) {
            QFile file(spool.filePath(name));
            const QJsonObject mail =
                file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
            QFile raw(spool.filePath(name.chopped(5) + ".eml"));
            if (mail["mail_from"].toString() == senderOf(token) && raw.open(QIODevice::ReadOnly)) {
                QJsonObject withRaw = mail;
                withRaw["raw"] = QString::fromLatin1(raw.readAll());
                byNumber.insert(name.chopped(5).toInt(), withRaw);
            }
        }
        mails = byNumber.values();
        if (mails.size() >= expected)
            break;
        QTest::qWait(100);
    }
    return mails;
}

// The headers and attachments of a received mail, read with Python's email package.
QJsonObject readMail(const QByteArray &raw)
{
    const QString script =
        QStringLiteral("import json, sys\n"
                       "from email import message_from_bytes, policy\n"
                       "m = message_from_bytes(sys.stdin.buffer.read(), policy=policy.default)\n"
                       "to = m['To']\n"
                       "json.dump({'to': [[a.display_name, a.addr_spec] for a in to.addresses] if to else [],\n"
                       "           'to_raw': str(to) if to is not None else None, 'bcc': m['Bcc'] is not None,\n"
                       "           'subject': m['Subject'], 'reply_to': str(m['Reply-To']),\n"
                       "           'attachments': [p.get_filename() for p in m.iter_attachments()]}, sys.stdout)\n");
    QByteArray output;
    if (testing::runPython({"-c", script}, &output, raw) != 0)
        return {};
    return QJsonDocument::fromJson(output).object();
}

} // namespace

// A mailing run driven through the window against the real SMTP test server.
class tst_mailing_run : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        clearStore();
        // The question before a run has its own test.
        store("VersandRueckfrage", "0");
    }

    void recipientsAndBatches_data()
    {
        QTest::addColumn<int>("recipients");
        QTest::addColumn<int>("batch");
        QTest::addColumn<QList<int>>("perMail");
        QTest::addColumn<QList<int>>("bar");
        QTest::addColumn<bool>("attachment");
        QTest::addRow("three, one mail each") << 3 << 0 << QList<int>{1, 1, 1} << QList<int>{0, 50, 100} << true;
        QTest::addRow("one, no bar") << 1 << 0 << QList<int>{1} << QList<int>{} << false;
        QTest::addRow("twelve in batches of five") << 12 << 5 << QList<int>{5, 5, 2} << QList<int>{0, 45, 91} << false;
        QTest::addRow("exactly one batch") << 5 << 5 << QList<int>{5} << QList<int>{0} << false;
    }
    void recipientsAndBatches()
    {
        QFETCH(int, recipients);
        QFETCH(int, batch);
        QFETCH(QList<int>, perMail);
        QFETCH(QList<int>, bar);
        QFETCH(bool, attachment);
        REQUIRE_SERVER(smtp, "smtp");
        const QString token = newToken();
        MessageBoxRecorder boxes;
        frmMain window;
        window.show();
        prepare(window, smtp, token, recipients);
        QTemporaryDir files;
        if (attachment) {
            QFile file(files.filePath("anlage.txt"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("Anlage\r\n");
            file.close();
            window.findChild<QListWidget *>("lstAnlagen")->addItem(file.fileName());
        }
        if (batch) {
            window.findChild<QCheckBox *>("chkBCC")->setChecked(true);
            window.findChild<QComboBox *>("cboBCC")->setCurrentText(QString::number(batch));
        }
        QList<int> shown;
        connect(window.picProgress(), &PictureBox::drawn, this, [&] { shown << barPercent(window.picProgress()); });

        clickSend(window);
        QVERIFY2(boxes.count() == 0, qPrintable(boxes.count() ? boxes.last().text : QString()));
        const QList<QJsonObject> mails = receivedMails(smtp, token, int(perMail.size()));
        QCOMPARE(mails.size(), perMail.size());
        QStringList everyone;
        for (int i = 0; i < mails.size(); ++i) {
            const QJsonArray rcpt = mails[i]["rcpt_tos"].toArray();
            QCOMPARE(rcpt.size(), perMail[i]);
            const QJsonObject mail = readMail(mails[i]["raw"].toString().toLatin1());
            QVERIFY2(!mail.isEmpty(), "the received mail could not be read");
            QCOMPARE(mail["subject"].toString(), QStringLiteral("Rundbrief ") + token);
            QCOMPARE(mail["reply_to"].toString(), senderOf(token));
            QCOMPARE(mail["attachments"].toArray().size(), attachment ? 1 : 0);
            QVERIFY(!mail["bcc"].toBool());
            if (batch) {
                QVERIFY2(mail["to"].toArray().isEmpty(), qPrintable(mail["to_raw"].toString()));
            } else {
                const QString address = rcpt[0].toString();
                QCOMPARE(mail["to"].toArray(), (QJsonArray{QJsonArray{address, address}}));
                QVERIFY(mail["to_raw"].toString().contains(QStringLiteral("\"%1\" <%1>").arg(address)));
            }
            for (const QJsonValue &address : rcpt)
                everyone << address.toString();
        }
        QCOMPARE(everyone, addresses(token, recipients));

        // The bar after each mail, then cleared once the loop is over.
        QCOMPARE(shown.mid(0, shown.size() - 1), bar);
        QCOMPARE(shown.last(), -1);
        checkIdle(window);
    }

    void failureAtTheSecondOfThree()
    {
        REQUIRE_SERVER(smtp, "smtp");
        const QString token = newToken();
        frmMain window;
        window.show();
        prepare(window, smtp, token, 3);
        window.findChild<QListWidget *>("lstEmpfaenger")->item(1)->setText("reject550@" + token + ".de");
        QList<platform::BoxRequest> boxes;
        QList<bool> sendEnabled;
        const platform::BoxHandler previous = platform::setMessageBoxHandler([&](const platform::BoxRequest &box) {
            boxes << box;
            sendEnabled << window.findChild<QPushButton *>("cmdSend")->isEnabled();
            return platform::BoxAnswer::Ok;
        });
        clickSend(window);
        platform::setMessageBoxHandler(previous);

        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Fehler"));
        QCOMPARE(boxes[0].icon, platform::BoxIcon::Error);
        QVERIFY(boxes[0].text.startsWith("Der Versand der Mail wurde auf folgenden Gründen abgebrochen: \r\n\r\n"));
        QVERIFY2(boxes[0].text.contains("550"), qPrintable(boxes[0].text));
        // A second run cannot start while the box of this one is open.
        QCOMPARE(sendEnabled, QList<bool>{false});
        const QList<QJsonObject> mails = receivedMails(smtp, token, 2);
        QCOMPARE(mails.size(), 2);
        QCOMPARE(mails[1]["rcpt_tos"].toArray().at(0).toString(), QStringLiteral("r3@%1.de").arg(token));
        checkIdle(window);
    }

    void incompleteMailingSendsNothing()
    {
        REQUIRE_SERVER(smtp, "smtp");
        const QString token = newToken();
        frmMain window;
        window.show();
        prepare(window, smtp, token, 2);
        window.findChild<QLineEdit *>("txtSubject")->clear();
        window.findChild<QListWidget *>("lstStatus")->addItem("vom letzten Mal");
        whenModalShows([](QWidget *report) { QVERIFY(report && report->objectName() == "frmFehler"); });
        QTest::mouseClick(window.findChild<QPushButton *>("cmdSend"), Qt::LeftButton);
        QCOMPARE(window.findChild<QListWidget *>("lstStatus")->count(), 1);
        QVERIFY(receivedMails(smtp, token, 0).isEmpty());
        QCOMPARE(stored("RemoteHost"), QStringLiteral("<missing>"));
    }

    void runKeepsServerAndSender()
    {
        REQUIRE_SERVER(smtp, "smtp");
        const QString token = newToken();
        {
            MessageBoxRecorder boxes;
            frmMain window;
            prepare(window, smtp, token, 1);
            clickSend(window);
            QVERIFY2(boxes.count() == 0, qPrintable(boxes.count() ? boxes.last().text : QString()));
            window.close();
        }
        QCOMPARE(stored("RemoteHost"), QStringLiteral("127.0.0.1"));
        frmMain window;
        QCOMPARE(window.findChild<QLineEdit *>("txtServer")->text(),
                 QStringLiteral("127.0.0.1:%1").arg(smtp["plain"].toInt()));
        QCOMPARE(window.findChild<QLineEdit *>("txtFrom")->text(), senderOf(token));
        QCOMPARE(window.findChild<QLineEdit *>("txtFromName")->text(), QStringLiteral("Versand"));
    }

    // The first run with a sender names its list by the subject; a later run keeps that name.
    void firstRunNamesTheListBySubject()
    {
        REQUIRE_SERVER(smtp, "smtp");
        const QString token = newToken();
        const QString firstId =
            QStringLiteral("\r\nList-Id: \"Rundbrief %1\" <rundbrief-%2.%1.de>\r\n").arg(token, token.toLower());
        {
            MessageBoxRecorder boxes;
            frmMain window;
            prepare(window, smtp, token, 1);
            window.findChild<QLineEdit *>("txtAbmeldung")->setText("abmelden@example.org");
            clickSend(window);
            QVERIFY2(boxes.count() == 0, qPrintable(boxes.count() ? boxes.last().text : QString()));
            const QList<QJsonObject> mails = receivedMails(smtp, token, 1);
            QCOMPARE(mails.size(), 1);
            QVERIFY2(mails[0]["raw"].toString().contains(firstId), qPrintable(mails[0]["raw"].toString()));
            QCOMPARE(window.findChild<QLineEdit *>("txtListenname")->text(), QStringLiteral("Rundbrief ") + token);
            window.close();
        }
        QCOMPARE(stored("ListId_" + senderOf(token).toLower()), QStringLiteral("Rundbrief ") + token);
        MessageBoxRecorder boxes;
        frmMain window;
        QCOMPARE(window.findChild<QLineEdit *>("txtListenname")->text(), QStringLiteral("Rundbrief ") + token);
        window.findChild<QLineEdit *>("txtSubject")->setText("Nachtrag");
        window.findChild<QPlainTextEdit *>("txtMsg")->setPlainText("Hallo,\nein Nachtrag.\n");
        window.findChild<QListWidget *>("lstEmpfaenger")->addItems(addresses(token, 1));
        clickSend(window);
        QVERIFY2(boxes.count() == 0, qPrintable(boxes.count() ? boxes.last().text : QString()));
        const QList<QJsonObject> mails = receivedMails(smtp, token, 2);
        QCOMPARE(mails.size(), 2);
        QVERIFY2(mails[1]["raw"].toString().contains(firstId), qPrintable(mails[1]["raw"].toString()));
    }

private:
    static QStringList addresses(const QString &token, int count)
    {
        QStringList list;
        for (int i = 1; i <= count; ++i)
            list << QStringLiteral("r%1@%2.de").arg(i).arg(token);
        return list;
    }

    static void prepare(frmMain &window, const QJsonObject &smtp, const QString &token, int recipients)
    {
        window.findChild<QLineEdit *>("txtSubject")->setText("Rundbrief " + token);
        window.findChild<QPlainTextEdit *>("txtMsg")->setPlainText("Hallo,\nein Rundbrief.\n");
        window.findChild<QLineEdit *>("txtFromName")->setText("Versand");
        window.findChild<QLineEdit *>("txtFrom")->setText(senderOf(token));
        window.findChild<QLineEdit *>("txtServer")->setText(QStringLiteral("127.0.0.1:%1").arg(smtp["plain"].toInt()));
        window.findChild<QListWidget *>("lstEmpfaenger")->addItems(addresses(token, recipients));
    }

    // Starts the run as the user does; a report window instead of a run fails the test.
    static void clickSend(frmMain &window)
    {
        QString report;
        whenModalShows([&](QWidget *modal) {
            if (auto *text = modal ? modal->findChild<QPlainTextEdit *>("txtFehler") : nullptr)
                report = text->toPlainText();
        });
        QTest::mouseClick(window.findChild<QPushButton *>("cmdSend"), Qt::LeftButton);
        QVERIFY2(report.isEmpty(), qPrintable(report));
    }

    // The percentage the bar covers, or -1 for a box that was only cleared (no text on it).
    static int barPercent(PictureBox *bar)
    {
        const QImage &image = bar->image();
        int covered = 0;
        bool text = false;
        for (int x = 0; x < image.width(); ++x) {
            covered += image.pixel(x, 1) == qRgb(128, 128, 128);
            for (int y = 0; y < image.height(); ++y)
                text = text || qGray(image.pixel(x, y)) < 64;
        }
        return text ? qRound(100.0 * covered / image.width()) : -1;
    }

    static void checkIdle(frmMain &window)
    {
        QVERIFY(window.findChild<QPushButton *>("cmdSend")->isEnabled());
        QVERIFY(window.findChild<QLabel *>("lblProgress")->text().isEmpty());
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(window.findChild<QListWidget *>("lstStatus")->count() > 0);
        QVERIFY(!window.findChild<QListWidget *>("lstStatus")->currentItem());
    }
};

BREVANTO_GUI_TEST_MAIN(tst_mailing_run)
#include "tst_mailing_run.moc"
