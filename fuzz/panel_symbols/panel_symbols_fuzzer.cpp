// Any bytes as the terminal table file: at most ten named entries, names within their limit, and the model
// built from them binds connections by port without leaving its pages.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "panel/panel_model.h"
#include "panel/terminal_table.h"
#include "platform/textfile.h"

using namespace meridan::panel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const TerminalTable table = parseSymbols(meridan::textfile::fromDisk(bytes));
    if (table.entries.size() > kMaxTerminals)
        std::abort();
    for (const auto& entry : table.entries) {
        if (entry.name.empty() || entry.name.size() > kMaxTerminalNameLength)
            std::abort();
    }
    MemoryTrace trace(8);
    PanelModel model(table.entries, trace);
    for (const auto& entry : table.entries) {
        const auto page = model.OnTerminalConnected(ConnectionHandle{1}, entry.port);
        if (!page || *page >= model.pageCount() || model.page(*page).entry.port != entry.port)
            std::abort();
        if (!model.OnTerminalDisconnected(ConnectionHandle{1}, entry.port))
            std::abort();
    }
    return 0;
}
