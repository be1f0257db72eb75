// Feeds arbitrary bytes as a translation file, twice: into fresh tables and again over what the first load
// made (the second load adds to the same table). The bijective flag must always tell the truth about the
// maps, and a built-in table must never change.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "messaging/code_tables.h"

using namespace meridan::messaging;

namespace {

bool reallyBijective(const CodeTable& table) {
    for (int v = 0; v < 256; ++v) {
        if (table.backward()[table.forward()[static_cast<std::size_t>(v)]] != v)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ByteMap frenchBefore = builtInCodeTables()[0].forward();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CodeTables tables;
    for (int round = 0; round < 2; ++round) {
        const CodeTable* table = tables.loadText(text, "fuzz");
        if (table == nullptr)
            continue;
        if (table->isBijective() != reallyBijective(*table) ||
            table->firstSet().size() > kMaxCharacterSetName ||
            table->secondSet().size() > kMaxCharacterSetName || tables.own().size() != 1)
            std::abort();
    }
    if (builtInCodeTables()[0].forward() != frenchBefore)
        std::abort();
    return 0;
}
