/*
 * Builds the real Flashwick window, dialog and flash operations on a given platform and drives
 * them the way an operator would. A 5 ms timer answers modal windows as they appear, recording
 * message boxes and feeding the file chooser. Call Start first, then Browse, ChoosePort and
 * WaitForDownloadEnabled before Download. The window subclass timestamps every forward progress
 * step, and Download returns those times together with the worst event delay and the boxes seen.
 */
#include "bench/support/flashwick_rig.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>

#include <fstream>

#include "bench/support/window_probes.h"
#include "updater/shell/control_ids.h"

namespace orv::bench {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

std::string WriteFirmwareFile(const std::string& dir) {
    const std::string path = dir + "/firmware.rom";
    std::vector<char> bytes(kImageBytes);
    // Bytes derive from the index alone, so every run writes the same file; e.g. i = 300 gives
    // 3900 + 1 = 3901, stored as its low byte 61.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + i / 251);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

void TimedFlashwickWindow::SetProgressPosition(int id, int position) {
    // Only positive positions are stamped; every call still reaches the real window.
    if (position > 0) steps.push_back(Clock::now());
    FlashwickWindow::SetProgressPosition(id, position);
}

FlashwickRig::FlashwickRig(platform::Platform& platform, const std::string& settingsPath) {
    // operations is built before the dialog, which is given a reference to it.
    operations = std::make_unique<engine::flash::FlashOperations>(platform, ports, receiveThreadMessages, waiter);
    dialog = std::make_unique<updater::CUSB_DOZ_ARDlg>(window, platform, *operations, settingsPath);
    window.setEvents(dialog.get());
    // The operator at the modal windows: every box is read and closed, the file
    // chooser is answered.
    QObject::connect(&operatorHand, &QTimer::timeout, [this] { CloseModals(); });
    operatorHand.start(5);
}

FlashwickRig::~FlashwickRig() {
    // Members are destroyed after this body, the dialog before the window, so the window's events
    // pointer is cleared first.
    window.setEvents(nullptr);
}

void FlashwickRig::CloseModals() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        boxes.push_back(box->windowTitle().toStdString() + " | " + box->text().toStdString());
        // Each box is recorded as "title | text", then closed with Ok.
        box->done(QMessageBox::Ok);
    } else if (auto* chooser = qobject_cast<QFileDialog*>(modal)) {
        chooser->selectFile(QString::fromStdString(chosenFile));
        // accept is invoked by name through the meta-object system.
        QMetaObject::invokeMethod(chooser, "accept");
    }
}

void FlashwickRig::Start() {
    dialog->OnInitDialog();
    window.show();
    QApplication::processEvents();
}

void FlashwickRig::Browse(const std::string& file) {
    chosenFile = file;
    qobject_cast<QAbstractButton*>(window.control(updater::id::Browse))->click();
}

void FlashwickRig::ChoosePort(int com) {
    qobject_cast<QComboBox*>(window.control(updater::id::Port))->setCurrentIndex(com);
}

bool FlashwickRig::WaitForDownloadEnabled(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    QWidget* download = window.control(updater::id::Download);
    // Events are pumped in 20 ms slices, so timers and watch ticks run while waiting.
    while (!download->isEnabled() && clock.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return download->isEnabled();
}

DownloadRun FlashwickRig::Download() {
    window.steps.clear();
    boxes.clear();
    WindowDelayProbe probe(window);
    // The probe measures event delay while the click's handler runs; the steps and boxes are
    // copied once it returns.
    qobject_cast<QAbstractButton*>(window.control(updater::id::Download))->click();
    DownloadRun run;
    run.worstWindowDelayMs = Worst(probe.Finish());
    run.steps = window.steps;
    run.boxes = boxes;
    return run;
}

}  // namespace orv::bench
