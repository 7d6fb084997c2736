#include "spelling/clsSpell.h"

#include "platform/SettingsStore.h"
#include "spelling/SpellCheckRun.h"
#include "spelling/SpellCheckView.h"
#include "spelling/modSpellCheck.h"

clsSpell::clsSpell(std::unique_ptr<SpellCheckView> dialog, QObject *parent)
    : QObject(parent), m_dialog(std::move(dialog)), m_run(new SpellCheckRun(m_dialog.get(), this)),
      m_dictionary(modSpellCheck::DefaultDictionaryPath())
{
    modSpellCheck::ResetAddedWords();
    modSpellCheck::SetCompoundWords(platform::GetSetting(platform::kAppName, platform::kSection,
                                                         modSpellCheck::kCompoundWordsSetting,
                                                         QStringLiteral("1")) != QStringLiteral("0"));
    m_dialog->setOnTop(m_showOnTop);
    connect(m_run, &SpellCheckRun::BeforeChange, this, &clsSpell::BeforeChange);
    connect(m_run, &SpellCheckRun::BeforeAdd, this, &clsSpell::BeforeAdd);
    connect(m_run, &SpellCheckRun::BeforeSave, this, &clsSpell::SaveIfChanged);
    connect(m_run, &SpellCheckRun::CompleteSpellCheck, this, &clsSpell::CompleteSpellCheck);
}

clsSpell::~clsSpell()
{
    // The dialog goes with the object; closing it saves what was added. Words added while it
    // was closed (AddCustomItem) are saved all the same.
    if (m_run->isLoaded())
        m_run->Unload();
    else
        SaveIfChanged();
    delete m_run;
}

namespace {
[[noreturn]] void invalidTextBox()
{
    throw modSpellCheck::SpellingError{int(0x80041388), QStringLiteral("Invalid TextBox object.")};
}
} // namespace

void clsSpell::setTextBox(platform::TextField *textBox)
{
    if (!textBox)
        invalidTextBox();
    m_textBox = textBox;
}

void clsSpell::setDictionary(const QString &path)
{
    if (path != m_dictionary && !m_dictionary.isEmpty())
        SaveIfChanged();
    m_dictionary = path;
}

void clsSpell::setShowOnTop(bool onTop)
{
    m_showOnTop = onTop;
    m_dialog->setOnTop(onTop);
}

bool clsSpell::AllowAdd() const
{
    return m_dialog->addAllowed();
}

void clsSpell::setAllowAdd(bool allow)
{
    m_dialog->setAddAllowed(allow);
}

QString clsSpell::SpellCaption() const
{
    return m_dialog->caption();
}

void clsSpell::setSpellCaption(const QString &caption)
{
    m_dialog->setCaption(caption);
}

void clsSpell::SpellCheck(bool bFromStart)
{
    if (m_run->isScanning())
        return;
    if (!m_loaded) {
        if (m_dictionary == modSpellCheck::DefaultDictionaryPath())
            modSpellCheck::SeedDictionary(m_dictionary);
        modSpellCheck::LoadDictionaryFile(m_dictionary);
        m_loaded = true;
    }
    if (!m_textBox)
        invalidTextBox();
    if (bFromStart)
        m_textBox->setSelStart(0);
    m_run->SpellCheck(m_textBox, m_htmlMarkup);
}

void clsSpell::AddCustomItem(const QString &sItem)
{
    m_run->AddItem(sItem.toLower());
}

void clsSpell::LoadDictionary()
{
    modSpellCheck::LoadDictionaryFile(m_dictionary);
}

void clsSpell::SaveDictionary()
{
    modSpellCheck::AppendUserWords(m_dictionary);
}

void clsSpell::RebuildDictionary()
{
    modSpellCheck::AppendUserWords(m_dictionary);
    modSpellCheck::RebuildDictionary(m_dictionary);
    if (m_loaded)
        modSpellCheck::LoadDictionaryFile(m_dictionary);
}

void clsSpell::SaveIfChanged()
{
    if (!m_run->bDictChanged())
        return;
    bool cancel = false;
    emit BeforeSave(cancel);
    if (!cancel)
        modSpellCheck::AppendUserWords(m_dictionary);
}
