// What a window reports to its dialog logic: control notifications, keys, close.
#pragma once

#include "ui/dialog/geometry.h"

namespace orv::ui {

enum class Key { Enter, Escape };

class DialogEvents {
public:
    virtual ~DialogEvents() = default;

    virtual void OnInitDialog() = 0;
    virtual void OnClicked(int id) = 0;
    virtual void OnDoubleClicked(int id) = 0;
    // A left-button double-click on the dialog itself, in client co-ordinates.
    virtual void OnDialogDoubleClick(Point) {}
    virtual void OnSelectionChanged(int id) = 0;
    virtual void OnTextChanged(int id) = 0;
    // A spin control stepped by delta (+1 up, -1 down).
    virtual void OnSpinDelta(int id, int delta) = 0;
    // Key pre-translation: true when the key is consumed.
    virtual bool OnKeyDown(Key key) = 0;
    // The close box.
    virtual void OnClose() = 0;
};

}  // namespace orv::ui
