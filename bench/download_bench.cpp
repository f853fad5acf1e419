// The download path: host time per package exchange against the in-process device,
// and bytes per second over a pseudo-terminal with the device pacing at 115,200 baud,
// as a fraction of the wire limit (64 + 64 bytes at 10 bits a byte per 55 data bytes).
#include <benchmark/benchmark.h>

#include "link/hid_finder.h"
#include "platform/linux/termios_port.h"
#include "sim/devsim/serial_device.h"
#include "sim/inproc_platform.h"
#include "sim/models/updater_devices.h"
#include "link/download_link.h"
#include "link/serial_ports.h"

namespace orv {
namespace {

class NoMessages : public MessageSink {
public:
    void Show(const RomMessage&) override {}
};

// Sends every package of a plan again and again, counting data bytes.
void SendPackages(benchmark::State& state, DownloadLink& link) {
    std::uint16_t page = 0;
    std::uint16_t package = 0;
    std::int64_t dataBytes = 0;
    for (auto _ : state) {
        if (!link.SendDataPackage(page, package) || link.ReadReply() != 0x82) {
            state.SkipWithError("package not acknowledged");
            break;
        }
        dataBytes += PackageLength(link.plan, package);
        if (++package == link.plan.packagesPerPage) {
            package = 0;
            page = static_cast<std::uint16_t>((page + 1) % link.plan.pageCount);
        }
    }
    state.SetBytesProcessed(dataBytes);
}

// Plans and starts a transfer of the whole image on a 0x0288 device's pages.
bool StartTransfer(DownloadLink& link, RomImage& rom) {
    rom.dataLength = 100 * 1024;
    if (!link.SendCommand(dfu::kReady) || link.ReadReply() != 0x80) return false;
    if (PlanPages(link.plan, rom.dataLength, GetLe32(link.replyBuffer, dfu::kPageLengthAt))) return false;
    link.plan.startAddress = GetLe32(link.replyBuffer, dfu::kAppStartAt);
    link.plan.endAddress = link.plan.startAddress + GetLe32(link.replyBuffer, dfu::kAppLengthAt);
    return link.SendCommand(dfu::kStart) && link.ReadReply() == 0x81;
}

void BM_UsbPackageExchange(benchmark::State& state) {
    sim::InProcessPlatform platform;
    platform.bus.add<sim::DownloadDevice>();
    HidLink hid{platform.hid(), LinkFlavor::Updater};
    HidFinder finder{platform.hid(), hid};
    finder.FindByVendor(0xDF50, 0xDF50);
    platform.bus.setTraceSink([](const sim::TraceEntry&) {});  // keep no trace
    platform::TermiosPorts ports;
    NoMessages messages;
    SerialLink serial{ports, messages};
    ConditionReplyWaiter waiter;
    DeviceCensus census;
    census.downloadCount = 1;
    RomImage rom;
    DownloadLink link{hid, serial, census, rom, messages, waiter};
    if (!StartTransfer(link, rom)) return state.SkipWithError("transfer did not start");
    SendPackages(state, link);
}
BENCHMARK(BM_UsbPackageExchange);

void BM_SerialPackagesAt115200(benchmark::State& state) {
    sim::SerialDevice device(std::make_unique<sim::DownloadDevice>());
    std::string error;
    if (!device.Start(error)) return state.SkipWithError(error.c_str());
    const IniFile settings = IniFile::Parse("[COM_PORTS]\nCOM1=" + device.PortPath() + "\n");
    platform::TermiosPorts ports;
    NoMessages messages;
    SerialLink serial{ports, messages};
    serial.OpenSerial(SerialDevicePath("COM1", settings).value_or(""), 7);
    sim::InProcessPlatform platform;
    HidLink hid{platform.hid(), LinkFlavor::Updater};
    ConditionReplyWaiter waiter;
    DeviceCensus census;
    RomImage rom;
    DownloadLink link{hid, serial, census, rom, messages, waiter};
    if (!serial.Running() || !StartTransfer(link, rom)) return state.SkipWithError("serial link did not start");
    SendPackages(state, link);
    constexpr double kWireLimit = 55.0 * 115200.0 / ((64 + 64) * 10);  // data bytes per second
    state.counters["of_wire_limit"] = benchmark::Counter(
        static_cast<double>(state.bytes_processed()) / kWireLimit, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SerialPackagesAt115200)->UseRealTime()->MinTime(1.0);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
