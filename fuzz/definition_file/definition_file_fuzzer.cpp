// The input is a set of files separated by NUL bytes: the first is "main.def", the following ones "f1.def",
// "f2.def", ... and "t.xlt" is the second. Includes and translation files name them. What is read is
// applied to a context whose host registered the names "h" (handler) and "c" (callback). Servers are left
// out of the applying: their names would be looked up in the DNS.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "deffile/apply.h"
#include "messaging/context.h"

using namespace meridan::messaging;

namespace {

void handler(Message*, Connection*, void*) {}
void callback(Connection*, void*) {}

std::map<std::string, std::string> filesOf(const std::uint8_t* data, std::size_t size) {
    std::map<std::string, std::string> files;
    const std::string all(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    for (int index = 0;; ++index) {
        const std::size_t end = all.find('\0', start);
        const std::string name = index == 0   ? "main.def"
                                 : index == 1 ? "t.xlt"
                                              : "f" + std::to_string(index - 1) + ".def";
        files[name] = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos)
            return files;
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::map<std::string, std::string> files = filesOf(data, size);
    DefinitionSources sources;
    int reads = 0;
    sources.readFile = [&](const std::string& path) -> std::optional<std::string> {
        ++reads;
        const auto it = files.find(path);
        return it == files.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    sources.isHandler = [](std::string_view name) { return name == "h"; };
    sources.isCallback = [](std::string_view name) { return name == "c"; };
    DefinitionResult result = parseDefinitions("main.def", sources);
    if (reads > kMaxDefinitionFilesRead + 1)
        std::abort();  // includes (and one failed open) stay within their bound
    if (result.failure && (result.failure->file.empty() || result.failure->text().back() != '\n'))
        std::abort();

    MessagingContext context;
    context.registerHandlerName("h", handler, nullptr);
    context.registerCallbackName("c", callback, nullptr);
    context.registry().declareBuiltInClasses();
    result.set.servers.clear();
    deffile::apply(context, result.set);
    if (context.definitions().applications().size() != result.set.applications.size())
        std::abort();
    return 0;
}
