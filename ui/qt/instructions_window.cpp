/*
 * Puts the Instructions form behind the InstructionsView calls. RunModal hands the logic's events
 * to the window, lets the logic fill the dialog in OnInitDialog, and blocks in exec until the
 * dialog ends. The OK button, Escape, Enter and a close from the desktop each go to the logic as
 * events. The ending flag keeps the close that CloseDialog causes from being reported back as if
 * the operator had closed the window.
 */
#include "ui/qt/instructions_window.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include "ui/qt/dialog_units.h"
#include "updater/shell/control_ids.h"
#include "ui_instructions_dialog.h"

namespace orv::ui {

InstructionsWindow::InstructionsWindow(QWidget* parent)
    : QDialog(parent), form(std::make_unique<Ui::InstructionsDialog>()) {
    form->setupUi(this);
    ScaleFromDialogUnits(*this);
    // Names for assistive tools: the text box takes the dialog's own title as its name.
    form->id1->setAccessibleName(QStringLiteral("OK"));
    form->id1012->setAccessibleName(windowTitle());
    // The OK button reports control id Ok to the logic. A click while no events are set, before
    // RunModal or after it returns, goes nowhere.
    connect(form->id1, &QPushButton::clicked, this, [this] {
        if (events) events->OnClicked(updater::id::Ok);
    });
}

InstructionsWindow::~InstructionsWindow() = default;

QWidget* InstructionsWindow::control(int id) const {
    // The form's widgets are named "id" followed by their control id, so 1012 finds id1012. An id
    // with no such widget gives nullptr.
    return findChild<QWidget*>(QStringLiteral("id%1").arg(id));
}

void InstructionsWindow::SetControlText(int id, const std::string& text) {
    // Every other id is ignored. CR-LF line ends become plain newlines for the text box, and
    // ControlText turns them back, so text set with CR-LF reads back with CR-LF.
    if (id == updater::id::InstructionText) form->id1012->setPlainText(QString::fromStdString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

std::string InstructionsWindow::ControlText(int id) const {
    if (id != updater::id::InstructionText) return {};
    return form->id1012->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n")).toStdString();
}

void InstructionsWindow::CloseDialog() {
    // Set before done, so that closeEvent, if it runs while the dialog ends, does not pass OnClose
    // to the logic.
    ending = true;
    done(QDialog::Accepted);
}

void InstructionsWindow::RunModal(DialogEvents& dialogEvents) {
    // Events are set before OnInitDialog, so input during the modal loop reaches the logic. They
    // are cleared once exec returns, so later input is not forwarded.
    events = &dialogEvents;
    events->OnInitDialog();
    exec();
    events = nullptr;
}

void InstructionsWindow::keyPressEvent(QKeyEvent* event) {
    // Escape, Return and keypad Enter go to the logic as its two dialog keys, instead of QDialog's
    // own reject and default-button handling. Other keys, and every key while no events are set,
    // take QDialog's path.
    if (events && (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        events->OnKeyDown(event->key() == Qt::Key_Escape ? Key::Escape : Key::Enter);
        return;
    }
    QDialog::keyPressEvent(event);
}

void InstructionsWindow::closeEvent(QCloseEvent* event) {
    // A close by the operator or the desktop is told to the logic, but one caused by CloseDialog
    // is not. The event is accepted in both cases, so the window closes.
    if (events && !ending) events->OnClose();
    event->accept();
}

}  // namespace orv::ui
