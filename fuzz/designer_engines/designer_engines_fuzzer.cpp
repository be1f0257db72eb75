// Any bytes as an engines file: every field stays within 49 characters and holds nothing the file cannot
// carry, and what is read once is written and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "designer/engines_file.h"
#include "platform/textfile.h"

using namespace meridan::designer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const EnginesContent first = parseEngines(meridan::textfile::fromDisk(bytes));
    for (const auto& engine : first.engines) {
        for (int k = 0; k < kEngineFieldCount; ++k) {
            const auto& field = engine.field(k);
            if (field.size() > kEngineFieldMaxLength || field.find_first_of(",\n") != std::string::npos)
                std::abort();
        }
    }
    const std::string written = formatEngines(first.engines);
    const EnginesContent second =
        parseEngines(meridan::textfile::fromDisk(meridan::textfile::toDisk(written)));
    if (second.engines != first.engines)
        std::abort();
    return 0;
}
