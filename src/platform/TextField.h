#pragma once

#include <QObject>
#include <QString>

// A multi-line text field as the program's text operations see it: every line break
// counts as CR LF (two characters) in the text, the caret position and the selection,
// whatever the widget keeps internally. Positions run from 0 to text().size().
namespace platform {

class TextField : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QString text() const = 0;
    // Accepts CR LF, CR or LF as line breaks.
    virtual void setText(const QString &text) = 0;

    virtual int selStart() const = 0;
    // Moves the caret and drops the selection.
    virtual void setSelStart(int position) = 0;
    virtual int selLength() const = 0;
    // Selects from selStart() on.
    virtual void setSelLength(int length) = 0;
    virtual QString selText() const = 0;
    // Replaces the selection (or inserts at the caret) and puts the caret after the new text.
    virtual void setSelText(const QString &text) = 0;

    virtual int lineCount() const = 0;
    // 0-based line that holds a position.
    virtual int lineFromChar(int position) const = 0;
    // Position of the first character of a 0-based line, -1 past the last line.
    virtual int lineIndex(int line) const = 0;
    // Characters of the line that holds a position, without its line break.
    virtual int lineLength(int position) const = 0;

    virtual void cut() = 0;
    virtual void copy() = 0;
    virtual void paste() = 0;

    // Off while a long series of changes runs; on again repaints once.
    virtual void setRedraw(bool on) = 0;

signals:
    void changed();
    // Every key press (Qt key code), before anything else sees it. A receiver that sets
    // *swallow keeps the key from the field.
    void keyDown(int key, Qt::KeyboardModifiers modifiers, bool *swallow);
    // A key that produces a character (Enter and Backspace included), before it takes effect.
    void keyPressed(int keyAscii);
    void keyUp(int key, Qt::KeyboardModifiers modifiers);
    // A mouse button pressed over the text, before the caret moves.
    void mousePressed();
    void mouseReleased();
};

} // namespace platform
