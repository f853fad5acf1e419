#include "ui/qt/font_preload.h"

#include <fontconfig/fontconfig.h>

namespace orv::ui {

// FcInit loads the configuration once per process; Qt's font database calls it too
// and takes the loaded one.
FontConfigPreload::FontConfigPreload() : reader([] { FcInit(); }) {}

FontConfigPreload::~FontConfigPreload() {
    Wait();
}

void FontConfigPreload::Wait() {
    if (reader.joinable()) reader.join();
}

}  // namespace orv::ui
