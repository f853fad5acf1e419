// Control ids of Orvane Utility's main dialog (dialog 102).
#pragma once

namespace orv::utility::id {

// Login row
inline constexpr int Customer = 1102;
// Staff, Password and LoginIn are disabled together after a granted login; Customer is not among
// them.
inline constexpr int Staff = 1103;
inline constexpr int Password = 1104;
inline constexpr int LoginIn = 1105;

// Exchanged with DialogMembers::debug.
inline constexpr int Debug = 1058;

// "Board ID/Strip ID" group
inline constexpr int BoardId = 1022;
inline constexpr int StripId = 1002;
inline constexpr int PwmPercent = 1099;
inline constexpr int DriveMode = 1100;
inline constexpr int Set = 1101;

// "Basic Test" group
inline constexpr int AllOff = 1023;
inline constexpr int AllOn = 1024;
inline constexpr int SingleColour = 1033;
inline constexpr int RedOn = 1028;
inline constexpr int GreenOn = 1029;
inline constexpr int BlueOn = 1027;
inline constexpr int MoveMinus10 = 1030;
inline constexpr int MoveMinus1 = 1031;
inline constexpr int Reset = 1038;
inline constexpr int MovePlus1 = 1034;
inline constexpr int MovePlus10 = 1032;
inline constexpr int ChasePattern = 1035;

// "Advance Test" group
inline constexpr int Delay = 1094;
inline constexpr int Red = 1095;
inline constexpr int Green = 1096;
inline constexpr int Blue = 1097;
inline constexpr int RandomColour = 1098;

// Bottom row
inline constexpr int Connect = 1025;
inline constexpr int Exit = 1026;
// Writes out and starts Flashwick; Burning starts touchprobe for a touch controller and sends the
// burn-in frame otherwise.
inline constexpr int Update = 1110;
inline constexpr int Burning = 1037;
// RecordRead is never hidden by role; only RecordWrite and RecordFormat are.
inline constexpr int RecordRead = 1107;
inline constexpr int RecordWrite = 1108;
inline constexpr int RecordFormat = 1109;

inline constexpr int DeviceLine = 1036;

// Record lines and their bitmaps
inline constexpr int RecordLine1 = 1039;
// The six lines must keep consecutive ids: they are reached as RecordLine1 + i for i from 0 to 5
// and by a loop from RecordLine1 to RecordLine6.
inline constexpr int RecordLine6 = 1044;
// The two pictures toggled per role both at login and by ApplyRoleRecordControls.
inline constexpr int RecordBitmap1 = 1113;
inline constexpr int RecordBitmap2 = 1114;

// "LED Brightness" group: edits and their spin controls
inline constexpr int LeftTop = 1115;
inline constexpr int RightTop = 1116;
inline constexpr int LeftBottom = 1117;
inline constexpr int RightBottom = 1118;
// The five zone edits run 1115 to 1119 in the order of DialogMembers::zoneBrightness; the spins
// run 1120 to 1124, so each spin is its edit's id plus five, e.g. 1119 + 5 = 1124.
inline constexpr int MiddleBottom = 1119;
inline constexpr int LeftTopSpin = 1120;
inline constexpr int MiddleBottomSpin = 1124;

// "Touch Paramters" group
inline constexpr int UsbReportMode = 1128;
inline constexpr int UsbPoints = 1132;
inline constexpr int MouseRightHold = 1129;
inline constexpr int ComProtocol = 1133;
inline constexpr int ComBaudRate = 1134;
inline constexpr int Rotation = 1001;
inline constexpr int InProtocol = 1131;
inline constexpr int InBaudRate = 1130;
inline constexpr int XSwap = 1125;
inline constexpr int YSwap = 1126;
inline constexpr int LogOn = 1127;
inline constexpr int Save = 1135;
inline constexpr int Default = 1137;
inline constexpr int TouchConnect = 1045;

// "Log File" group
inline constexpr int LogPath = 1111;
// The role tables enable LogClear and LogDiagnose by name; LogRecord is never disabled by role.
inline constexpr int LogRecord = 1139;
inline constexpr int LogClear = 1141;
inline constexpr int LogDiagnose = 1140;

// Decoration
inline constexpr int Icon = 1136;
inline constexpr int PowerSwitch = 1138;

}  // namespace orv::utility::id
