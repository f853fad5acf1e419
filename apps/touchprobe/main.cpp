// touchprobe: the multi-touch draw test for the production line. A full-screen canvas
// that draws every touch point's trace in its own colour and shows how many points are
// down.
#include <QApplication>
#include <QScreen>

#include "cmdline/window_options.h"
#include "touchprobe/touch_canvas.h"

int main(int argc, char** argv) {
    if (auto status = orv::cmdline::HandleWindowOptions(
            {"touchprobe", "touchprobe: full-screen multi-touch draw test for the production line"}, argc, argv))
        return *status;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("touchprobe"));
    orv::touchprobe::TouchCanvas canvas;
    canvas.setWindowTitle(QStringLiteral("touchprobe"));
    // The screen's size first, for a desktop without a window manager to make it full screen.
    canvas.setGeometry(QGuiApplication::primaryScreen()->geometry());
    canvas.showFullScreen();
    return QApplication::exec();
}
