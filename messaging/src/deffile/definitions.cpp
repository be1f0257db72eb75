// Definition records, the kind tables, and the report texts of a failed load.
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>

#include "messaging/definitions.h"
#include "messaging/protocols.h"

namespace meridan::messaging {

namespace {

// The position of each word is the index of its list in files_; kindWordIndex maps a word to that
// position, matched exactly, and any other word to -1.
constexpr std::array<std::string_view, 5> kFileKindWords = {"SOURCE", "INCLUDE", "SCRIPT", "MAKE", "OTHER"};

int kindWordIndex(std::string_view word) {
    const auto it = std::find(kFileKindWords.begin(), kFileKindWords.end(), word);
    return it == kFileKindWords.end() ? -1 : static_cast<int>(it - kFileKindWords.begin());
}

template <typename Record>
const Record* findByName(const std::vector<Record>& records, std::string_view name) {
    for (const Record& r : records) {
        if (r.name == name)
            return &r;
    }
    return nullptr;
}

}  // namespace

// Maps a system word, matched exactly, to its kind 1..7; any other word is 0.
int systemKind(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, int>, 7> kinds = {
        {{"UNIX", 1}, {"WIN32", 2}, {"VM", 3}, {"AS400", 4}, {"VOS", 5}, {"OS2", 6}, {"HP-UX", 7}}};
    for (const auto& [word, kind] : kinds) {
        if (word == name)
            return kind;
    }
    return 0;
}

// Takes the text after the last dot as extension and compares it with sameName; a name without a
// dot or with an unlisted extension is kind 4. For example "a.tar.c" has extension "c" and kind 1.
int fileKind(std::string_view fileName) {
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos)
        return 4;
    const std::string_view extension = fileName.substr(dot + 1);
    static constexpr std::array<std::pair<std::string_view, int>, 8> kinds = {
        {{"zelk", 0}, {"c", 1}, {"cpp", 1}, {"mx", 2}, {"sc", 3}, {"xf", 5}, {"h", 6}, {"mk", 7}}};
    for (const auto& [word, kind] : kinds) {
        if (sameName(word, extension))
            return kind;
    }
    return 4;
}

// Class-name words are matched exactly; 0 means no protocol has that name, which the parser takes
// as a cue to read the word as a number.
int protocolOfClassName(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, int>, 16> protocols = {{
        {"DG", protocol::kDg},
        {"TP", protocol::kTp},
        {"UDP", protocol::kUdp},
        {"TCP", protocol::kTcp},
        {"HTTP", protocol::kHttp},
        {"DNS", protocol::kDns},
        {"ICMP", protocol::kIcmp},
        {"FTP", protocol::kFtp},
        {"SMTP", protocol::kSmtp},
        {"POP", protocol::kPop},
        {"ODBC", protocol::kOdbc},
        {"SQLDS", protocol::kSqlds},
        {"ORACLE", protocol::kOracle},
        {"FIXED", protocol::kFiop},
        {"STORE", protocol::kDgWithoutContent},
        {"MT", protocol::kMt},
    }};
    for (const auto& [word, protocol] : protocols) {
        if (word == name)
            return protocol;
    }
    return 0;
}

// An unknown kind word yields a shared empty list rather than failing, so callers can always
// iterate the result.
const std::vector<FileRecord>& Definitions::files(std::string_view kindWord) const {
    static const std::vector<FileRecord> none;
    const int index = kindWordIndex(kindWord);
    return index < 0 ? none : files_[index];
}

// Linear search; when names repeat, the first application added wins, as in findByName.
const Application* Definitions::findApplication(std::string_view name) const {
    for (const auto& a : applications_) {
        if (a->name == name)
            return a.get();
    }
    return nullptr;
}

const SystemRecord* Definitions::findSystem(std::string_view name) const {
    return findByName(systems_, name);
}

const ServerRecord* Definitions::findServer(std::string_view name) const {
    return findByName(servers_, name);
}

// An application without a root gets the current working directory; when that cannot be read the
// error is dropped and the root stays empty. Records sit behind unique_ptr, so a returned pointer
// stays valid while more applications are added.
Application* Definitions::addApplication(Application application) {
    if (application.root.empty()) {
        std::error_code failure;
        application.root = std::filesystem::current_path(failure).string();
    }
    applications_.push_back(std::make_unique<Application>(std::move(application)));
    return applications_.back().get();
}

// A record whose kind word is not one of kFileKindWords is refused with false.
bool Definitions::addFile(FileRecord file) {
    const int index = kindWordIndex(file.kindWord);
    if (index < 0)
        return false;
    files_[index].push_back(std::move(file));
    return true;
}

// Pointers returned by addApplication and the find methods dangle after this.
void Definitions::clear() {
    systems_.clear();
    servers_.clear();
    applications_.clear();
    for (auto& list : files_)
        list.clear();
}

std::string DefinitionFailure::text() const {
    // The texts are Latin-1, as the trace file of the peers that read them.
    const char* sentence = nullptr;
    switch (error) {
        case DefinitionError::CannotOpen:
            sentence = "Impossible d'ouvrir le fichier ";
            break;
        case DefinitionError::Syntax:
            sentence = "Erreur de syntaxe";
            break;
        case DefinitionError::UnknownCharacter:
            sentence = "Caract\xE8re Inconnu";
            break;
        case DefinitionError::OutOfMemory:
            sentence = "M\xE9moire Insuffisante...";
            break;
        case DefinitionError::BadTranslationTable:
            sentence = "Table de Translation incorrecte";
            break;
        case DefinitionError::TooManyFiles:
            sentence = "Nombre Maximum de fichiers atteint...";
            break;
        case DefinitionError::Other:
            // The literal is split after each hex escape, since a hex escape would otherwise
            // absorb a following f or e as more hex digits.
            sentence =
                "Une erreur non r\xE9"
                "f\xE9renc\xE9"
                "e vient de se produire";
            break;
    }
    std::string out = "[File : " + file + "][line : " + std::to_string(line) + "] " + sentence;
    if (error == DefinitionError::CannotOpen)
        out += path;
    out += "\n";
    return out;
}

}  // namespace meridan::messaging
