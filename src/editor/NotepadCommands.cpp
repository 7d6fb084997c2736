#include "editor/NotepadCommands.h"

#include "convert/modHTML2Text.h"
#include "editor/modZitat.h"
#include "platform/Clock.h"
#include "platform/TextField.h"

#include <QLocale>

namespace NotepadCommands {

void DeleteAtCaret(platform::TextField &field)
{
    const QString text = field.text();
    const int start = field.selStart();
    if (start >= text.size())
        return;
    if (field.selLength() == 0)
        field.setSelLength(text.at(start) == u'\r' ? 2 : 1);
    field.setSelText(QString());
}

void InsertDateTime(platform::TextField &field)
{
    field.setSelText(QLocale::system().toString(platform::currentDateTime(), QLocale::ShortFormat));
}

void HtmlToPlainText(platform::TextField &field)
{
    field.setText(modHTML2Text::HtmlToText(field.text(), QString()));
}

void PlainTextToHtml(platform::TextField &field)
{
    field.setText(modZitat::TextToHtml(field.text()));
}

void FormatLineLength(platform::TextField &field, int length)
{
    field.setText(modZitat::FormatByLength(field.text(), length));
}

void QuoteSelection(platform::TextField &field)
{
    field.setSelText(modZitat::QuoteText(field.selText(), QStringLiteral(">"), 60));
}

} // namespace NotepadCommands
