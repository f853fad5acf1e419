/*
 * Shows the colours of every LED controller model on the bus in a Qt window. A 50 ms timer polls
 * the bus, copying each LedController's colour bytes under the bus lock through withModel. It
 * repaints only when the set of devices or any colour changed. Each controller draws as a title
 * row plus three strips of circles, laid out with the same constants as the window's minimum size.
 * RunWithLedWindow runs the simulator server on its own thread while the Qt event loop keeps the
 * main one, and either side ending stops the other.
 */
#include "sim/devsim/led_window.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <thread>

namespace orv::sim {

namespace {

constexpr int kPollMs = 50;
constexpr int kLedSize = 14;
constexpr int kLedPitch = 17;
constexpr int kMargin = 10;
constexpr int kLabelWidth = 90;
constexpr int kRowHeight = 24;

struct StripRow {
    const char* name;
    std::size_t firstLed;
    std::size_t leds;
};
// The rows cover 48+48+32 = 128 LEDs at three bytes each. Colour bytes are indexed (firstLed+n)*3,
// so the first Bottom LED reads bytes 288 to 290.
constexpr StripRow kRows[] = {{"Left (48)", 0, 48}, {"Right (48)", 48, 48}, {"Bottom (32)", 96, 32}};
// Each controller takes 24 × (1 + 3) + 10 = 106 pixels: a title row, three strip rows and a
// margin.
constexpr int kDeviceHeight = kRowHeight * (1 + static_cast<int>(std::size(kRows))) + kMargin;

}  // namespace

LedWindow::LedWindow(DeviceBus& bus_, QWidget* parent) : QWidget(parent), bus(bus_) {
    setWindowTitle("orvane-devsim: LED strips");
    // The width fits the 48-LED rows: 2 × 10 + 90 + 48 × 17 = 926 pixels.
    setMinimumSize(2 * kMargin + kLabelWidth + 48 * kLedPitch, kMargin + kDeviceHeight);
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] { poll(); });
    timer->start(kPollMs);
    poll();
}

void LedWindow::poll() {
    std::vector<Shown> now;
    for (DeviceId device : bus.devices()) {
        bus.withModel(device, [&](DeviceModel& model) {
            if (const auto* led = dynamic_cast<const LedController*>(&model))
                now.push_back({device, led->colourBytes()});
        });
    }
    // Devices are compared in order, so a change of which controllers are on the bus counts as a
    // change too.
    const bool changed = now.size() != shown.size() ||
                         !std::equal(now.begin(), now.end(), shown.begin(), [](const Shown& a, const Shown& b) {
                             return a.device == b.device && a.colours == b.colours;
                         });
    if (!changed) return;
    shown = std::move(now);
    // Example: two controllers need 10 + 2 × 106 = 222 pixels. With none, room for one block
    // remains for the message.
    setMinimumHeight(kMargin + kDeviceHeight * std::max<int>(1, static_cast<int>(shown.size())));
    update();
}

void LedWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(40, 40, 40));
    painter.setPen(Qt::white);
    if (shown.empty()) {
        painter.drawText(rect(), Qt::AlignCenter, "No LED controller on the bus");
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    int top = kMargin;
    for (const Shown& device : shown) {
        painter.setPen(Qt::white);
        painter.drawText(kMargin, top, width() - 2 * kMargin, kRowHeight, Qt::AlignVCenter,
                         QString("LED controller, device %1").arg(device.device));
        top += kRowHeight;
        for (const StripRow& row : kRows) {
            painter.setPen(Qt::white);
            painter.drawText(kMargin, top, kLabelWidth, kRowHeight, Qt::AlignVCenter, row.name);
            painter.setPen(QColor(90, 90, 90));
            for (std::size_t n = 0; n < row.leds; ++n) {
                const std::size_t at = (row.firstLed + n) * 3;
                painter.setBrush(QColor(device.colours[at], device.colours[at + 1], device.colours[at + 2]));
                // Example: LED 3 of a row starts at x = 10 + 90 + 3 × 17 = 151, centred vertically
                // in the 24-pixel row.
                painter.drawEllipse(kMargin + kLabelWidth + static_cast<int>(n) * kLedPitch,
                                    top + (kRowHeight - kLedSize) / 2, kLedSize, kLedSize);
            }
            top += kRowHeight;
        }
        top += kMargin;
    }
}

void RunWithLedWindow(DeviceBus& bus, DevsimServer& server, int& argc, char** argv) {
    QApplication application(argc, argv);
    LedWindow window(bus);
    window.show();
    std::thread serving([&server] {
        server.run();
        // Queued so quit runs on the GUI thread's event loop, not on this server thread.
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    application.exec();
    // Stops the server when the window closed first, then waits for its thread before the bus and
    // server go.
    server.stop();
    serving.join();
}

}  // namespace orv::sim
