#pragma once

#include <QString>

class PictureBox;

// The vertical banner along the main window's left edge.
namespace modRotateText {

// Draws `text` from bottom to top in the box's font and text colour, starting
// 100 twips above its lower edge; the drawing stays in the box's image.
void DrawBannerText(PictureBox *box, const QString &text);

} // namespace modRotateText
