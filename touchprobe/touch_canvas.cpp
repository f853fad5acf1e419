/*
 * Turns Qt touch points, and left-button mouse drags, into TraceBook presses, moves and releases.
 * Times are the milliseconds counted by a timer started at construction. Every handled event calls
 * update(), and paintEvent redraws the whole canvas from the book: a black ground, each trace as a
 * coloured line, a ring at each point still down, the count at the top and the help text at the
 * bottom. Esc closes the window, and Space or C clears the book.
 */
#include "touchprobe/touch_canvas.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTouchEvent>

namespace orv::touchprobe {

namespace {

constexpr qreal kTraceWidth = 4.0;
constexpr qreal kFingerRadius = 18.0;

Spot SpotOf(const QPointF& p) {
    return {p.x(), p.y()};
}

QColor QtColour(const Colour& c) {
    return QColor(c.red, c.green, c.blue);
}

// Mouse events that Qt made up from a touch are already drawn as the touch.
bool RealMouse(const QMouseEvent* event) {
    return event->device()->type() != QInputDevice::DeviceType::TouchScreen;
}

}  // namespace

TouchCanvas::TouchCanvas(QWidget* parent) : QWidget(parent) {
    // Without WA_AcceptTouchEvents the widget would get no touch events. WA_OpaquePaintEvent
    // matches paintEvent filling the whole rect itself, and StrongFocus lets key presses arrive.
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    clock.start();
}

// Milliseconds since the canvas was made, in the book's Time type.
TraceBook::Time TouchCanvas::Now() const {
    return TraceBook::Time(clock.elapsed());
}

QString TouchCanvas::CountText() const {
    return QStringLiteral("Touch points: %1").arg(book.ActiveCount());
}

// The four touch event types go to touchEvent; everything else takes QWidget's usual path.
bool TouchCanvas::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return touchEvent(static_cast<QTouchEvent*>(event));
    default:
        return QWidget::event(event);
    }
}

bool TouchCanvas::touchEvent(QTouchEvent* event) {
    const TraceBook::Time now = Now();
    // All points of one event share one timestamp. Points that are neither pressed, moved nor
    // released are skipped.
    for (const QEventPoint& point : event->points()) {
        const Spot at = SpotOf(point.position());
        switch (point.state()) {
        case QEventPoint::Pressed:
            book.Press(point.id(), at, now);
            break;
        case QEventPoint::Updated:
            book.Move(point.id(), at);
            break;
        case QEventPoint::Released:
            book.Release(point.id(), at, now);
            break;
        default:
            break;
        }
    }
    // A cancelled sequence (the window lost the touch) ends every point where it is.
    if (event->type() == QEvent::TouchCancel) {
        // The loop runs over a copy because Release changes the traces, and ending a double tap
        // can Clear and erase them.
        for (const Trace& trace : std::vector<Trace>(book.Traces()))
            if (trace.down) book.Release(trace.pointId, trace.spots.back(), now);
    }
    // Accepting the event and returning true keeps Qt delivering the rest of the touch sequence to
    // this widget.
    event->accept();
    update();
    return true;
}

void TouchCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !RealMouse(event)) return;
    // The mouse is drawn as the point kMousePoint, beside any touch points.
    book.Press(kMousePoint, SpotOf(event->position()), Now());
    update();
}

void TouchCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (!RealMouse(event)) return;
    // Moves without a press change nothing, because the book's Move ignores points that are not
    // down.
    book.Move(kMousePoint, SpotOf(event->position()));
    update();
}

void TouchCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !RealMouse(event)) return;
    book.Release(kMousePoint, SpotOf(event->position()), Now());
    update();
}

void TouchCanvas::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        break;
    case Qt::Key_Space:
    case Qt::Key_C:
        book.Clear();
        update();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TouchCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Trace& trace : book.Traces()) {
        const QColor colour = QtColour(trace.colour);
        // Every trace has at least one spot, since Press starts it with one and Clear keeps the
        // last.
        QPainterPath path(QPointF(trace.spots.front().x, trace.spots.front().y));
        for (const Spot& spot : trace.spots) path.lineTo(spot.x, spot.y);
        painter.setPen(QPen(colour, kTraceWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        if (trace.down) {
            const Spot& at = trace.spots.back();
            painter.drawEllipse(QPointF(at.x, at.y), kFingerRadius, kFingerRadius);
        }
    }
    painter.setPen(Qt::white);
    QFont font = painter.font();
    // The count is drawn at double the font size, and the size is halved again for the help line.
    font.setPointSize(font.pointSize() * 2);
    painter.setFont(font);
    // Both texts keep a 16-pixel margin from the window's edges.
    const QRect text = rect().adjusted(16, 16, -16, -16);
    painter.drawText(text, Qt::AlignTop | Qt::AlignLeft, CountText());
    font.setPointSize(font.pointSize() / 2);
    painter.setFont(font);
    painter.drawText(text, Qt::AlignBottom | Qt::AlignLeft, QString::fromLatin1(kHelpText));
}

}  // namespace orv::touchprobe
