#pragma once

#include "platform/TextField.h"

class QPlainTextEdit;
class QTextBlock;

namespace platform {

// The text-field view of a QPlainTextEdit. The widget keeps one block per line; the
// positions seen here count each block break as CR LF.
class PlainTextField : public TextField {
    Q_OBJECT
public:
    // Lives as long as the widget (it becomes the widget's child).
    explicit PlainTextField(QPlainTextEdit *edit);

    QPlainTextEdit *widget() const { return m_edit; }

    QString text() const override;
    void setText(const QString &text) override;
    int selStart() const override;
    void setSelStart(int position) override;
    int selLength() const override;
    void setSelLength(int length) override;
    QString selText() const override;
    void setSelText(const QString &text) override;
    int lineCount() const override;
    int lineFromChar(int position) const override;
    int lineIndex(int line) const override;
    int lineLength(int position) const override;
    void cut() override;
    void copy() override;
    void paste() override;
    void setRedraw(bool on) override;

    // Turns CR LF and lone CR into the widget's LF.
    static QString toWidgetText(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int toView(int widgetPosition) const;
    int toWidget(int viewPosition) const;
    int viewStart(const QTextBlock &block) const;

    QPlainTextEdit *m_edit;
};

} // namespace platform
