#pragma once
// Definition files: classes and types beyond the built-in ones, translation tables, and the systems,
// servers, applications and file records of one context. The format is described in messaging/README.md
// ("Definition files"); parseDefinitions reads it into a DefinitionSet without touching a context, and
// MessagingContext::initialize applies what it read.
//
// Handlers and callbacks that a file names are looked up among the names the host registered with the
// context before initialize (registerHandlerName, registerCallbackName): a file can never reach any other
// function.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "messaging/protocols.h"
#include "messaging/registry.h"

namespace meridan::messaging {

// CONNECTED / DISCONNECTED callbacks and close callbacks: (connection, the value given at registration).
using ConnectionCallback = void (*)(Connection* connection, void* user);

// Include depth: the file given to initialize counts as the first.
inline constexpr int kMaxOpenDefinitionFiles = 8;
// Files read in all by one load, includes of includes counted; a guard against include fan-out.
inline constexpr int kMaxDefinitionFilesRead = 256;

// "UNIX" 1, "WIN32" 2, "VM" 3, "AS400" 4, "VOS" 5, "OS2" 6, "HP-UX" 7, any other name 0.
int systemKind(std::string_view name);
// By extension, ignoring case: "zelk" 0, "c" and "cpp" 1, "mx" 2, "sc" 3, "xf" 5, "h" 6, "mk" 7, other 4.
int fileKind(std::string_view fileName);
// Protocol number of a class name used for an application: "DG" 30000, "TP" 100, "UDP" 17, "TCP" 6,
// "HTTP" 80, "DNS" 53, "ICMP" 1, "FTP" 21, "SMTP" 25, "POP" 110, "ODBC" 1021, "SQLDS" 1053,
// "ORACLE" 1025, "FIXED" 10000, "STORE" -30000, "MT" 2010; any other name 0. Exact comparison.
int protocolOfClassName(std::string_view name);

// ---------------------------------------------------------------------------------------------------------
// Records

struct SystemRecord {
    std::string name;
    int number = 0;
};

struct ServerRecord {
    std::string name;
    int number = 0;
    int systemKind = 0;
    std::string address;  // dotted IPv4; resolved from the name when the file gives none (empty if it fails)
    std::string text;
};

struct FileRecord {
    std::string kindWord;  // "SOURCE", "INCLUDE", "SCRIPT", "MAKE" or "OTHER"
    std::string name;
    int kind = 4;  // fileKind(name)
};

// A handler an application runs for one message type, before the connection's own handlers.
struct ApplicationHandler {
    std::string className;
    std::string typeName;
    MessageHandler fn = nullptr;
    void* user = nullptr;
};

// An application a DG connection binds to by the handshake.
struct Application {
    std::string name;
    std::uint16_t code = 0;
    std::uint16_t port = 0;
    std::string tableName;    // empty: no translation
    std::uint8_t fromTo = 0;  // which side translates: 0 the connecting side, 1 the accepting side
    int protocol = protocol::kDg;
    // Absolute folder the file service of a bound connection serves; nothing outside it is reachable.
    std::string root;
    // Protocol 10000: the "FIOP" type its connections exchange.
    std::string fiopType;
    // Protocols 1021, 1025, 1053: the database gateway's connection string (for example
    // "DRIVER=SQLite3;Database=orders.db").
    std::string database;
    std::vector<std::pair<ConnectionCallback, void*>> openCallbacks;
    std::vector<std::pair<ConnectionCallback, void*>> closeCallbacks;
    std::vector<ApplicationHandler> onSend;
    std::vector<ApplicationHandler> onReceive;
};

// The records of one context, owned by it. Pointers stay valid until the context is initialized again or
// destroyed.
class Definitions {
  public:
    const std::vector<SystemRecord>& systems() const { return systems_; }
    const std::vector<ServerRecord>& servers() const { return servers_; }
    const std::vector<std::unique_ptr<Application>>& applications() const { return applications_; }
    // File records by kind word.
    const std::vector<FileRecord>& files(std::string_view kindWord) const;

    // Exact name comparison; the first match wins.
    const Application* findApplication(std::string_view name) const;
    const SystemRecord* findSystem(std::string_view name) const;
    const ServerRecord* findServer(std::string_view name) const;

    // For hosts that configure applications without a file. An application without a root serves the
    // working directory of this moment. Returns the stored record.
    Application* addApplication(Application application);
    void addSystem(SystemRecord system) { systems_.push_back(std::move(system)); }
    void addServer(ServerRecord server) { servers_.push_back(std::move(server)); }
    // Stored in the list of its kind word; false for a word that is none of the five.
    bool addFile(FileRecord file);

    void clear();

  private:
    std::vector<SystemRecord> systems_;
    std::vector<ServerRecord> servers_;
    std::vector<std::unique_ptr<Application>> applications_;
    std::vector<FileRecord> files_[5];
};

// ---------------------------------------------------------------------------------------------------------
// Reading a file

// What a definition file declares, in the order the records are created.
struct DefinitionSet {
    struct Field {
        std::string typeName;
        std::uint16_t count = 1;
        std::string name;
    };
    struct Type {
        std::string name;
        std::int16_t number = 0;
        std::vector<Field> fields;
    };
    struct Class {
        std::string name;
        std::int16_t number = 0;
        std::vector<Type> types;
    };
    struct Table {
        std::string name;
        std::string firstSet;
        std::string secondSet;
        std::vector<std::string> rows;
    };
    struct Translation {
        std::string path;
        std::string text;  // the file's bytes, read while the definition file was
    };
    // A handler or callback named in an application, resolved later through the host's registered names.
    struct NamedHandler {
        std::string className;  // empty for callbacks
        std::string typeName;
        std::string name;
    };
    struct App {
        Application record;  // without its handlers and callbacks
        std::vector<std::string> openCallbacks;
        std::vector<std::string> closeCallbacks;
        std::vector<NamedHandler> onSend;
        std::vector<NamedHandler> onReceive;
    };

    std::vector<Class> classes;
    std::vector<Table> tables;
    std::vector<Translation> translations;
    std::vector<SystemRecord> systems;
    std::vector<ServerRecord> servers;
    std::vector<App> applications;
    std::vector<FileRecord> files;
};

enum class DefinitionError {
    CannotOpen,
    Syntax,
    UnknownCharacter,
    OutOfMemory,
    BadTranslationTable,
    TooManyFiles,
    Other,
};

struct DefinitionFailure {
    DefinitionError error = DefinitionError::Other;
    std::string file;  // the file being read
    int line = 0;      // its line (0 when the file itself could not be opened)
    std::string path;  // CannotOpen: the file that could not be opened

    // The report text: "[File : %s][line : %d] Erreur de syntaxe\n" and its siblings, in Latin-1.
    std::string text() const;
};

// How parseDefinitions reaches files and the host's names; tests and fuzzers give their own.
struct DefinitionSources {
    // The bytes of a file, or nullopt when it cannot be read.
    std::function<std::optional<std::string>(const std::string& path)> readFile;
    // True for names the host registered (registerHandlerName, registerCallbackName).
    std::function<bool(std::string_view name)> isHandler;
    std::function<bool(std::string_view name)> isCallback;
};

struct DefinitionResult {
    DefinitionSet set;  // what was read up to the failing line, or everything
    std::optional<DefinitionFailure> failure;
};

// Reads the file `path` and what it includes. Never throws; memory exhaustion is a failure like any other.
DefinitionResult parseDefinitions(const std::string& path, const DefinitionSources& sources);

}  // namespace meridan::messaging
