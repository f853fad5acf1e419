// touchprobe: the multi-touch draw test for the production line. A full-screen canvas
// that draws every touch point's trace in its own colour and shows how many points are
// down.
#include <QApplication>
#include <QScreen>

#include "touchprobe/touch_canvas.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("touchprobe"));
    orv::touchprobe::TouchCanvas canvas;
    canvas.setWindowTitle(QStringLiteral("touchprobe"));
    // The screen's size first, for a desktop without a window manager to make it full screen.
    canvas.setGeometry(QGuiApplication::primaryScreen()->geometry());
    canvas.showFullScreen();
    return QApplication::exec();
}
