/*
 * Builds a column of two auto-repeating arrow buttons that report +1 or -1 through stepped. The
 * range is only stored, for the logic to read back.
 */
#include "ui/qt/spin_arrows.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace orv::ui {

SpinArrows::SpinArrows(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeArrow(Qt::UpArrow, +1, "Up"));
    column->addWidget(makeArrow(Qt::DownArrow, -1, "Down"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

void SpinArrows::setRange(int lowest, int highest) {
    low = lowest;
    high = highest;
}

QToolButton* SpinArrows::makeArrow(Qt::ArrowType arrow, int delta, const char* name) {
    auto* button = new QToolButton(this);
    button->setArrowType(arrow);
    button->setAccessibleName(QString::fromLatin1(name));
    // Holding an arrow repeats clicked, and each repeat is one more step.
    button->setAutoRepeat(true);
    // The keyboard stays in the edit beside the arrows.
    button->setFocusPolicy(Qt::NoFocus);
    // The size is fixed in pixels, so the pair stays a narrow column beside its edit.
    button->setFixedSize(18, 12);
    // Delta is captured per button, so one lambda shape serves both arrows.
    connect(button, &QToolButton::clicked, this, [this, delta] { emit stepped(delta); });
    return button;
}

}  // namespace orv::ui
