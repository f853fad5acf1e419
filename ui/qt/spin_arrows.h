// A spin control: a pair of up/down arrows beside an edit. It does not own a value;
// each step is reported and the dialog logic writes the new value into the edit.
#pragma once

#include <QWidget>

class QToolButton;

namespace orv::ui {

class SpinArrows : public QWidget {
    Q_OBJECT
public:
    explicit SpinArrows(QWidget* parent = nullptr);

    void setRange(int lowest, int highest);
    int lowest() const { return low; }
    int highest() const { return high; }

signals:
    // +1 for the up arrow, -1 for the down arrow.
    void stepped(int delta);

private:
    QToolButton* makeArrow(Qt::ArrowType arrow, int delta, const char* name);

    int low = 0;
    int high = 100;
};

}  // namespace orv::ui
