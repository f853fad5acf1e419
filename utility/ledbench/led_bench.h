// The LED bench: strip frames, the Basic Test fills, and the strip settings of the
// "Board ID/Strip ID" and "Advance Test" groups with the SET button.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <random>
#include <span>

#include "platform/clock.h"
#include "ui/dialog/dialog_view.h"
#include "utility/ledbench/frame_port.h"
#include "utility/shell/device_state.h"
#include "utility/shell/dialog_members.h"

namespace orv::utility {

inline constexpr std::uint8_t kLeftStrip = 0x62;
inline constexpr std::uint8_t kRightStrip = 0x63;
inline constexpr std::uint8_t kBottomStrip = 0x64;

inline constexpr std::size_t kLeftStripBytes = 144;
inline constexpr std::size_t kRightStripBytes = 144;
inline constexpr std::size_t kBottomStripBytes = 96;
inline constexpr std::size_t kStripRunBytes = kLeftStripBytes + kRightStripBytes + kBottomStripBytes;

using Colour = std::array<std::uint8_t, 3>;  // red, green, blue

// Random Color's generator and SET's filler; never seeded, so every run draws the
// same sequence.
using ColourGenerator = std::minstd_rand;

class LedBench {
public:
    // updateData(true) pulls every member-bound control into its member with the
    // prompts, updateData(false) pushes every member into its control.
    LedBench(ui::DialogView& view, FramePort& frames, DeviceState& state, const DialogMembers& members,
             platform::Clock& clock, std::function<bool(bool)> updateData);

    // Sends one strip's packets; the result of the last one. Other codes send nothing.
    bool SendStrip(std::uint8_t code, std::span<const std::uint8_t> strip);

    // Basic Test buttons: All LEDs Off/On, Red, Green, Blue LEDs On, Single LED Color.
    void OnBasicTest(int id);
    // Sets every LED of the chosen strips to colour and sends them (Random Color's fill).
    void FillColour(const Colour& colour);

    // Selection change of Board ID, Strip ID, PWM Percent or Drive Mode.
    void OnStripSettingChanged(int id);
    // Delay, Red, Green or Blue edit: text about to be shown, and text changed.
    void OnEditUpdate(int id);
    void OnEditChanged(int id);
    void OnDebugClicked();
    void OnSet();

    std::span<std::uint8_t, kLeftStripBytes> LeftStrip() { return std::span(stripRun).first<kLeftStripBytes>(); }
    std::span<std::uint8_t, kRightStripBytes> RightStrip() {
        return std::span(stripRun).subspan<kLeftStripBytes, kRightStripBytes>();
    }
    std::span<std::uint8_t, kBottomStripBytes> BottomStrip() { return std::span(stripRun).last<kBottomStripBytes>(); }

    // Left, right and bottom strip one after the other: LED n starts at byte 3n.
    std::array<std::uint8_t, kStripRunBytes> stripRun{};
    ColourGenerator random;

private:
    void Fill(const Colour& colour);
    void FillAfterAllOff(const Colour& colour);
    void SingleColour();
    void CopyEditToState(int id);
    void SendSetting(bool addressed);
    void SendBare(std::initializer_list<std::uint8_t> bytes);

    ui::DialogView& view;
    FramePort& frames;
    DeviceState& state;
    const DialogMembers& members;
    platform::Clock& clock;
    std::function<bool(bool)> updateData;
    bool exchanging = false;  // a member exchange is running; its own text changes are not handled
};

}  // namespace orv::utility
