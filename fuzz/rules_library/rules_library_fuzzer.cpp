// Any bytes as a library Distribute checks: reading its kind and exports never leaves the bytes, and a file
// that exports the entry point is an ELF file or a Windows DLL (the DLL's machine is Distribute's check, not
// the reader's). The corpus holds minimal libraries of both kinds that export it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "rules/library_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto kind = meridan::rules::elfKind(bytes);
    const bool exports = meridan::rules::elfExportsFunction(bytes, "MT4_SetEntryRules");
    if (exports && !kind)
        std::abort();
    if (kind && kind->bits != 32 && kind->bits != 64)
        std::abort();
    if (meridan::rules::peExportsFunction(bytes, "MT4_SetEntryRules") && !bytes.starts_with("MZ"))
        std::abort();
    return 0;
}
