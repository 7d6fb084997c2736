#include "spelling/frmCheck.h"

#include "spelling/SpellCheckRun.h"
#include "ui/Module1.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton *button(const QString &name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

QLabel *label(const QString &name, const QString &caption, QWidget *buddy, QWidget *parent)
{
    auto *l = new QLabel(caption, parent);
    l->setObjectName(name);
    l->setBuddy(buddy);
    return l;
}

} // namespace

frmCheck::frmCheck(QWidget *owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmCheck"));
    setWindowTitle(QStringLiteral("Rechtschreibung"));
    setModal(false);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    setFont(font);

    m_txtWord = new QLineEdit(this);
    m_txtWord->setObjectName(QStringLiteral("txtWord"));
    m_txtWord->setReadOnly(true);
    m_txtWord->installEventFilter(this);
    m_txtChangeTo = new QLineEdit(this);
    m_txtChangeTo->setObjectName(QStringLiteral("txtChangeTo"));
    m_lstSuggestions = new QListWidget(this);
    m_lstSuggestions->setObjectName(QStringLiteral("lstSuggestions"));
    for (QWidget *field : {static_cast<QWidget *>(m_txtWord), static_cast<QWidget *>(m_txtChangeTo),
                           static_cast<QWidget *>(m_lstSuggestions)})
        Module1::MakeFlatBorder(field);

    auto *cmdChange = button(QStringLiteral("cmdChange"), QStringLiteral("Än&dern"), this);
    cmdChange->setDefault(true);
    auto *cmdIgnore = button(QStringLiteral("cmdIgnore"), QStringLiteral("Ig&norieren"), this);
    m_cmdIgnoreAll = button(QStringLiteral("cmdIgnoreAll"), QStringLiteral("Ni&e ändern"), this);
    m_cmdAdd = button(QStringLiteral("cmdAdd"), QStringLiteral("&Hinzufügen"), this);
    auto *cmdClose = button(QStringLiteral("cmdClose"), QStringLiteral("&Beenden"), this);
    connect(cmdChange, &QPushButton::clicked, this, [this] { m_run->Change(); });
    connect(cmdIgnore, &QPushButton::clicked, this, [this] { m_run->Ignore(); });
    connect(m_cmdIgnoreAll, &QPushButton::clicked, this, [this] { m_run->IgnoreAll(); });
    connect(m_cmdAdd, &QPushButton::clicked, this, [this] { m_run->Add(); });
    connect(cmdClose, &QPushButton::clicked, this, &frmCheck::unload);
    connect(m_txtChangeTo, &QLineEdit::textEdited, this, &frmCheck::typedChangeTo);
    connect(m_lstSuggestions, &QListWidget::currentTextChanged, this, &frmCheck::suggestionChosen);
    connect(m_lstSuggestions, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { suggestionChosen(item->text()); });

    m_buttons = new QWidget(this);
    auto *buttonColumn = new QVBoxLayout(m_buttons);
    buttonColumn->setContentsMargins(0, 0, 0, 0);
    for (QPushButton *b : {cmdChange, cmdIgnore, m_cmdIgnoreAll, m_cmdAdd, cmdClose})
        buttonColumn->addWidget(b);
    buttonColumn->addStretch();

    auto *layout = new QGridLayout(this);
    layout->addWidget(label(QStringLiteral("Label2"), QStringLiteral("nicht i&m Wörterbuch:"), m_txtWord, this), 0, 0);
    layout->addWidget(m_txtWord, 0, 1);
    layout->addWidget(label(QStringLiteral("Label3"), QStringLiteral("Ändern &in:"), m_txtChangeTo, this), 1, 0);
    layout->addWidget(m_txtChangeTo, 1, 1);
    layout->addWidget(label(QStringLiteral("Label1"), QStringLiteral("Vor&schläge"), m_lstSuggestions, this), 2, 0,
                      Qt::AlignTop);
    layout->addWidget(m_lstSuggestions, 2, 1);
    layout->addWidget(m_buttons, 0, 2, 3, 1);
    setFixedSize(380, 200);
}

void frmCheck::attachRun(SpellCheckRun *run)
{
    m_run = run;
}

void frmCheck::setFlaggedWord(const QString &word)
{
    m_txtWord->setText(word);
}

QString frmCheck::changeTo() const
{
    return m_txtChangeTo->text();
}

void frmCheck::setChangeTo(const QString &text)
{
    m_txtChangeTo->setText(text);
}

void frmCheck::setSuggestions(const QStringList &items, int selected, bool enabled)
{
    const QSignalBlocker quiet(m_lstSuggestions);
    m_lstSuggestions->clear();
    m_lstSuggestions->addItems(items);
    m_lstSuggestions->setEnabled(enabled);
    m_lstSuggestions->setCurrentRow(selected);
    if (selected >= 0)
        m_txtChangeTo->setText(items.at(selected));
}

void frmCheck::setAddButtonsVisible(bool visible)
{
    m_cmdAdd->setVisible(visible);
    m_cmdIgnoreAll->setVisible(visible);
}

void frmCheck::setBusy(bool busy)
{
    m_buttons->setEnabled(!busy);
}

void frmCheck::showDialog()
{
    show();
    raise();
}

void frmCheck::hideDialog()
{
    hide();
}

QString frmCheck::caption() const
{
    return windowTitle();
}

void frmCheck::setCaption(const QString &caption)
{
    setWindowTitle(caption);
}

void frmCheck::setOnTop(bool onTop)
{
    if (onTop == bool(windowFlags() & Qt::WindowStaysOnTopHint))
        return;
    // Changing the flag hides the window; it comes back where it was.
    const bool wasVisible = isVisible();
    const QRect where = geometry();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    setGeometry(where);
    if (wasVisible)
        show();
}

bool frmCheck::addAllowed() const
{
    return m_cmdAdd->isEnabled();
}

void frmCheck::setAddAllowed(bool allowed)
{
    m_cmdAdd->setEnabled(allowed);
}

void frmCheck::typedChangeTo(const QString &text)
{
    m_typing = true;
    int match = -1;
    for (int row = 0; row < m_lstSuggestions->count() && match < 0; ++row) {
        if (m_lstSuggestions->item(row)->text().startsWith(text, Qt::CaseInsensitive))
            match = row;
    }
    m_lstSuggestions->setCurrentRow(match);
    m_typing = false;
}

void frmCheck::suggestionChosen(const QString &text)
{
    if (!m_typing && !text.isEmpty())
        m_txtChangeTo->setText(text);
}

bool frmCheck::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_txtWord && event->type() == QEvent::MouseButtonDblClick)
        m_txtChangeTo->setText(m_txtWord->text());
    return QDialog::eventFilter(watched, event);
}

void frmCheck::unload()
{
    if (m_run)
        m_run->Unload();
    hide();
}

void frmCheck::reject()
{
    unload();
}

void frmCheck::closeEvent(QCloseEvent *event)
{
    unload();
    event->accept();
}
