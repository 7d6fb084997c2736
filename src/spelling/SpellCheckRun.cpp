#include "spelling/SpellCheckRun.h"

#include "platform/MessageBox.h"
#include "spelling/SpellCheckView.h"
#include "spelling/SpellMarkup.h"
#include "spelling/SpellWords.h"
#include "spelling/modSpellCheck.h"

#include <QCoreApplication>

namespace {
// Often enough for the window to answer at once, rarely enough to cost nothing on long texts.
constexpr qint64 kEventsEveryMs = 5;
} // namespace

SpellCheckRun::SpellCheckRun(SpellCheckView *view, QObject *parent) : QObject(parent), m_view(view)
{
    m_view->attachRun(this);
}

void SpellCheckRun::SpellCheck(platform::TextField *txtBox, bool html)
{
    if (m_scanning)
        return;
    m_txtBox = txtBox;
    m_html = html;
    m_loaded = true;
    m_wrapStart = txtBox->selStart() - 1;
    m_checkEnd = -1;
    continueCheck();
}

void SpellCheckRun::Ignore()
{
    continueCheck();
}

void SpellCheckRun::continueCheck()
{
    if (m_scanning || !m_txtBox)
        return;
    const QPointer<SpellCheckRun> self(this);
    m_scanning = true;
    m_stop = false;
    m_view->setBusy(true);
    bool flagged = CheckNextWord(m_txtBox->selStart() + m_txtBox->selLength());
    if (self && !m_stop && m_txtBox && !flagged && m_wrapStart != -1) {
        m_txtBox->setSelStart(0);
        m_checkEnd = m_wrapStart;
        m_wrapStart = -1;
        flagged = CheckNextWord(0);
    }
    if (!self)
        return;
    m_scanning = false;
    m_view->setBusy(false);
    if (m_stop || !m_txtBox)
        return;
    if (flagged)
        m_view->setFlaggedWord(m_flaggedWord);
    else
        FinishCheck();
}

bool SpellCheckRun::CheckNextWord(int start)
{
    const QString text = m_txtBox->text();
    if (m_checkEnd == -1)
        m_checkEnd = int(text.size());
    bool firstWord = false;
    if (start != 0) {
        // Skips the rest of a word the caret stands in.
        const int divider = SpellWords::getNextWordDivider(text, start);
        m_txtBox->setSelStart(divider);
        start = divider + 1;
    } else {
        firstWord = true;
        // A first word of one character is passed over.
        if (qMin(SpellWords::getNextWordDivider(text, 1), int(text.size())) == 1) {
            start = 1;
            firstWord = false;
        }
    }
    const QList<SpellMarkup::Span> skipped = SpellMarkup::SkippedSpans(text, m_html);
    qsizetype span = 0;
    const QPointer<SpellCheckRun> self(this);
    while (start <= m_checkEnd) {
        if (!keepResponsive(self))
            return false;
        while (span < skipped.size() && skipped.at(span).end <= start)
            ++span;
        if (span < skipped.size() && skipped.at(span).begin <= start) {
            start = skipped.at(span).end;
            continue;
        }
        const int divider = SpellWords::getNextWordDivider(text, start + 1);
        const int length = qMin(divider, int(text.size())) - start;
        const QString word = text.mid(start, length);
        if (!word.isEmpty() && !SpellWords::HasNoLetterOrDigit(word) && !SpellWords::BeginsWithNonZeroNumber(word)) {
            const bool atStart = firstWord;
            firstWord = false;
            if (!modSpellCheck::IsCorrectWord(word)) {
                flag(start, length, word, true);
                return true;
            }
            if (word.at(0) != word.at(0).toUpper() && (atStart || SpellWords::IsSentenceStart(text, start))) {
                flag(start, length, word, false);
                return true;
            }
        }
        start = divider + 1;
    }
    return false;
}

bool SpellCheckRun::keepResponsive(const QPointer<SpellCheckRun> &self)
{
    if (!m_sinceEvents.isValid() || m_sinceEvents.elapsed() >= kEventsEveryMs) {
        QCoreApplication::processEvents();
        m_sinceEvents.start();
    }
    // The dialog may have been closed, or the editor and its text field released, meanwhile.
    return self && !m_stop && m_txtBox;
}

void SpellCheckRun::flag(int start, int length, const QString &word, bool unknown)
{
    m_txtBox->setSelStart(start);
    m_txtBox->setSelLength(length);
    m_flaggedWord = word;
    m_view->setFlaggedWord(word);
    if (unknown) {
        const modSpellCheck::Suggestions suggestions = modSpellCheck::ListAlternates(word);
        m_view->setSuggestions(suggestions.items, suggestions.selected, suggestions.enabled);
        m_view->setChangeTo(suggestions.changeTo);
    } else {
        // A small letter at a sentence start: the word itself, for the user to correct.
        m_view->setSuggestions({word}, 0, true);
        m_view->setChangeTo(word);
    }
    m_view->setAddButtonsVisible(unknown);
    m_view->showDialog();
}

void SpellCheckRun::FinishCheck()
{
    m_view->hideDialog();
    emit CompleteSpellCheck();
    platform::showMessageBox(QStringLiteral("Rechtschreibprüfung abgeschlossen."), m_view->caption(),
                             platform::BoxIcon::Information);
    Unload();
}

void SpellCheckRun::Change()
{
    if (m_scanning || !m_txtBox)
        return;
    bool cancel = false;
    emit BeforeChange(cancel);
    if (cancel || !m_txtBox)
        return;
    const int start = m_txtBox->selStart();
    const QString replacement = m_view->changeTo();
    // Positions after the replaced word move with it, so the run still ends where it should.
    const int shift = int(replacement.size()) - m_txtBox->selLength();
    if (m_checkEnd != -1 && start <= m_checkEnd)
        m_checkEnd += shift;
    if (m_wrapStart != -1 && start <= m_wrapStart)
        m_wrapStart += shift;
    m_txtBox->setSelText(replacement);
    m_txtBox->setSelStart(start);
    continueCheck();
}

void SpellCheckRun::IgnoreAll()
{
    if (m_scanning)
        return;
    modSpellCheck::Tree().Add(modSpellCheck::SoundexCode(m_flaggedWord), m_flaggedWord);
    continueCheck();
}

void SpellCheckRun::Add()
{
    if (m_scanning)
        return;
    bool cancel = false;
    emit BeforeAdd(cancel);
    if (cancel)
        return;
    AddItem(m_flaggedWord);
    continueCheck();
}

bool SpellCheckRun::AddItem(const QString &strWord, bool)
{
    const QString code = modSpellCheck::SoundexCode(strWord);
    const WordList *list = modSpellCheck::Tree().GetCodeNode(code);
    if (list && list->containsExactly(strWord)) {
        platform::showMessageBox(QStringLiteral("Dieser Eintrag existiert bereits!"), platform::kAppTitle);
        return true;
    }
    modSpellCheck::Tree().Add(code, strWord);
    modSpellCheck::AddUserWord(strWord);
    m_dictChanged = true;
    return true;
}

void SpellCheckRun::Unload()
{
    if (!m_loaded)
        return;
    m_loaded = false;
    m_stop = m_scanning;
    if (m_txtBox)
        m_txtBox->setSelLength(0);
    m_view->hideDialog();
    emit BeforeSave();
    // A dialog loaded again starts without changes; its words were saved or given up.
    m_dictChanged = false;
}
