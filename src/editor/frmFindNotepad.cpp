#include "editor/frmFindNotepad.h"

#include "editor/modNotepad.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using modNotepad::Search;

frmFindNotepad::frmFindNotepad(platform::TextField &field, QWidget *owner) : QDialog(owner), m_field(field)
{
    setWindowTitle(QStringLiteral("Suchen"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto *label = new QLabel(QStringLiteral("Suchen &nach:"), this);
    label->setObjectName(QStringLiteral("Label1"));
    m_txtFind = new QLineEdit(this);
    m_txtFind->setObjectName(QStringLiteral("txtFind"));
    m_txtFind->setToolTip(QStringLiteral("Text to Find"));
    label->setBuddy(m_txtFind);

    auto *frame = new QGroupBox(QStringLiteral("Suchrichtung"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto *frameLayout = new QVBoxLayout(frame);
    const QString captions[2] = {QStringLiteral("A&ufwärts"), QStringLiteral("A&bwärts")};
    const QString tips[2] = {QStringLiteral("Search to Beginning of Document"),
                             QStringLiteral("Search to End of Document")};
    for (int direction : {modNotepad::Downwards, modNotepad::Upwards}) {
        QRadioButton *option = new QRadioButton(captions[direction], frame);
        option->setObjectName(QStringLiteral("optDirection_%1").arg(direction));
        option->setToolTip(tips[direction]);
        option->setChecked(Search().SearchDirection == direction);
        connect(option, &QRadioButton::clicked, this, [direction] { Search().SearchDirection = direction; });
        frameLayout->addWidget(option);
        m_optDirection[direction] = option;
    }

    m_chkCase = new QCheckBox(QStringLiteral("&Groß-/Kleinschreibung"), this);
    m_chkCase->setObjectName(QStringLiteral("chkCase"));
    m_chkCase->setToolTip(QStringLiteral("Case Sensitivity"));
    connect(m_chkCase, &QCheckBox::clicked, this, [this] { Search().CaseSensitive = m_chkCase->isChecked() ? 1 : 0; });

    m_cmdFind = new QPushButton(QStringLiteral("&Suchen"), this);
    m_cmdFind->setObjectName(QStringLiteral("cmdFind"));
    m_cmdFind->setToolTip(QStringLiteral("Start Search"));
    m_cmdFind->setDefault(true);
    m_cmdFind->setEnabled(false);
    m_cmdCancel = new QPushButton(QStringLiteral("Abbruch"), this);
    m_cmdCancel->setObjectName(QStringLiteral("cmdcancel"));
    m_cmdCancel->setToolTip(QStringLiteral("Return to Notepad"));

    connect(m_txtFind, &QLineEdit::textChanged, this, [this](const QString &text) {
        Search().NewSearch = true;
        m_cmdFind->setEnabled(!text.isEmpty());
    });
    connect(m_cmdFind, &QPushButton::clicked, this, [this] {
        Search().SearchText = m_txtFind->text();
        modNotepad::FindNext(m_field);
    });
    // Escape and the close box end the dialog the same way.
    connect(this, &QDialog::rejected, this, &frmFindNotepad::storeInput);
    connect(m_cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_cmdFind);
    buttons->addWidget(m_cmdCancel);
    buttons->addStretch();
    auto *grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_txtFind, 0, 1, 1, 2);
    grid->addWidget(m_chkCase, 1, 0, 1, 2, Qt::AlignBottom);
    grid->addWidget(frame, 1, 2);
    grid->addLayout(buttons, 0, 3, 2, 1);
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

void frmFindNotepad::storeInput()
{
    Search().SearchText = m_txtFind->text();
    Search().CaseSensitive = m_chkCase->isChecked() ? 1 : 0;
}
