// Flashwick's Instructions dialog (dialog 100): the read-only instruction text 1012
// and OK 1, behind the updater's InstructionsView.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "updater/shell/updater_view.h"

namespace Ui {
class InstructionsDialog;
}

namespace orv::ui {

class InstructionsWindow : public QDialog, public updater::InstructionsView {
    Q_OBJECT
public:
    explicit InstructionsWindow(QWidget* parent = nullptr);
    ~InstructionsWindow() override;

    // Finds the form's widget whose object name is "id" followed by the id, or nullptr. It is used
    // for lookups outside the view interface.
    QWidget* control(int id) const;

    // InstructionsView
    void SetControlText(int id, const std::string& text) override;
    std::string ControlText(int id) const override;
    void CloseDialog() override;
    // Blocks until the dialog ends. The events are used only for the length of that run.
    void RunModal(DialogEvents& events) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::InstructionsDialog> form;
    // Set only while RunModal runs. While it is null, input is not forwarded.
    DialogEvents* events = nullptr;
    // Set by CloseDialog, so the close that follows is not reported as the operator's.
    bool ending = false;
};

}  // namespace orv::ui
