/*
 * Converts a dialog laid out in dialog units into pixels taken from its font's metrics.
 */
#include "ui/qt/dialog_units.h"

#include <QFontMetrics>
#include <QWidget>

namespace orv::ui {

void ScaleFromDialogUnits(QWidget& dialog) {
    const QFontMetrics metrics(dialog.font());
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Average width of the 52 letters, quartered: an alphabet 520 pixels wide gives 10 pixels a
    // letter, so 2.5 pixels per unit across.
    const double across = metrics.horizontalAdvance(alphabet) / double(alphabet.size()) / 4.0;
    const double down = metrics.height() / 8.0;
    const auto scaled = [across, down](const QRect& units) {
        return QRect(qRound(units.x() * across), qRound(units.y() * down), qRound(units.width() * across),
                     qRound(units.height() * down));
    };
    // Only direct children are scaled; deeper widgets keep the geometry they have within their
    // parent.
    for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->setGeometry(scaled(child->geometry()));
    }
    dialog.setFixedSize(scaled(QRect(QPoint(0, 0), dialog.size())).size());
}

}  // namespace orv::ui
