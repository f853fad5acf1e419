// Flashwick's main window (dialog 102): the widgets of flashwick_dialog.ui behind the
// UpdaterView interface. It keeps no program state; it shows what the dialog logic
// sets and passes every operator action, timer tick and drop on to the logic.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QHash>
#include <QMessageBox>
#include <QTimer>
#include <map>
#include <memory>
#include <string>

#include "updater/shell/updater_view.h"

namespace Ui {
class FlashwickDialog;
}

namespace orv::ui {

class FlashwickWindow : public QDialog, public updater::UpdaterView {
    Q_OBJECT
public:
    explicit FlashwickWindow(QWidget* parent = nullptr);
    ~FlashwickWindow() override;

    // Until the logic is wired in, operator actions go nowhere.
    void setEvents(updater::UpdaterEvents* dialogEvents);
    // The widget of a control id, or nullptr.
    QWidget* control(int id) const;
    // The "&About Flashwick" item, once PrepareWindow added it.
    QAction* aboutAction() const { return about; }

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
    void SetSpinRange(int, int, int) override {}
    void FocusControl(int id) override;
    int FocusedControl() const override;
    void ShowMessage(const std::string& text, const std::string& caption) override;
    void ShowWarning(const std::string& text, const std::string& caption) override;
    std::optional<std::string> ChooseFile(const FileChooser& request) override;
    void PrepareWindow(const std::string& aboutItem) override;
    void CloseDialog() override;

    // UpdaterView
    void StartTimer(int id, std::chrono::milliseconds period) override;
    void StopTimer(int id) override;
    void SetProgressRange(int id, int lowest, int highest) override;
    void SetProgressPosition(int id, int position) override;
    void AcceptDroppedFiles(bool accept) override;
    updater::Rect ControlRect(int id) const override;
    void SetHandCursor() override;
    void ShowInformation(const std::string& text, const std::string& caption) override;
    void ShowError(const std::string& text, const std::string& caption) override;
    std::unique_ptr<updater::InstructionsView> CreateInstructionsView() override;
    void KeepAnswering() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void collectControls();
    void wireNotifications();
    // After an operator's handler: a close asked for while a transfer answered only
    // the desktop happens now.
    void closeIfAsked();
    void showProgress();

    std::unique_ptr<Ui::FlashwickDialog> form;
    QHash<int, QWidget*> controls;
    std::map<int, std::unique_ptr<QTimer>> timers;
    updater::UpdaterEvents* events = nullptr;
    QAction* about = nullptr;
    bool ending = false;
    // Inside KeepAnswering: only painting and the desktop's requests are handled.
    bool answeringOnly = false;
    bool closeAsked = false;
    QElapsedTimer lastAnswered;
    // The progress bar shows at most every kProgressEvery; the latest position waits.
    QElapsedTimer progressShown;
    QTimer progressLater;
    int progressId = 0;
    int progressPosition = 0;
};

}  // namespace orv::ui
