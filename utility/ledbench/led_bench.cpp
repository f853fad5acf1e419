#include "utility/ledbench/led_bench.h"

#include <algorithm>
#include <chrono>

#include "utility/ledbench/command_frame.h"
#include "utility/shell/control_ids.h"

namespace orv::utility {

namespace {

// Packets of one strip: the first byte of the strip each starts at, and how many.
struct Packet {
    std::size_t first;
    std::uint8_t count;
};
constexpr Packet kSideStripPackets[] = {{0, 61}, {61, 61}, {122, 22}};
constexpr Packet kBottomStripPackets[] = {{0, 61}, {61, 35}};

constexpr Colour kBlack{0x00, 0x00, 0x00};
constexpr Colour kWhite{0xFF, 0xFF, 0xFF};
constexpr Colour kRed{0xFF, 0x00, 0x00};
constexpr Colour kGreen{0x00, 0xFF, 0x00};
constexpr Colour kBlue{0x00, 0x00, 0xFF};

constexpr std::uint8_t kPwmPercentByItem[] = {25, 50, 75, 100};

constexpr std::uint32_t kDelayLowest = 1;
constexpr std::uint32_t kDelayHighest = 60000;

constexpr std::uint8_t kDriveModeCode = 0x72;
constexpr std::chrono::milliseconds kSettingPause{1};
constexpr std::size_t kFillerBytes = 58;

// Roles whose SET goes out as the addressed drive-mode frame with random filler.
bool AddressedSetRole(OperatorRole role) {
    for (OperatorRole r : {3, 4, 5, 6, 7, 8, 198})
        if (role == r) return true;
    return false;
}

}  // namespace

LedBench::LedBench(ui::DialogView& view_, FramePort& frames_, DeviceState& state_,
                   const DialogMembers& members_, platform::Clock& clock_,
                   std::function<bool(bool)> updateData_)
    : view(view_),
      frames(frames_),
      state(state_),
      members(members_),
      clock(clock_),
      updateData(std::move(updateData_)) {}

bool LedBench::SendStrip(std::uint8_t code, std::span<const std::uint8_t> strip) {
    std::span<const Packet> packets;
    if (code == kLeftStrip || code == kRightStrip)
        packets = kSideStripPackets;
    else if (code == kBottomStrip)
        packets = kBottomStripPackets;
    else
        return false;

    bool sent = false;
    std::uint8_t number = 1;
    for (const Packet& packet : packets) {
        Frame& frame = frames.commandFrame;
        frame.fill(0);
        frame[0] = code;
        frame[1] = number++;
        frame[2] = packet.count;
        // A shorter buffer sends its zero padding rather than reading past its end.
        if (packet.first < strip.size()) {
            const std::size_t available = std::min<std::size_t>(packet.count, strip.size() - packet.first);
            std::copy_n(strip.begin() + static_cast<long>(packet.first), available, frame.begin() + 3);
        }
        sent = frames.SendFrame();
    }
    return sent;
}

void LedBench::Fill(const Colour& colour) {
    state.chaseRunning = 0;
    const auto paint = [&colour](std::span<std::uint8_t> strip) {
        for (std::size_t at = 0; at + 3 <= strip.size(); at += 3)
            std::copy(colour.begin(), colour.end(), strip.begin() + static_cast<long>(at));
    };
    const std::uint8_t chosen = state.stripSelection;
    if (chosen == 0 || chosen == 1) {
        paint(LeftStrip());
        SendStrip(kLeftStrip, LeftStrip());
    }
    if (chosen == 0 || chosen == 2) {
        paint(RightStrip());
        SendStrip(kRightStrip, RightStrip());
    }
    if (chosen == 0 || chosen == 3) {
        paint(BottomStrip());
        SendStrip(kBottomStrip, BottomStrip());
    }
}

void LedBench::FillAfterAllOff(const Colour& colour) {
    Fill(kBlack);
    Fill(colour);
}

void LedBench::FillColour(const Colour& colour) { Fill(colour); }

void LedBench::SingleColour() {
    Fill(kBlack);
    const Colour& colour = state.singleColourStep == 0 ? kRed : state.singleColourStep == 1 ? kGreen : kBlue;
    FillAfterAllOff(colour);
    state.singleColourStep = static_cast<std::uint8_t>(state.singleColourStep + 1);
    if (state.singleColourStep >= 3) state.singleColourStep = 0;
}

void LedBench::OnBasicTest(int id) {
    switch (id) {
    case id::AllOff: Fill(kBlack); break;
    case id::AllOn: Fill(kWhite); break;
    case id::RedOn: FillAfterAllOff(kRed); break;
    case id::GreenOn: FillAfterAllOff(kGreen); break;
    case id::BlueOn: FillAfterAllOff(kBlue); break;
    case id::SingleColour: SingleColour(); break;
    default: break;
    }
}

void LedBench::OnStripSettingChanged(int id) {
    const int item = view.ComboSelection(id);
    if (item < 0) return;  // no selection: keep the setting
    const auto index = static_cast<std::uint8_t>(item);
    switch (id) {
    case id::BoardId: state.boardSelection = index; break;
    case id::StripId: state.stripSelection = index; break;
    case id::PwmPercent:
        if (item < 4) state.pwmPercent = kPwmPercentByItem[item];
        break;
    case id::DriveMode: state.driveMode = index; break;
    default: break;
    }
}

void LedBench::CopyEditToState(int id) {
    switch (id) {
    case id::Delay:
        if (members.delay >= kDelayLowest && members.delay <= kDelayHighest)
            state.chaseDelay = members.delay;
        break;
    // The colour members are bytes, always within 0..255.
    case id::Red: state.currentColour[0] = members.red; break;
    case id::Green: state.currentColour[1] = members.green; break;
    case id::Blue: state.currentColour[2] = members.blue; break;
    default: break;
    }
}

void LedBench::OnEditUpdate(int id) {
    if (exchanging) return;
    exchanging = true;
    updateData(true);
    exchanging = false;
    CopyEditToState(id);
}

void LedBench::OnEditChanged(int id) {
    if (exchanging) return;
    exchanging = true;
    updateData(false);
    exchanging = false;
    CopyEditToState(id);
}

void LedBench::OnDebugClicked() { updateData(true); }

void LedBench::SendBare(std::initializer_list<std::uint8_t> bytes) {
    frames.commandFrame.fill(0);
    std::copy(bytes.begin(), bytes.end(), frames.commandFrame.begin());
    frames.SendFrame();
    clock.sleep(kSettingPause);
}

void LedBench::SendSetting(bool addressed) {
    if (!addressed) {
        SendBare({kDriveModeCode, state.driveMode});
        return;
    }
    std::array<std::uint8_t, 1 + kFillerBytes> parameters{state.driveMode};
    for (std::size_t i = 1; i < parameters.size(); ++i) parameters[i] = static_cast<std::uint8_t>(random());
    BuildAddressedFrame(frames.commandFrame, kLedAddress, kDriveModeCode, parameters);
    frames.SendFrame();
    clock.sleep(kSettingPause);
}

void LedBench::OnSet() {
    if (members.debug) {
        if (state.operatorRole != 0) SendSetting(AddressedSetRole(state.operatorRole));
        return;
    }
    const std::uint8_t p = state.pwmPercent;
    const std::uint8_t m = state.driveMode;
    SendBare({0x67, p, 0x00, 0x00, 0x64});
    SendBare({0x67, p, p, 0x00, 0x64});
    SendBare({0x67, p, p, p, 0x64});
    SendBare({0x71, 0x00});
    SendBare({0x71, 0x01});
    SendBare({kDriveModeCode, m});
    SendBare({0x6B, 0xE7, 0x07, 0x14, 0x01, 0x00, 0x00, 0xFF, 0x20, 0x0F, 0x00, 0x0F, 0x00, 0x00, 0x00,
              0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xC4});
    SendBare({0x71, 0x00});
}

}  // namespace orv::utility
