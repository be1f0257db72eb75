/*
 * Turns a parsed definition set into records of a messaging context: classes and their typed
 * fields go to the registry, inline tables and translation texts to the code tables, and systems,
 * servers, applications and file records to the context's definitions. Handler and callback names
 * are resolved against what the host registered on the context, and names not found there are
 * skipped. load parses a file, applies whatever was read even when parsing stopped early, and only
 * then reports the failure.
 */
#include "deffile/apply.h"

#include <filesystem>

#include "messaging/context.h"
#include "messaging/report.h"
#include "platform/platform.h"
#include "platform/textfile.h"

namespace meridan::messaging::deffile {

namespace {

void applyClasses(MessagingContext& context, const DefinitionSet& set) {
    for (const DefinitionSet::Class& c : set.classes) {
        // A class the registry refuses (a null result) is skipped together with all its types.
        MessageClass* declared = context.registry().declareClass(c.name, c.number);
        if (declared == nullptr)
            continue;
        for (const DefinitionSet::Type& t : c.types) {
            std::vector<FieldSpec> fields;
            fields.reserve(t.fields.size());
            for (const DefinitionSet::Field& f : t.fields)
                fields.push_back({f.typeName, f.count, f.name});
            declared->declareType(t.name, t.number, fields);
        }
    }
}

// Inline tables are added before any translation file; each translation file is loaded under its
// file name without folder or extension, so "tables/ebcdic.xf" loads as "ebcdic".
void applyTables(MessagingContext& context, const DefinitionSet& set) {
    for (const DefinitionSet::Table& t : set.tables) {
        const std::vector<std::string_view> rows(t.rows.begin(), t.rows.end());
        context.codeTables().addRows(t.name, t.firstSet, t.secondSet, rows);
    }
    for (const DefinitionSet::Translation& t : set.translations)
        context.codeTables().loadText(t.text, std::filesystem::path(t.path).stem().string());
}

Application makeApplication(const MessagingContext& context, const DefinitionSet::App& app) {
    // Starts from the record the parser filled and adds the resolved entries; a name the context
    // does not know at this point is left out without a report.
    Application record = app.record;
    for (const std::string& name : app.openCallbacks) {
        if (const auto* callback = context.callbackNamed(name))
            record.openCallbacks.push_back(*callback);
    }
    for (const std::string& name : app.closeCallbacks) {
        if (const auto* callback = context.callbackNamed(name))
            record.closeCallbacks.push_back(*callback);
    }
    const auto handlers = [&](const std::vector<DefinitionSet::NamedHandler>& named,
                              std::vector<ApplicationHandler>& into) {
        for (const DefinitionSet::NamedHandler& h : named) {
            if (const HandlerEntry* entry = context.handlerNamed(h.name))
                into.push_back({h.className, h.typeName, entry->fn, entry->user});
        }
    };
    handlers(app.onSend, record.onSend);
    handlers(app.onReceive, record.onReceive);
    return record;
}

}  // namespace

void apply(MessagingContext& context, const DefinitionSet& set) {
    applyClasses(context, set);
    applyTables(context, set);
    Definitions& definitions = context.definitions();
    for (const SystemRecord& system : set.systems)
        definitions.addSystem(system);
    for (ServerRecord server : set.servers) {
        // A server without an address gets one by resolving its name as IPv4; when resolution
        // fails the address stays empty.
        if (server.address.empty()) {
            if (const auto address = platform::resolveIpv4(server.name))
                server.address = platform::dottedAddress(*address);
        }
        definitions.addServer(std::move(server));
    }
    for (const DefinitionSet::App& app : set.applications)
        definitions.addApplication(makeApplication(context, app));
    for (const FileRecord& file : set.files)
        definitions.addFile(file);
}

bool load(MessagingContext& context, std::string_view path) {
    DefinitionSources sources;
    sources.readFile = [](const std::string& file) { return textfile::readBytes(file); };
    // The parser asks the context about handler and callback names while reading, so an
    // unregistered name ends the parse at its line.
    sources.isHandler = [&context](std::string_view name) { return context.handlerNamed(name) != nullptr; };
    sources.isCallback = [&context](std::string_view name) { return context.callbackNamed(name) != nullptr; };
    const DefinitionResult result = parseDefinitions(std::string(path), sources);
    apply(context, result.set);
    if (!result.failure)
        return true;
    const DefinitionFailure& failure = *result.failure;
    // A translation failure that carries a path, meaning the file could not be read, adds TEXF001
    // before the general report.
    if (failure.error == DefinitionError::BadTranslationTable && !failure.path.empty())
        reportMessage("TEXF001");
    reportMessage("TEOS0001LEX", "%s", failure.text().c_str());
    return false;
}

}  // namespace meridan::messaging::deffile
