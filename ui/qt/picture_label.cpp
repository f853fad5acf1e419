/*
 * Turns left-button releases inside the label into clicked, and left double clicks into
 * doubleClicked.
 */
#include "ui/qt/picture_label.h"

#include <QMouseEvent>

namespace orv::ui {

PictureLabel::PictureLabel(QWidget* parent) : QLabel(parent) {}

void PictureLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // A double click arrives as press, release, double-click, release. The last release is
        // swallowed, so the operator sees one clicked followed by doubleClicked.
        const bool secondOfDouble = releaseEndsDoubleClick;
        releaseEndsDoubleClick = false;
        // A release after dragging off the label is no click.
        if (!secondOfDouble && rect().contains(event->position().toPoint())) {
            emit clicked();
        }
    }
    QLabel::mouseReleaseEvent(event);
}

void PictureLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        releaseEndsDoubleClick = true;
        emit doubleClicked();
    }
    QLabel::mouseDoubleClickEvent(event);
}

}  // namespace orv::ui
