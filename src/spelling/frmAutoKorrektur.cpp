#include "spelling/frmAutoKorrektur.h"

#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "spelling/basAutoKorrektur.h"
#include "spelling/modSpellCheck.h"
#include "ui/Module1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

namespace {

const QString kTitle = QStringLiteral("AutoKorrektur");

QComboBox *editableField(const QString &name, QWidget *parent)
{
    auto *field = new QComboBox(parent);
    field->setObjectName(name);
    field->setEditable(true);
    // The fields' own lists stay empty: Enter must not collect what was typed.
    field->setInsertPolicy(QComboBox::NoInsert);
    return field;
}

QPushButton *squareButton(const QString &name, const QString &caption, const QString &tip, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setAutoDefault(false);
    QFont bold = button->font();
    bold.setBold(true);
    button->setFont(bold);
    button->setFixedSize(24, 24);
    return button;
}

// The spell check's one setting lives beside the autocorrect list: whether words joined from
// known words (Jahreshauptversammlung) count as correct.
QCheckBox *compoundWordsBox(QWidget *parent)
{
    auto *box = new QCheckBox(QStringLiteral("&Zusammengesetzte Wörter als richtig werten"), parent);
    box->setObjectName(QStringLiteral("chkKomposita"));
    box->setChecked(platform::GetSetting(platform::kAppName, platform::kSection, modSpellCheck::kCompoundWordsSetting,
                                         QStringLiteral("1")) != QStringLiteral("0"));
    QObject::connect(box, &QCheckBox::toggled, box, [](bool on) {
        platform::SaveSetting(platform::kAppName, platform::kSection, modSpellCheck::kCompoundWordsSetting,
                              on ? QStringLiteral("1") : QStringLiteral("0"));
        modSpellCheck::SetCompoundWords(on);
    });
    return box;
}

} // namespace

frmAutoKorrektur::frmAutoKorrektur(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmAutoKorrektur"));
    setWindowTitle(kTitle);
    setModal(true);

    m_cmbWrong = editableField(QStringLiteral("CmbWrong"), this);
    m_cmbRight = editableField(QStringLiteral("CmbRight"), this);
    auto *cmdNew = squareButton(QStringLiteral("CmdNew"), QStringLiteral("+"), QStringLiteral("Hinzufügen"), this);
    auto *cmdDel = squareButton(QStringLiteral("CmdDel"), QStringLiteral("-"), QStringLiteral("Löschen"), this);
    connect(cmdNew, &QPushButton::clicked, this, &frmAutoKorrektur::addEntry);
    connect(cmdDel, &QPushButton::clicked, this, &frmAutoKorrektur::deleteEntry);
    connect(m_cmbWrong->lineEdit(), &QLineEdit::returnPressed, this, [this] { enterPressed(m_cmbRight); });
    connect(m_cmbRight->lineEdit(), &QLineEdit::returnPressed, this, [this] { enterPressed(m_cmbWrong); });

    m_text1 = new QPlainTextEdit(this);
    m_text1->setObjectName(QStringLiteral("Text1"));
    m_text1->setReadOnly(true);
    m_text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont fixed(QStringLiteral("Courier New"));
    fixed.setStyleHint(QFont::Monospace);
    fixed.setPointSizeF(8.25);
    m_text1->setFont(fixed);
    m_text1->viewport()->installEventFilter(this);
    Module1::MakeFlatBorder(m_text1);

    auto *layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Ersetzen:"), this), 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Durch:"), this), 0, 1);
    layout->addWidget(m_cmbWrong, 1, 0);
    layout->addWidget(m_cmbRight, 1, 1);
    layout->addWidget(cmdNew, 1, 2);
    layout->addWidget(cmdDel, 1, 3);
    layout->addWidget(m_text1, 2, 0, 1, 4);
    layout->addWidget(compoundWordsBox(this), 3, 0, 1, 4);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    setFixedSize(360, 290);
    ShowList();
}

bool frmAutoKorrektur::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        ShowList();
    return QDialog::event(event);
}

bool frmAutoKorrektur::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_text1->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto *click = static_cast<QMouseEvent *>(event);
        selectLine(m_text1->cursorForPosition(click->position().toPoint()).blockNumber());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmAutoKorrektur::ShowList()
{
    m_text1->setPlainText(basAutoKorrektur::ListText());
}

void frmAutoKorrektur::selectLine(int line)
{
    const auto &entries = basAutoKorrektur::Entries();
    // Below the last entry there is nothing to select.
    if (line < 0 || line >= entries.size()) {
        m_selected = 0;
        return;
    }
    m_selected = line + 1;
    m_cmbWrong->setEditText(entries.at(line).wrong);
    m_cmbRight->setEditText(entries.at(line).right);
    QTextCursor cursor(m_text1->document()->findBlockByNumber(line));
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    m_text1->setTextCursor(cursor);
}

void frmAutoKorrektur::clearFields()
{
    m_cmbWrong->clearEditText();
    m_cmbRight->clearEditText();
    m_selected = 0;
}

void frmAutoKorrektur::addEntry()
{
    const QString wrong = m_cmbWrong->currentText();
    const QString right = m_cmbRight->currentText();
    if (wrong.isEmpty() || right.isEmpty())
        return;
    if (!basAutoKorrektur::AddEntry(wrong, right)) {
        platform::showMessageBox(
            QStringLiteral("Die Liste ist voll: Sie kann höchstens %1 Einträge aufnehmen. Löschen Sie zuerst einen "
                           "Eintrag.")
                .arg(basAutoKorrektur::kMaxEntries),
            kTitle, platform::BoxIcon::Information);
        return;
    }
    clearFields();
    ShowList();
}

void frmAutoKorrektur::deleteEntry()
{
    if (m_selected == 0)
        return;
    basAutoKorrektur::RemoveEntry(m_selected - 1);
    clearFields();
    ShowList();
}

void frmAutoKorrektur::enterPressed(QComboBox *next)
{
    next->setFocus();
    if (m_selected == 0) {
        addEntry();
        return;
    }
    basAutoKorrektur::SetEntry(m_selected - 1, m_cmbWrong->currentText(), m_cmbRight->currentText());
    ShowList();
    selectLine(m_selected - 1);
}
