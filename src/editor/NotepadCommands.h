#pragma once

namespace platform {
class TextField;
}

// The editor's commands that only work on its text field.
namespace NotepadCommands {

// Deletes the selection, or the character after the caret (a line break as a whole);
// nothing at the end of the text.
void DeleteAtCaret(platform::TextField &field);

// Replaces the selection by the local date and time in the system's short form.
void InsertDateTime(platform::TextField &field);

// Whole-text conversions and the quotation of the selection.
void HtmlToPlainText(platform::TextField &field);
void PlainTextToHtml(platform::TextField &field);
void FormatLineLength(platform::TextField &field, int length);
void QuoteSelection(platform::TextField &field);

} // namespace NotepadCommands
