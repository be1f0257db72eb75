// The tables of MT4_SetEntryRules calls as raw bytes, in the order of its arguments: how the native tests
// hand cases to the Windows probe and read the DLL's results back. Both sides are little-endian x86, so the
// values travel as they lie in memory.
#ifndef MERIDAN_TESTS_WINDOWS_TABLE_FILE_H
#define MERIDAN_TESTS_WINDOWS_TABLE_FILE_H

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "entry_tables.h"

namespace table_file {

template <typename T>
void put(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
void put(std::string& out, const std::vector<T>& values) {
    out.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

template <typename T>
bool take(std::string_view& in, T& value) {
    if (in.size() < sizeof value)
        return false;
    std::memcpy(&value, in.data(), sizeof value);
    in.remove_prefix(sizeof value);
    return true;
}

// Fills the vector as it is sized.
template <typename T>
bool take(std::string_view& in, std::vector<T>& values) {
    const std::size_t bytes = values.size() * sizeof(T);
    if (in.size() < bytes)
        return false;
    std::memcpy(values.data(), in.data(), bytes);
    in.remove_prefix(bytes);
    return true;
}

// A call's input: prices, time and the eight tables.
inline void putInput(std::string& out, const EntryTables& t) {
    put(out, t.ask);
    put(out, t.bid);
    put(out, t.time);
    put(out, t.signal);
    put(out, t.signalValue);
    put(out, t.beforeSignal);
    put(out, t.beforeSignalValue);
    put(out, t.rule);
    put(out, t.ruleValue);
    put(out, t.beforeRule);
    put(out, t.beforeRuleValue);
}

inline bool takeInput(std::string_view& in, EntryTables& t) {
    return take(in, t.ask) && take(in, t.bid) && take(in, t.time) && take(in, t.signal) &&
           take(in, t.signalValue) && take(in, t.beforeSignal) && take(in, t.beforeSignalValue) &&
           take(in, t.rule) && take(in, t.ruleValue) && take(in, t.beforeRule) && take(in, t.beforeRuleValue);
}

// A call's result: the two tables the rules write.
inline void putResult(std::string& out, const EntryTables& t) {
    put(out, t.rule);
    put(out, t.ruleValue);
}

inline bool takeResult(std::string_view& in, EntryTables& t) {
    return take(in, t.rule) && take(in, t.ruleValue);
}

}  // namespace table_file

#endif  // MERIDAN_TESTS_WINDOWS_TABLE_FILE_H
