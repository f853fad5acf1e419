// Control ids of Flashwick's dialogs (main dialog 102, Instructions dialog 100).
#pragma once

namespace orv::updater::id {

// Main dialog.
inline constexpr int Erase = 3;
inline constexpr int Browse = 1000;
inline constexpr int Download = 1001;
inline constexpr int PathLine = 1002;
inline constexpr int Progress = 1003;
inline constexpr int Connect = 1004;
inline constexpr int Default = 1005;
inline constexpr int Maker = 1006;
inline constexpr int DeviceLine = 1007;
inline constexpr int Options = 1009;
inline constexpr int HelpIcon = 1013;
inline constexpr int PortLabel = 1014;
inline constexpr int BaudLabel = 1015;
inline constexpr int Port = 1016;
inline constexpr int Baudrate = 1017;
inline constexpr int Exit = 1018;

// Instructions dialog.
inline constexpr int Ok = 1;
inline constexpr int InstructionText = 1012;

// System-menu command of the "&About Flashwick" item.
inline constexpr int AboutCommand = 16;

}  // namespace orv::updater::id
