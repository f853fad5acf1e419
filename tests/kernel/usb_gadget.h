// A USB device made in the running kernel through configfs on a device controller
// (dummy_hcd's, here): one HID function (usb_f_hid) with the report descriptor, lengths
// and USB ids of a simulator model, answered by that model on a thread of its own
// through /dev/hidgN. The host side takes it through usbcore, usbhid and hidraw as a
// device plugged into the controller's own port. A model that restarts in download
// mode comes back in the same port as the download-mode device.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "sim/models/device_model.h"

namespace orv::kerneltest {

// The device controllers of the running kernel (/sys/class/udc), in name order.
std::vector<std::string> DeviceControllers();

struct GadgetSpec {
    std::string name;    // the configfs folder under usb_gadget
    std::string udc;     // the device controller it is plugged into, "dummy_udc.0"
    std::string serial;  // the USB serial number
    std::uint8_t reportId = 0;  // of the model's frames: byte 0 of each
    // When set: the first output report it holds for unplugs the gadget (its
    // controller unbound) instead of being answered.
    std::function<bool(std::span<const std::uint8_t> output)> unplugWhen;
};

class UsbGadget {
public:
    // Makes the gadget, plugs it in and answers its output reports with model, which
    // belongs to the gadget's thread until Stop; ok() tells whether it all worked.
    UsbGadget(GadgetSpec spec, std::unique_ptr<sim::DeviceModel> model);
    ~UsbGadget();
    UsbGadget(const UsbGadget&) = delete;
    UsbGadget& operator=(const UsbGadget&) = delete;

    // Whether the making and every restart worked, and what went wrong if not; read
    // after Stop for the restarts.
    bool ok() const { return problem.empty(); }
    const std::string& Problem() const { return problem; }

    // Whether unplugWhen unplugged it.
    bool Unplugged() const { return unplugged; }
    // How often it restarted in download mode.
    int Restarts() const { return restarts; }

    // Unplugs and stops answering: the model is the caller's again.
    void Stop();
    // The model now answering (the download-mode device after a restart).
    sim::DeviceModel& Model() { return *model; }

private:
    void Make();
    void Configure();  // the identity and reports of the model, linked into the configuration
    void Bind();       // plugged into the controller; the node opened
    void Unbind();     // unplugged; the controller forgets the gadget
    void Serve();
    void Answer(std::span<const std::uint8_t> output);
    void Restart(std::unique_ptr<sim::DeviceModel> next);
    void Remove();
    // Helpers that note the first failure in problem.
    void Folder(const std::string& path);
    void Put(const std::string& path, std::span<const std::uint8_t> bytes);
    void Text(const std::string& path, const std::string& value);

    const GadgetSpec spec;
    const std::string dir;  // the gadget's configfs folder
    std::string problem;
    std::unique_ptr<sim::DeviceModel> model;
    std::mutex binding;  // a restart's rebinding against Stop's unbinding
    bool stopping = false;
    int fd = -1;  // /dev/hidgN
    int stopFd = -1;
    std::atomic<bool> unplugged{false};
    std::atomic<int> restarts{0};
    std::thread server;
};

}  // namespace orv::kerneltest
