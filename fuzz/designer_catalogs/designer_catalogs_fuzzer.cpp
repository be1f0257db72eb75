// Any bytes as the three catalog files (objects, signals, object-signals, cut apart at 0x1E bytes): texts
// stay within their slots and every link names a signal of the catalog.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "designer/catalogs.h"

using namespace meridan::designer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view parts[3];
    std::size_t start = 0;
    for (auto& part : parts) {
        if (start > input.size())
            break;
        const std::size_t end = std::min(input.find('\x1e', start), input.size());
        part = input.substr(start, end - start);
        start = end + 1;
    }
    Catalogs catalogs;
    catalogs.replaceObjects(parseObjects(parts[0]).entries);
    catalogs.replaceSignals(parseSignals(parts[1]).entries);
    catalogs.linkObjectSignals(parts[2]);
    // Reading the links twice must give the same links, not twice as many.
    catalogs.linkObjectSignals(parts[2]);
    std::size_t links = 0;
    for (const auto& object : catalogs.objects()) {
        if (object.name.size() > kCatalogNameMaxLength || object.label.size() > kCatalogLabelMaxLength)
            std::abort();
        for (const SignalEntry* signal : catalogs.linkedSignals(object)) {
            if (catalogs.signalByNumber(signal->number) != signal)
                std::abort();
            ++links;
        }
    }
    for (const auto& signal : catalogs.signalEntries()) {
        if (signal.name.size() > kCatalogNameMaxLength || signal.label.size() > kCatalogLabelMaxLength)
            std::abort();
    }
    if (links > parts[2].size())
        std::abort();
    return 0;
}
