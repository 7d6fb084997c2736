/*
 * Draws a flat icon-and-text button whose look follows three states: pressed (isDown), hovered
 * (m_hovered, set by enterEvent and cleared by leaveEvent) and keyboard focus. Each hover change
 * calls update(), and paintEvent asks backgroundColor() for the fill. It outlines the button in
 * the highlight colour while it is pressed, hovered or focused. It then places either the icon
 * alone in the centre or the icon followed by the text from the left. Entering the button and left
 * presses start an optional sound through playSound, which returns at once.
 */
#include "ui/VantrelButton.h"

#include "platform/ProgramFolder.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

namespace {

constexpr int kPadding = 4;

// Sounds are optional decoration: played by the system's player when both exist, never waited for.
void playSound(const QString &name)
{
    // The sound is looked up under resources in the program folder; a missing file ends the call
    // before any player is searched for.
    const QString file = platform::ProgramFolder() + QStringLiteral("/resources/") + name;
    if (!QFileInfo::exists(file))
        return;
    // paplay is tried before aplay, and the first one found on the path is started detached so the
    // button never waits for it; if neither is found nothing plays.
    for (const char *player : {"paplay", "aplay"}) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(player));
        if (!program.isEmpty()) {
            QProcess::startDetached(program, {file});
            return;
        }
    }
}

} // namespace

VantrelButton::VantrelButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setIconSize(QSize(16, 16));
}

QSize VantrelButton::sizeHint() const
{
    const QSize textSize = text().isEmpty() ? QSize() : fontMetrics().size(Qt::TextShowMnemonic, text());
    // With a 16×16 icon and no text the hint is 16+8 by 16+8, so 24×24; with text 40 px wide and
    // 14 high it is 16+4+40+8 = 68 wide and max(16,14)+8 = 24 high.
    const int width = iconSize().width() + (text().isEmpty() ? 0 : kPadding + textSize.width());
    const int height = qMax(iconSize().height(), textSize.height());
    return QSize(width + 2 * kPadding, height + 2 * kPadding);
}

QColor VantrelButton::backgroundColor() const
{
    const QColor highlight = palette().color(QPalette::Highlight);
    // Pressed is checked before hover, so a pressed button under the pointer gets the lighter(130)
    // shade rather than lighter(180); a disabled button never gets the hover shade.
    if (isDown())
        return highlight.lighter(130);
    if (m_hovered && isEnabled())
        return highlight.lighter(180);
    return Qt::transparent; // at rest the button is part of what lies behind it
}

void VantrelButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = rect();
    painter.fillRect(area, backgroundColor());
    if (isDown() || m_hovered || hasFocus()) {
        painter.setPen(palette().color(QPalette::Highlight));
        // The rectangle is shrunk by one pixel right and bottom because a one-pixel outline from
        // drawRect covers width+1 by height+1 pixels.
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    }
    // Disabled outranks hover for the icon mode, and hovering picks the Active pixmap.
    const QIcon::Mode mode = !isEnabled() ? QIcon::Disabled : (m_hovered ? QIcon::Active : QIcon::Normal);
    const QPixmap picture = icon().pixmap(iconSize(), devicePixelRatio(), mode);
    // A pressed button moves its content by one pixel, as a pushed key would.
    const QPoint shift = isDown() ? QPoint(1, 1) : QPoint();
    if (text().isEmpty()) {
        const QRect target(QPoint(), iconSize());
        // With no text the icon rectangle is moved so its centre meets the button's centre, plus
        // the pressed shift.
        painter.drawPixmap(target.translated(area.center() - target.center() + shift), picture);
        return;
    }
    QRect content = area.adjusted(kPadding, kPadding, -kPadding, -kPadding).translated(shift);
    // The icon sits at the padded left edge, centred vertically, and the text area then starts one
    // padding after the icon.
    painter.drawPixmap(content.left(), content.center().y() - iconSize().height() / 2, picture);
    content.setLeft(content.left() + iconSize().width() + kPadding);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(content, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, text());
}

void VantrelButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    // m_hovered is set even when disabled, so the outline still follows the pointer; only the
    // sound depends on being enabled.
    if (isEnabled())
        playSound(QStringLiteral("over.wav"));
    update();
    QAbstractButton::enterEvent(event);
}

void VantrelButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void VantrelButton::mousePressEvent(QMouseEvent *event)
{
    // Only a left press on an enabled button plays the click, but the base class still gets every
    // press so it keeps the pressed state and signals.
    if (event->button() == Qt::LeftButton && isEnabled())
        playSound(QStringLiteral("click.wav"));
    QAbstractButton::mousePressEvent(event);
}
