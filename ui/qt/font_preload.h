// Reads the desktop's font configuration on a second thread while the application
// object connects to the display. The first widget with text needs it, and reading it
// (some sixty XML files) costs about as much as loading and starting Qt itself.
#pragma once

#include <thread>

namespace orv::ui {

class FontConfigPreload {
public:
    FontConfigPreload();
    ~FontConfigPreload();
    FontConfigPreload(const FontConfigPreload&) = delete;
    FontConfigPreload& operator=(const FontConfigPreload&) = delete;

    // Call before the first widget is built: Qt then finds the configuration loaded
    // instead of reading it a second time alongside.
    void Wait();

private:
    std::thread reader;
};

}  // namespace orv::ui
