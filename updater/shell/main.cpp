// Flashwick: the application object runs the main dialog modally; when the dialog
// ends, the program ends.
#include <QApplication>

#include "platform/platform.h"
#include "ui/qt/flashwick_window.h"
#include "updater/shell/updater_dialog.h"

namespace orv::updater {

// Stands in for the download sequences until they are built: each button tells the
// operator so, and no serial link is ever opened.
class UnbuiltOperations : public DownloadOperations {
public:
    void ClearTransferState() override {}
    void RunDownload(OperationContext& context) override { Unbuilt(context); }
    void RunErase(OperationContext& context) override { Unbuilt(context); }
    void EnterDownloadMode(OperationContext& context) override { Unbuilt(context); }
    void RestoreDefaults(OperationContext& context) override { Unbuilt(context); }
    void StopSerialLink() override {}
    bool SerialLinkRunning() const override { return false; }

private:
    static void Unbuilt(OperationContext& context) {
        context.view.ShowWarning("This operation is not available in this build.", "Error");
    }
};

class CUSB_DOZ_ARApp {
public:
    int Run(int argc, char** argv) {
        QApplication application(argc, argv);
        QApplication::setApplicationName(kProgramName);
        auto platform = platform::makeSystemPlatform();
        UnbuiltOperations operations;
        ui::FlashwickWindow window;
        CUSB_DOZ_ARDlg dialog(window, *platform, operations);
        window.setEvents(&dialog);
        dialog.OnInitDialog();
        window.exec();
        return 0;
    }
};

}  // namespace orv::updater

int main(int argc, char** argv) {
    orv::updater::CUSB_DOZ_ARApp app;
    return app.Run(argc, argv);
}
