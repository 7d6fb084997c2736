#include "editor/frmWordstatistik.h"

#include "editor/TextCounts.h"
#include "platform/PlainTextField.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>

namespace {

QLabel *label(const QString &name, const QString &text, QWidget *parent)
{
    auto *result = new QLabel(text, parent);
    result->setObjectName(name);
    return result;
}

} // namespace

frmWordstatistik::frmWordstatistik(const QString &text, QWidget *owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Statistik"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto *grid = new QGridLayout(this);
    grid->setHorizontalSpacing(24);
    const struct {
        const char *caption;
        const char *captionName;
        const char *numberName;
        QLabel **number;
    } rows[] = {
        {"Anzahl Wörter:", "Label1", "Label2", &m_words},
        {"Anzahl Vokale:", "Label3", "Label4", &m_vowels},
        {"Anzahl Konsonanten:", "Label5", "Label6", &m_consonants},
        {"Anzahl andere Zeichen:", "Label9", "Label10", &m_others},
        {"Anzahl Leerzeichen:", "Label11", "Label12", &m_blanks},
        {"Anzahl Zeichen insgesamt:", "Label7", "Label8", &m_total},
    };
    int row = 0;
    for (const auto &entry : rows) {
        if (entry.number == &m_total) {
            auto *line = new QFrame(this);
            line->setObjectName(QStringLiteral("Line1"));
            line->setFrameShape(QFrame::HLine);
            grid->addWidget(line, row++, 0, 1, 2);
        }
        grid->addWidget(label(QString::fromLatin1(entry.captionName), QString::fromUtf8(entry.caption), this), row, 0);
        *entry.number = label(QString::fromLatin1(entry.numberName), QStringLiteral("0"), this);
        (*entry.number)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(*entry.number, row++, 1);
    }
    grid->setSizeConstraint(QLayout::SetFixedSize);

    auto *text1 = new QPlainTextEdit(this);
    text1->setObjectName(QStringLiteral("Text1"));
    text1->hide();
    m_text1 = new platform::PlainTextField(text1);
    connect(m_text1, &platform::TextField::changed, this, &frmWordstatistik::count);
    m_text1->setText(text);
}

void frmWordstatistik::count()
{
    const TextCounts counts = CountText(m_text1->text());
    m_words->setNum(counts.words);
    m_vowels->setNum(counts.vowels);
    m_consonants->setNum(counts.consonants);
    m_others->setNum(counts.others);
    m_blanks->setNum(counts.blanks);
    m_total->setNum(counts.total);
}
