// A static picture that reports clicks and double clicks, like a notifying static
// control: the power symbol and the program icon of the utility's dialog.
#pragma once

#include <QLabel>

namespace orv::ui {

class PictureLabel : public QLabel {
    Q_OBJECT
public:
    explicit PictureLabel(QWidget* parent = nullptr);

signals:
    void clicked();
    void doubleClicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // The release that ends a double click is not a second click.
    bool releaseEndsDoubleClick = false;
};

}  // namespace orv::ui
