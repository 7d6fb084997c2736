#pragma once

#include <QColor>

class PictureBox;

// The progress bar of a mailing run.
namespace modProgressDeluxe {

// Fills the box with `back`, draws the bar up to `percent` of its width in `bar` and
// writes "<percent> %" centred in `text`.
void PaintProgressBar(PictureBox *box, short percent, const QColor &text, const QColor &bar, const QColor &back);

} // namespace modProgressDeluxe
