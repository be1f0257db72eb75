#include "desktop_calls.h"

#include <filesystem>
#include <string>

namespace meridan::extfunctions {

std::string panelProgramIn(const std::string& directory) {
    const auto names = process::programFileNames(kPanelProgram);
    std::string first;
    for (const std::string& name : names) {
        std::string program = directory + '/' + name;
        std::error_code error;
        if (std::filesystem::is_regular_file(program, error))
            return program;
        if (first.empty())
            first = std::move(program);
    }
    return first;
}

std::int32_t cursorPosition(desktop::Desktop& desktop, std::int32_t point[2]) {
    const auto position = desktop.pointerPosition();
    const desktop::Point p = position.value_or(desktop::Point{});
    point[0] = p.x;
    point[1] = p.y;
    return position ? 1 : 0;
}

std::int32_t cursorInWindow(desktop::Desktop& desktop, desktop::WindowId window, std::int32_t point[2]) {
    if (!cursorPosition(desktop, point))
        return 0;
    // A window that cannot be asked leaves the screen position, and the caller learns that it is not a
    // client position from the result.
    const auto client = desktop.screenToClient(window, {point[0], point[1]});
    if (!client)
        return 0;
    point[0] = client->x;
    point[1] = client->y;
    return 1;
}

void startOrRaisePanel(desktop::Desktop& desktop, process::ProcessControl& processes, const char* directory) {
    if (directory && !desktop.findTopLevelWindow(kPanelWindowTitle)) {
        // Started in its own directory, where it keeps its files; not waited for.
        processes.start({panelProgramIn(directory)}, directory);
    }
    if (const auto window = desktop.findTopLevelWindow(kCommandWindowTitle))
        desktop.raiseWindow(*window);
}

}  // namespace meridan::extfunctions
