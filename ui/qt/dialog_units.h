// Dialog layouts are drawn in dialog units: a quarter of the dialog font's average
// character width across, an eighth of its height down.
#pragma once

class QWidget;

namespace orv::ui {

// Turns the geometry of the dialog and of each of its direct children from dialog
// units into pixels of the dialog's font, and fixes the dialog's size.
void ScaleFromDialogUnits(QWidget& dialog);

}  // namespace orv::ui
