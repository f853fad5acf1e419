// touchprobe's full-screen canvas: feeds Qt's touch and mouse events into a TraceBook
// and paints its traces with the number of points down.
#pragma once

#include <QElapsedTimer>
#include <QTouchEvent>
#include <QWidget>

#include "touchprobe/trace_book.h"

namespace orv::touchprobe {

inline constexpr const char* kHelpText = "Space or C, or a two-finger double tap: clear    Esc: quit";

class TouchCanvas : public QWidget {
public:
    explicit TouchCanvas(QWidget* parent = nullptr);

    const TraceBook& Book() const { return book; }
    // The line at the top: "Touch points: N".
    QString CountText() const;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool touchEvent(QTouchEvent* event);
    TraceBook::Time Now() const;

    TraceBook book;
    QElapsedTimer clock;
};

}  // namespace orv::touchprobe
