// orv-utility-screenshot: renders Orvane Utility's window, as it looks with a touch
// controller connected, into a PNG. Usage: orv-utility-screenshot OUT.png [--record]
// (--record also fills and shows the record lines). Needs a display: use xvfb-run -a.
#include <QApplication>
#include <QPixmap>
#include <cstdio>
#include <cstring>

#include "ui/qt/utility_window.h"
#include "utility/shell/control_ids.h"

namespace {

void fillRecordLines(orv::ui::UtilityWindow& window) {
    namespace id = orv::utility::id;
    const char* lines[] = {"P/N: 1100-2965-5023-1", "S/N: 5A1F-0C33-9E02-7B40",
                           "Date: 2022-6-18 14:5:9", "INFO: 0-11-22-33-44-55-66-77-1",
                           "Staff: operator7\r\n", "Customer: orvane-line-2\r\n"};
    for (int line = 0; line < 6; ++line) {
        window.ShowControl(id::RecordLine1 + line, true);
        window.SetControlText(id::RecordLine1 + line, lines[line]);
    }
    window.ShowControl(id::RecordBitmap1, true);
    window.SetControlText(id::DeviceLine,
                          "Device Info\xEF\xBC\x9AUSB\\VID_2965&PID_5023\\6&1D2C0A3B&0&0000\r\n");
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [--record]\n", argv[0]);
        return 2;
    }
    orv::ui::UtilityWindow window;
    window.SetTitle("Orvane Utility V220618 :)  Touch Controller connected");
    if (argc > 2 && std::strcmp(argv[2], "--record") == 0) {
        fillRecordLines(window);
    }
    window.show();
    QApplication::processEvents();
    if (!window.grab().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%dx%d\n", window.width(), window.height());
    return 0;
}
