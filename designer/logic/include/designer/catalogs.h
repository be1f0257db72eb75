#pragma once
// The signal and object catalogs a terminal's expert provides (MR_Objects.csv, MR_Signals.csv,
// MR_ObjSignals.csv): numbers and names of chart objects and of the signals each kind of object can give.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "designer/terminal_files.h"

namespace meridan::designer {

inline constexpr std::string_view kObjectsFileName = "MR_Objects.csv";
inline constexpr std::string_view kSignalsFileName = "MR_Signals.csv";
inline constexpr std::string_view kObjSignalsFileName = "MR_ObjSignals.csv";

inline constexpr std::string_view kCantOpenObjects = "Can't open Objects File ";
inline constexpr std::string_view kCantOpenSignals = "Can't open Signals File ";
inline constexpr std::string_view kCantOpenObjSignals = "Can't open ObjSig File ";

// The catalogs' slots: names of 49 characters, labels of 101. Longer texts are cut.
inline constexpr std::size_t kCatalogNameMaxLength = 49;
inline constexpr std::size_t kCatalogLabelMaxLength = 101;

struct SignalEntry {
    int number = 0;
    std::string name;   // identifier form ("S_" + name in the designer's keywords)
    std::string label;  // spoken and displayed form
    friend bool operator==(const SignalEntry&, const SignalEntry&) = default;
};

struct ObjectEntry {
    int number = 0;
    std::string name;
    std::string label;
    friend bool operator==(const ObjectEntry&, const ObjectEntry&) = default;
};

// Entries of one catalog file and what its reader did with the lines it could not take as they stood.
template <typename Entry>
struct CatalogContent {
    std::vector<Entry> entries;
    std::vector<FileIssue> issues;
};

// Line 1 is a header and skipped unread; empty lines are skipped. Objects: number, (ignored), label, name.
CatalogContent<ObjectEntry> parseObjects(std::string_view text);
// Signals: number, name, label.
CatalogContent<SignalEntry> parseSignals(std::string_view text);

// One terminal's catalogs. The objects' links to signals are positions in the signal list, so a link can
// never outlive the signal it names: replacing the signals drops every link, and the object-signal file
// rebuilds them.
class Catalogs {
  public:
    const std::vector<ObjectEntry>& objects() const { return objects_; }
    const std::vector<SignalEntry>& signalEntries() const { return signals_; }

    // New object list; every object starts without links.
    void replaceObjects(std::vector<ObjectEntry> objects);
    // New signal list; the links into the old one are dropped.
    void replaceSignals(std::vector<SignalEntry> entries);

    // Rebuilds every link from an object-signal text: line 1 skipped; per line the object number, an ignored
    // field, then field j (j >= 2) links signal number j - 2 when it reads as the integer 1. A line whose
    // object is unknown is skipped whole, a field whose signal is unknown is skipped; both are reported.
    std::vector<FileIssue> linkObjectSignals(std::string_view text);

    // First entry with that number or that exact (case-sensitive) name; nullptr when there is none.
    const ObjectEntry* objectByNumber(int number) const;
    const SignalEntry* signalByNumber(int number) const;
    const ObjectEntry* objectByName(std::string_view name) const;
    const SignalEntry* signalByName(std::string_view name) const;

    // The object's linked signals in link order (signal-number order). The object must be one of objects().
    std::vector<const SignalEntry*> linkedSignals(const ObjectEntry& object) const;

  private:
    std::vector<ObjectEntry> objects_;
    std::vector<SignalEntry> signals_;
    std::vector<std::vector<std::size_t>> links_;  // per object, positions in signals_
};

struct CatalogLoad {
    bool ok = false;
    std::string error;  // the "MR_Command Error" text when !ok
    std::vector<FileIssue> issues;
};

// The three loaders, in the order they are always run. Each reads its file in text mode; when the file cannot
// be opened the catalog stays as it was and the result carries the error text.
CatalogLoad loadObjectsFile(Catalogs& catalogs, const std::string& path);
CatalogLoad loadSignalsFile(Catalogs& catalogs, const std::string& path);
CatalogLoad loadObjSignalsFile(Catalogs& catalogs, const std::string& path);

}  // namespace meridan::designer
