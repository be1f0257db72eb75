#pragma once
// Pointer positions and starting or raising the panel, on whatever desktop and process services are given.
#include <cstdint>
#include <string_view>

#include "platform/desktop.h"
#include "platform/process.h"

namespace meridan::extfunctions {

inline constexpr std::string_view kPanelWindowTitle = "Meridan Panel";
inline constexpr std::string_view kCommandWindowTitle = "KT_Command";
// The panel program's file name in its directory.
inline constexpr std::string_view kPanelProgram = "KT_Command";

// point = the pointer position in screen coordinates ((0, 0) when unknown); 1 on success, else 0.
std::int32_t cursorPosition(desktop::Desktop& desktop, std::int32_t point[2]);

// point = the pointer position relative to the window's client area; 1 on success. 0 when the position is
// unknown (point (0, 0)) or the window cannot be asked (point = the screen position).
std::int32_t cursorInWindow(desktop::Desktop& desktop, desktop::WindowId window, std::int32_t point[2]);

// Starts "<directory>/KT_Command" in directory unless the panel's window exists, then raises the window
// titled "KT_Command" if there is one. A missing directory (null) starts nothing. Failures are not reported.
void startOrRaisePanel(desktop::Desktop& desktop, process::ProcessControl& processes, const char* directory);

}  // namespace meridan::extfunctions
