#pragma once
// Pointer positions and starting or raising the panel, on whatever desktop and process services are given.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/desktop.h"
#include "platform/process.h"

namespace meridan::extfunctions {

inline constexpr std::string_view kPanelWindowTitle = "Meridan Panel";
inline constexpr std::string_view kCommandWindowTitle = "KT_Command";
// The panel program's name in its directory ("KT_Command.exe" first in the Windows build).
inline constexpr std::string_view kPanelProgram = "KT_Command";

// "<directory>/<file name>" of the first of the panel's file names (process::programFileNames) that names a
// file there; the first of them when none does.
std::string panelProgramIn(const std::string& directory);

// point = the pointer position in screen coordinates ((0, 0) when unknown); 1 on success, else 0.
std::int32_t cursorPosition(desktop::Desktop& desktop, std::int32_t point[2]);

// point = the pointer position relative to the window's client area; 1 on success. 0 when the position is
// unknown (point (0, 0)) or the window cannot be asked (point = the screen position).
std::int32_t cursorInWindow(desktop::Desktop& desktop, desktop::WindowId window, std::int32_t point[2]);

// Starts the panel program (panelProgramIn) in directory unless the panel's window exists, then raises the
// window titled "KT_Command" if there is one. A missing directory (null) starts nothing. Failures are not
// reported.
void startOrRaisePanel(desktop::Desktop& desktop, process::ProcessControl& processes, const char* directory);

}  // namespace meridan::extfunctions
