#include "editor/clsUndo.h"

#include "platform/TextField.h"

#include <QTimer>
#include <algorithm>

namespace {

// Keys that end what was typed before them: the step is recorded before the key acts, so
// a typed blank or line break begins the next step.
bool recordsAtOnce(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Select:
    case Qt::Key_Printer:
    case Qt::Key_Execute:
    case Qt::Key_Print:
        return true;
    default:
        return key >= Qt::Key_F1 && key <= Qt::Key_F12;
    }
}

QString fieldName(const QObject *field)
{
    if (!field->objectName().isEmpty() || !field->parent())
        return field->objectName();
    return field->parent()->objectName();
}

} // namespace

clsUndo::clsUndo(QObject *parent) : QObject(parent)
{}

bool clsUndo::AssignToTextBox(QObject *Controls, platform::TextField *TextBox, int Delay)
{
    if (MyTB)
        MyTB->disconnect(this);
    MyTB = TextBox;
    if (!MyTimer) {
        MyTimer = new QTimer(Controls ? Controls : this);
        MyTimer->setObjectName(QStringLiteral("UndoTimer_") + (TextBox ? fieldName(TextBox) : QString()));
        MyTimer->setSingleShot(true);
        connect(MyTimer, &QTimer::timeout, this, [this] {
            if (m_tracking)
                TakeUndoSnapShot();
        });
    }
    MyTimer->stop();
    MyTimer->setInterval(Delay);
    if (TextBox) {
        connect(TextBox, &platform::TextField::changed, this, &clsUndo::onChanged);
        connect(TextBox, &platform::TextField::keyDown, this, &clsUndo::onKeyDown);
        connect(TextBox, &platform::TextField::mousePressed, this, &clsUndo::onMousePressed);
    }
    return Reset();
}

bool clsUndo::Reset()
{
    if (!MyTB)
        return false;
    m_undo.clear();
    m_redo.clear();
    MyTimer->stop();
    m_lastText = MyTB->text();
    moveSelectionMemory();
    m_tracking = true;
    const bool recorded = TakeUndoSnapShot();
    emit StateChanged();
    return recorded;
}

bool clsUndo::TakeUndoSnapShot()
{
    if (!MyTB)
        return false;
    MyTimer->stop();
    const QString newText = MyTB->text();
    const QString &oldText = m_lastText;
    const int left = CommonLength(oldText, newText, false);
    const int right = CommonLength(QStringView(oldText).mid(left), QStringView(newText).mid(left), true);
    if (!m_undo.isEmpty() && newText.size() == oldText.size() && left >= oldText.size())
        return false;

    const Selection now = currentSelection();
    clsUndoElement element;
    element.MatchingCharsFromLeft = left;
    element.MatchingCharsFromRight = right;
    element.TextBlock_BeforeChange = oldText.mid(left, oldText.size() - left - right);
    element.TextBlock_AfterChange = newText.mid(left, newText.size() - left - right);
    element.SelStart_BeforeChange = m_previousSelection.start;
    element.SelLength_BeforeChange = m_previousSelection.length;
    element.SelStart_AfterChange = now.start;
    element.SelLength_AfterChange = now.length;
    m_undo.append(element);
    m_redo.clear();
    m_lastText = newText;
    m_previousSelection = m_latestSelection = now;
    emit StateChanged();
    return true;
}

bool clsUndo::Undo(int UndoSteps)
{
    return replay(m_undo, m_redo, UndoSteps, false);
}

bool clsUndo::Redo(int RedoSteps)
{
    return replay(m_redo, m_undo, RedoSteps, true);
}

bool clsUndo::replay(QList<clsUndoElement> &from, QList<clsUndoElement> &to, int steps, bool forward)
{
    if (!MyTB)
        return false;
    // What was typed since the last pause becomes a step of its own first; applied to an
    // older step's positions it would be garbled and then lost.
    if (m_tracking && isPending())
        TakeUndoSnapShot();
    // The base recorded at Reset is never undone.
    const int available = forward ? int(from.size()) : int(from.size()) - 1;
    if (available < 1 || steps < 1)
        return false;
    steps = std::min(steps, available);

    m_tracking = false;
    MyTB->setRedraw(false);
    QString text = MyTB->text();
    for (int i = 0; i < steps; ++i) {
        clsUndoElement element = from.takeLast();
        const QString &block = forward ? element.TextBlock_AfterChange : element.TextBlock_BeforeChange;
        // Only the middle changes; replacing it in place keeps a long text's layout.
        const int start = std::min<int>(element.MatchingCharsFromLeft, int(text.size()));
        const int length = std::max<int>(0, int(text.size()) - start - element.MatchingCharsFromRight);
        MyTB->setSelStart(start);
        MyTB->setSelLength(length);
        MyTB->setSelText(block);
        text.replace(start, length, block);
        MyTB->setSelStart(forward ? element.SelStart_AfterChange : element.SelStart_BeforeChange);
        MyTB->setSelLength(forward ? element.SelLength_AfterChange : element.SelLength_BeforeChange);
        to.append(std::move(element));
    }
    m_lastText = text;
    MyTB->setRedraw(true);
    m_tracking = true;
    emit StateChanged();
    return true;
}

bool clsUndo::canUndo() const
{
    return m_undo.size() >= 2 && m_tracking;
}

bool clsUndo::canRedo() const
{
    return !m_redo.isEmpty() && m_tracking;
}

int clsUndo::getUndoCount() const
{
    return int(m_undo.size()) - 1;
}

int clsUndo::getRedoCount() const
{
    return int(m_redo.size());
}

void clsUndo::setIgnoreChange(bool ignore)
{
    if (!ignore && !m_tracking)
        TakeUndoSnapShot();
    m_tracking = !ignore;
    emit StateChanged();
}

int clsUndo::CommonLength(QStringView a, QStringView b, bool fromRight)
{
    qsizetype high = std::min(a.size(), b.size());
    if (high == 0)
        return 0;
    qsizetype low = 1;
    // Positions low..high are undecided; everything before low is known to be equal.
    while (high >= low) {
        const qsizetype middle = low + (high - low) / 2;
        const qsizetype count = middle - low + 1;
        const bool equal = fromRight ? a.sliced(a.size() - middle, count) == b.sliced(b.size() - middle, count)
                                     : a.sliced(low - 1, count) == b.sliced(low - 1, count);
        if (equal) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (middle == 1)
                break;
        }
    }
    return int(high);
}

clsUndo::Selection clsUndo::currentSelection() const
{
    return {MyTB->selStart(), MyTB->selLength()};
}

bool clsUndo::isPending() const
{
    return MyTimer && MyTimer->isActive();
}

void clsUndo::moveSelectionMemory()
{
    m_previousSelection = m_latestSelection;
    m_latestSelection = currentSelection();
}

void clsUndo::onChanged()
{
    if (m_tracking)
        MyTimer->start();
    else
        MyTimer->stop();
}

void clsUndo::onKeyDown(int key, Qt::KeyboardModifiers modifiers, bool *swallow)
{
    if (modifiers == Qt::ControlModifier && (key == Qt::Key_Z || key == Qt::Key_Y)) {
        key == Qt::Key_Z ? Undo(1) : Redo(1);
        *swallow = true;
        return;
    }
    if (!isPending())
        moveSelectionMemory();
    else if (recordsAtOnce(key))
        TakeUndoSnapShot();
}

void clsUndo::onMousePressed()
{
    if (!isPending())
        moveSelectionMemory();
    else
        TakeUndoSnapShot();
}
