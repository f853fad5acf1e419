// Orvane Utility's main window (dialog 102): the widgets of utility_dialog.ui behind the
// DialogView interface. The window keeps no program state of its own; it shows what
// the dialog logic sets and passes every operator action on to the logic's events.
#pragma once

#include <QDialog>
#include <QHash>
#include <QMessageBox>
#include <memory>
#include <optional>
#include <string>

#include "ui/dialog/dialog_events.h"
#include "ui/dialog/dialog_view.h"

namespace Ui {
class UtilityDialog;
}

namespace orv::ui {

class UtilityWindow : public QDialog, public DialogView {
    Q_OBJECT
public:
    explicit UtilityWindow(QWidget* parent = nullptr);
    ~UtilityWindow() override;

    // Until the logic is wired in, operator actions go nowhere.
    void setEvents(DialogEvents* dialogEvents);
    // The widget of a control id, or nullptr.
    QWidget* control(int id) const;

    // DialogView
    void SetTitle(const std::string& title) override;
    std::string Title() const override;
    void EnableControl(int id, bool enabled) override;
    bool IsControlEnabled(int id) const override;
    void ShowControl(int id, bool visible) override;
    bool IsControlVisible(int id) const override;
    void SetControlText(int id, const std::string& text) override;
    std::string ControlText(int id) const override;
    void SetComboSelection(int id, int index) override;
    int ComboSelection(int id) const override;
    void SetChecked(int id, bool checked) override;
    bool IsChecked(int id) const override;
    void SetSpinRange(int id, int lowest, int highest) override;
    Rect ControlRect(int id) const override;
    void FocusControl(int id) override;
    int FocusedControl() const override;
    void ShowMessage(const std::string& text, const std::string& caption) override;
    void ShowWarning(const std::string& text, const std::string& caption) override;
    std::optional<std::string> ChooseFile(const FileChooser& request) override;
    void PrepareWindow(const std::string& aboutItem) override;
    void CloseDialog() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void collectControls();
    void wireNotifications();
    void showAbout();

    std::unique_ptr<Ui::UtilityDialog> form;
    QHash<int, QWidget*> controls;
    DialogEvents* events = nullptr;
};

}  // namespace orv::ui
