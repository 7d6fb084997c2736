/*
 * Adapts a QPlainTextEdit to the TextField interface, whose text and positions count every line
 * break as CR LF while the widget stores one block per line with a one-character break. Text
 * passes through toViewText going out and toWidgetText going in. Positions pass through toView and
 * toWidget, which rest on block positions and block numbers. Key and mouse events are watched by
 * an event filter and re-emitted as TextField signals.
 */
#include "platform/PlainTextField.h"

#include "platform/CrLf.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace platform {

namespace {

// One pass with copies between the breaks: a long text is read after every recorded edit,
// and a replace of one character by two moves the whole rest of the text again and again.
QString toViewText(QString text)
{
    // Line separators are folded into paragraph separators first, so both become CR LF below.
    if (text.contains(QChar::LineSeparator))
        text.replace(QChar::LineSeparator, QChar::ParagraphSeparator);
    QString view;
    // Room for roughly one break per sixteen characters; each break adds one character to the
    // text.
    view.reserve(text.size() + text.size() / 16);
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(QChar::ParagraphSeparator); at >= 0;
         at = text.indexOf(QChar::ParagraphSeparator, from)) {
        view.append(text.constData() + from, at - from).append(kCrLf);
        from = at + 1;
    }
    // The text after the last break, or the whole text when it has none.
    return view.append(text.constData() + from, text.size() - from);
}

} // namespace

PlainTextField::PlainTextField(QPlainTextEdit *edit) : TextField(edit), m_edit(edit)
{
    // Both watches are needed: key events reach the editor, while mouse events reach its viewport.
    connect(edit, &QPlainTextEdit::textChanged, this, &TextField::changed);
    edit->installEventFilter(this);
    edit->viewport()->installEventFilter(this);
}

QString PlainTextField::toWidgetText(const QString &text)
{
    QString widgetText = text;
    widgetText.replace(kCrLf, QStringLiteral("\n"));
    // CR LF goes first, so the pair becomes one LF and not two.
    return widgetText.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

QString PlainTextField::text() const
{
    // Raw text keeps non-breaking spaces, which the plain-text export would turn into blanks.
    return toViewText(m_edit->document()->toRawText());
}

void PlainTextField::setText(const QString &text)
{
    m_edit->setPlainText(toWidgetText(text));
}

int PlainTextField::viewStart(const QTextBlock &block) const
{
    // Each earlier block adds one extra character to the view, the LF of its CR LF.
    return block.position() + block.blockNumber();
}

int PlainTextField::toView(int widgetPosition) const
{
    // For example in "ab" then "cd", widget position 4 lies in block 1 and becomes view position
    // 5.
    return widgetPosition + m_edit->document()->findBlock(widgetPosition).blockNumber();
}

int PlainTextField::toWidget(int viewPosition) const
{
    const QTextDocument *document = m_edit->document();
    // The last block whose view start is not beyond the position.
    int low = 0, high = document->blockCount() - 1;
    while (low < high) {
        // Rounds up, so low always moves and the search ends.
        const int middle = (low + high + 1) / 2;
        if (viewStart(document->findBlockByNumber(middle)) <= viewPosition)
            low = middle;
        else
            high = middle - 1;
    }
    // With "ab" then "cd", view position 3 (between CR and LF) picks block 0 because block 1
    // starts at view 4. It is then clamped from 3 to 2, the end of "ab".
    const QTextBlock block = document->findBlockByNumber(low);
    // A position inside a CR LF pair belongs to the end of its line.
    const int offset = qBound(0, viewPosition - viewStart(block), block.length() - 1);
    return block.position() + offset;
}

int PlainTextField::selStart() const
{
    return toView(m_edit->textCursor().selectionStart());
}

void PlainTextField::setSelStart(int position)
{
    QTextCursor cursor = m_edit->textCursor();
    cursor.setPosition(toWidget(position));
    m_edit->setTextCursor(cursor);
}

int PlainTextField::selLength() const
{
    const QTextCursor cursor = m_edit->textCursor();
    // Both ends are converted separately, so a selection that spans two breaks counts four
    // characters for them.
    return toView(cursor.selectionEnd()) - toView(cursor.selectionStart());
}

void PlainTextField::setSelLength(int length)
{
    // The current start is kept as the anchor; a negative length gives an empty selection.
    const int start = selStart();
    QTextCursor cursor = m_edit->textCursor();
    cursor.setPosition(toWidget(start));
    cursor.setPosition(toWidget(start + qMax(0, length)), QTextCursor::KeepAnchor);
    m_edit->setTextCursor(cursor);
}

QString PlainTextField::selText() const
{
    return toViewText(m_edit->textCursor().selectedText());
}

void PlainTextField::setSelText(const QString &text)
{
    QTextCursor cursor = m_edit->textCursor();
    // insertText replaces any selected text with the new text.
    cursor.insertText(toWidgetText(text));
    m_edit->setTextCursor(cursor);
}

int PlainTextField::lineCount() const
{
    return m_edit->document()->blockCount();
}

int PlainTextField::lineFromChar(int position) const
{
    // A view position inside a CR LF pair counts as belonging to the line it ends.
    return m_edit->document()->findBlock(toWidget(position)).blockNumber();
}

int PlainTextField::lineIndex(int line) const
{
    if (line < 0 || line >= lineCount())
        return -1;
    // A line number outside the document gives -1.
    return viewStart(m_edit->document()->findBlockByNumber(line));
}

int PlainTextField::lineLength(int position) const
{
    // The block length counts its break, so one is taken off; the result is the whole line's
    // length, wherever the position lies in it.
    return m_edit->document()->findBlock(toWidget(position)).length() - 1;
}

void PlainTextField::cut()
{
    m_edit->cut();
}

void PlainTextField::copy()
{
    m_edit->copy();
}

void PlainTextField::paste()
{
    m_edit->paste();
}

void PlainTextField::setRedraw(bool on)
{
    m_edit->setUpdatesEnabled(on);
    // Enabling updates again does not repaint by itself, so a redraw of the viewport is asked for.
    if (on)
        m_edit->viewport()->update();
}

bool PlainTextField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit->viewport() && event->type() == QEvent::MouseButtonPress) {
        emit mousePressed();
    } else if (watched == m_edit->viewport() && event->type() == QEvent::MouseButtonRelease) {
        emit mouseReleased();
    } else if (watched == m_edit && event->type() == QEvent::KeyRelease) {
        const auto *key = static_cast<QKeyEvent *>(event);
        emit keyUp(key->key(), key->modifiers());
    } else if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        bool swallow = false;
        // A receiver sets the flag to consume the key, so neither keyPressed nor the editor sees
        // it.
        emit keyDown(key->key(), key->modifiers(), &swallow);
        if (swallow)
            return true;
        const QString typed = key->text();
        // Only the first typed character is reported, and only when it is printable, CR or
        // backspace.
        if (!typed.isEmpty() && (typed.at(0).isPrint() || typed.at(0) == u'\r' || typed.at(0) == u'\b'))
            emit keyPressed(typed.at(0).unicode());
        // Shift+Enter would put a line separator inside a line; every break here is a new line.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() & Qt::ShiftModifier) {
            QTextCursor cursor = m_edit->textCursor();
            cursor.insertBlock();
            m_edit->setTextCursor(cursor);
            return true;
        }
    }
    // All other events, and keys not consumed above, go on to the base filter and then to the
    // widget.
    return TextField::eventFilter(watched, event);
}

} // namespace platform
