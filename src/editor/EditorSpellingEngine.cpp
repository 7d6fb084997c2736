#include "editor/EditorSpellingEngine.h"

#include "platform/MessageBox.h"
#include "spelling/basAutoKorrektur.h"
#include "spelling/clsSpell.h"
#include "spelling/frmAutoKorrektur.h"
#include "spelling/frmCheck.h"
#include "spelling/modSpellCheck.h"

#include <QGuiApplication>

namespace EditorSpelling {
namespace {

// The editor's commands trap the checker's failures and show them, as every command does.
class EngineSpellChecker : public SpellChecker {
public:
    explicit EngineSpellChecker(QWidget *owner) : m_spell(std::make_unique<frmCheck>(owner)) {}

    bool setTextBox(platform::TextField *field) override
    {
        try {
            m_spell.setTextBox(field);
            return true;
        } catch (const modSpellCheck::SpellingError &) {
            return false;
        }
    }

    void SpellCheck(bool fromStart, bool html) override
    {
        try {
            m_spell.setHtmlMarkup(html);
            m_spell.SpellCheck(fromStart);
        } catch (const modSpellCheck::SpellingError &error) {
            platform::showMessageBox(error.description, platform::kAppTitle, platform::BoxIcon::Error);
        }
    }

    void RebuildDictionary() override
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            m_spell.RebuildDictionary();
            QGuiApplication::restoreOverrideCursor();
            platform::showMessageBox(QStringLiteral("Das Wörterbuch wurde neu aufgebaut; Ihre eigenen Wörter sind erhalten."),
                                     platform::kAppTitle, platform::BoxIcon::Information);
        } catch (const modSpellCheck::SpellingError &error) {
            QGuiApplication::restoreOverrideCursor();
            platform::showMessageBox(error.description, platform::kAppTitle, platform::BoxIcon::Error);
        }
    }

private:
    clsSpell m_spell;
};

} // namespace

Hooks engineHooks()
{
    Hooks hooks;
    hooks.loadAutoCorrectList = [](const QString &path) { basAutoKorrektur::LoadList(path); };
    hooks.saveAutoCorrectList = [](const QString &path) { basAutoKorrektur::SaveList(path); };
    hooks.autoCorrectWord = [](platform::TextField &field) { basAutoKorrektur::AutoCorrectWord(field); };
    hooks.showAutoCorrectDialog = [](QWidget *owner) {
        frmAutoKorrektur dialog(owner);
        dialog.exec();
    };
    hooks.createSpellChecker = [](QWidget *owner) -> std::unique_ptr<SpellChecker> {
        return std::make_unique<EngineSpellChecker>(owner);
    };
    return hooks;
}

} // namespace EditorSpelling
