/*
 * Checks a VantrelButton as a user meets it: the colour near its corner at rest, while hovered and
 * while pressed, a single click from press and release, the resting colour again after leaving,
 * and no click once disabled.
 */
#include "GuiTestMain.h"
#include "ui/VantrelButton.h"

#include <QSignalSpy>
#include <QStyle>

class tst_vantrelbutton : public QObject {
    Q_OBJECT
private slots:
    // What a person sees: the colour at rest, under the pointer and while pressed, and a click.
    void hoverAndPressColoursAndClick()
    {
        QWidget window;
        auto *button = new VantrelButton(&window);
        button->setIcon(button->style()->standardIcon(QStyle::SP_TrashIcon));
        button->setToolTip(QStringLiteral("Markierten Empfänger löschen."));
        button->setGeometry(QRect(QPoint(60, 60), button->sizeHint()));
        window.resize(200, 200);
        // Parks the real pointer at the window's corner, outside the button placed at (60, 60), so
        // no hover starts before the test sends its own enter event.
        QCursor::setPos(window.mapToGlobal(QPoint(5, 5)));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Renders the button anew on each call, so every sample shows its current state.
        const auto colourAtEdge = [&] { return button->grab().toImage().pixelColor(2, 2); };
        const QColor rest = colourAtEdge();
        QCOMPARE(rest, window.palette().color(QPalette::Window));

        QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), button->mapToGlobal(QPointF(3, 3)));
        QApplication::sendEvent(button, &enter);
        QVERIFY(button->isHovered());
        const QColor hover = colourAtEdge();
        QVERIFY(hover != rest);

        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(3, 3));
        const QColor pressed = colourAtEdge();
        QVERIFY(pressed != hover && pressed != rest);
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(clicked.count(), 1);

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
        QCOMPARE(colourAtEdge(), rest);

        // A disabled button must not emit clicked, so the count stays at the earlier 1.
        button->setEnabled(false);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(clicked.count(), 1);
    }
};

BREVANTO_GUI_TEST_MAIN(tst_vantrelbutton)
#include "tst_vantrelbutton.moc"
