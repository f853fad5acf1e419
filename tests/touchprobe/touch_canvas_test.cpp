// The canvas with synthetic touch, mouse and key events on the offscreen platform; the
// drawn canvas is saved as touchprobe_traces.png for a look.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "touchprobe/touch_canvas.h"

namespace orv::touchprobe {
namespace {

// Reads one pixel's colour from the grabbed canvas, so that the checks below compare QColor with
// QColor.
QColor At(const QImage& image, QPoint p) {
    return image.pixelColor(p);
}

// The expected colour of a palette entry, built from its red, green and blue parts; the checks
// take entry 0 for the first point down and entry 1 for the second.
QColor Palette(std::size_t i) {
    return QColor(kPalette[i].red, kPalette[i].green, kPalette[i].blue);
}

class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        canvas.resize(640, 480);
        canvas.show();
        // The window must be exposed before any test sends events to it or grabs it; the test
        // stops here otherwise.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    }

    // QTest::touchEvent needs a touch device to send its events from.
    QPointingDevice* touchScreen = QTest::createTouchDevice();
    TouchCanvas canvas;
};

TEST_F(CanvasTest, TouchPointsDrawTheirTracesInTheirOwnColours) {
    // Each sequence is sent when the statement ends, so one line is one touch event carrying both
    // points.
    QTest::touchEvent(&canvas, touchScreen).press(0, {100, 100}).press(1, {100, 300});
    QTest::touchEvent(&canvas, touchScreen).move(0, {300, 100}).move(1, {300, 300});
    QTest::touchEvent(&canvas, touchScreen).move(0, {500, 100}).move(1, {500, 300});
    EXPECT_EQ(canvas.Book().ActiveCount(), 2);
    EXPECT_EQ(canvas.CountText(), "Touch points: 2");

    const QImage image = canvas.grab().toImage();
    image.save(QStringLiteral("touchprobe_traces.png"));
    // (200, 100) lies on point 0's first segment and (400, 300) on point 1's second; (200, 200)
    // lies between the two traces and keeps the black background.
    EXPECT_EQ(At(image, {200, 100}), Palette(0));
    EXPECT_EQ(At(image, {400, 300}), Palette(1));
    EXPECT_EQ(At(image, {200, 200}), QColor(Qt::black));

    QTest::touchEvent(&canvas, touchScreen).release(0, {500, 100}).release(1, {500, 300});
    EXPECT_EQ(canvas.Book().ActiveCount(), 0);
    EXPECT_EQ(canvas.Book().Traces().size(), 2u);
}

TEST_F(CanvasTest, TheMouseDrawsAsOnePoint) {
    QTest::mousePress(&canvas, Qt::LeftButton, {}, {50, 50});
    // A move with the left button held, built by hand and sent straight to the canvas.
    QMouseEvent move(QEvent::MouseMove, QPointF(250, 50), canvas.mapToGlobal(QPointF(250, 50)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &move);
    EXPECT_EQ(canvas.Book().ActiveCount(), 1);
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, {250, 50});
    ASSERT_EQ(canvas.Book().Traces().size(), 1u);
    EXPECT_EQ(canvas.Book().Traces()[0].pointId, kMousePoint);
    // The press, the move and the release each add one spot.
    EXPECT_EQ(canvas.Book().Traces()[0].spots.size(), 3u);
    EXPECT_EQ(canvas.Book().ActiveCount(), 0);
}

TEST_F(CanvasTest, SpaceAndCClearAndEscapeQuits) {
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_C}) {
        QTest::touchEvent(&canvas, touchScreen).press(0, {100, 100});
        QTest::touchEvent(&canvas, touchScreen).release(0, {150, 100});
        ASSERT_FALSE(canvas.Book().Traces().empty());
        QTest::keyClick(&canvas, key);
        EXPECT_TRUE(canvas.Book().Traces().empty()) << key;
    }
    QTest::keyClick(&canvas, Qt::Key_Escape);
    // Escape leaves the canvas hidden.
    EXPECT_FALSE(canvas.isVisible());
}

}  // namespace
}  // namespace orv::touchprobe
