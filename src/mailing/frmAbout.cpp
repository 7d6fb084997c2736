#include "mailing/frmAbout.h"

#include "Version.h"
#include "platform/MessageBox.h"
#include "ui/Module1.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

const QString frmAbout::kHomePage = QStringLiteral("https://brevanto.example.org/");

namespace {

QLabel *label(const QString &name, const QString &text, qreal points, bool bold, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    if (points > 0) {
        QFont font(QStringLiteral("Tahoma"));
        font.setPointSizeF(points);
        font.setBold(bold);
        label->setFont(font);
    }
    return label;
}

} // namespace

frmAbout::frmAbout(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("Info über ..."));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    auto *title = label(QStringLiteral("lblTitle"), QStringLiteral("Brevanto"), 20.25, true, this);
    auto *version = label(QStringLiteral("lblVersion"), QStringLiteral("Version ") + QStringLiteral(BREVANTO_VERSION),
                          14.25, false, this);
    auto *description = label(QStringLiteral("lblDescription"),
                              QStringLiteral("Weitere Informationen zum Programm unter:"), 0, false, this);
    m_lblHyperlink = label(QStringLiteral("lblHyperlink"), kHomePage, 0, false, this);
    QFont linkFont = m_lblHyperlink->font();
    linkFont.setUnderline(true);
    m_lblHyperlink->setFont(linkFont);
    m_lblHyperlink->setStyleSheet(QStringLiteral("color: blue;"));
    m_lblHyperlink->setCursor(Qt::PointingHandCursor);
    m_lblHyperlink->installEventFilter(this);

    // OK is both the default and the cancel button: Enter and Escape close the box.
    auto *cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    auto *cmdSysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::StartSysInfo);

    auto *text = new QVBoxLayout;
    for (QLabel *line : {title, version, description, m_lblHyperlink})
        text->addWidget(line);
    text->addStretch();
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdSysInfo);
    buttons->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(text, 1);
    layout->addLayout(buttons);
    setFixedSize(sizeHint().expandedTo(QSize(420, 180)));
}

void frmAbout::showEvent(QShowEvent *event)
{
    Module1::CenterForm(this, parentWidget());
    QDialog::showEvent(event);
}

bool frmAbout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_lblHyperlink && event->type() == QEvent::MouseButtonRelease) {
        openHomePage();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmAbout::openHomePage()
{
    if (!QDesktopServices::openUrl(QUrl(kHomePage)))
        platform::showMessageBox(QStringLiteral("Ihr Standard-Internetbrowser\r\nkonnte nicht geöffnet werden!"),
                                 QStringLiteral("Keinen Standard-Browser gefunden"), platform::BoxIcon::Error);
}

void frmAbout::StartSysInfo()
{
    // The system-information programs of the common Linux desktops, in order of preference.
    for (const char *program : {"hardinfo", "kinfocenter", "gnome-system-monitor", "xfce4-taskmanager"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program));
        if (!path.isEmpty() && QProcess::startDetached(path, {}))
            return;
    }
    platform::showMessageBox(QStringLiteral("System Information Is Unavailable At This Time"), platform::kAppTitle);
}
