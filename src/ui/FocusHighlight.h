#pragma once

class QWidget;

// The field gets the focus colour (and its text selected) while it has the focus and
// turns white again when it loses it.
void highlightOnFocus(QWidget *textField);
