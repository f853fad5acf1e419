// Overwrites a text where it lies before letting it go, so that a secret (the PW edit's
// text) leaves no copy in memory the allocator hands back.
#pragma once

#include <string.h>  // explicit_bzero: a store the compiler may not drop

#include <string>

namespace orv::ui {

inline void WipeText(std::string& text) {
    explicit_bzero(text.data(), text.size());
    text.clear();
}

}  // namespace orv::ui
