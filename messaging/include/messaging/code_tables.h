#pragma once
// Character translation tables. A CodeTable converts text between two named character sets: forward from
// the first set to the second, backward from the second to the first. The three built-in tables (EBCDIC
// code pages to Windows pages) are immutable and shared by every context; tables read from translation
// files (".xlt") or given inline in a definition file belong to one context's CodeTables, which looks its
// own tables up before the built-in ones.
//
// Translation file format, one table per file:
//   - lines of at most 80 characters (the rest of a longer line is ignored); everything from the first ';'
//     or '*' is a comment; blank lines are skipped; spaces around the text do not count;
//   - the first two lines name the first and the second character set (at most 6 characters each; a longer
//     name ends the reading and nothing is registered);
//   - every further line is "aa = bb", "aa > bb" or "aa < bb" with one or two hexadecimal digits per byte:
//     "=" sets forward[aa] = bb and backward[bb] = aa, ">" only the forward one, "<" only the backward one.
//     Lines of any other form are ignored.
// When a table for the pair exists already (in either order), the file adds to it; a file that names the
// sets in the other order speaks in the other direction, so all its lines apply reversed. A built-in table
// is never changed: the context gets its own copy, which hides the built-in one from then on.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "messaging/converter.h"

namespace meridan::messaging {

inline constexpr std::size_t kMaxCharacterSetName = 6;
inline constexpr std::size_t kMaxTranslationLine = 80;

class CodeTable {
  public:
    CodeTable(std::string name, std::string firstSet, std::string secondSet, const ByteMap& forward,
              const ByteMap& backward);

    const std::string& name() const { return name_; }
    const std::string& firstSet() const { return firstSet_; }
    const std::string& secondSet() const { return secondSet_; }
    // First set to second.
    const ByteMap& forward() const { return forward_; }
    // Second set to first.
    const ByteMap& backward() const { return backward_; }
    // True when the backward table undoes the forward table for all 256 byte values.
    bool isBijective() const { return bijective_; }

    void setForward(std::uint8_t from, std::uint8_t to) { forward_[from] = to; }
    void setBackward(std::uint8_t from, std::uint8_t to) { backward_[from] = to; }
    void setMaps(const ByteMap& forward, const ByteMap& backward);
    // Recomputes isBijective() after changes.
    void updateBijective();

  private:
    std::string name_;
    std::string firstSet_;
    std::string secondSet_;
    ByteMap forward_;
    ByteMap backward_;
    bool bijective_ = false;
};

// The backward table of a forward table: every byte whose forward value is not 0 becomes the backward value
// of that forward value; when several bytes have the same forward value, the lowest of them wins (so a
// table that also maps a control byte to the space keeps the space's own byte).
ByteMap deriveBackward(const ByteMap& forward);

// A forward table from 16 rows of 32 hexadecimal digits (row r: bytes 16r..16r+15); false when a row is
// not exactly that.
bool parseTableRows(std::span<const std::string_view> rows, ByteMap& forward);

// "EbcdicFrench-WindowsExtended" (297, 1004), "EbcdicEnglish-WindowsExtended" (285, 1004) and
// "EbcdicTurc-WindowsTurc" (1026, 1254), generated from the IBM code pages.
std::span<const CodeTable> builtInCodeTables();

// A table found by its pair of character sets; reversed when the pair was given in the other order.
struct TableMatch {
    const CodeTable* table = nullptr;
    bool reversed = false;
    explicit operator bool() const { return table != nullptr; }
};

// One context's tables in front of the built-in ones. Pointers it returns stay valid as long as it lives:
// a table is changed in place, never replaced.
class CodeTables {
  public:
    // By table name (exact); the context's own tables first.
    const CodeTable* find(std::string_view name) const;
    // By the two character-set names, in either order (exact).
    TableMatch findPair(std::string_view first, std::string_view second) const;

    // A table given as 16 rows of 32 hexadecimal digits; the backward table is derived. A table of this
    // context with the same name is overwritten in place. Null when the rows are malformed or a set name
    // is longer than kMaxCharacterSetName.
    const CodeTable* addRows(std::string_view name, std::string_view firstSet, std::string_view secondSet,
                             std::span<const std::string_view> rows);

    // Reads a translation file (see above); a new table is named after the file without its extension.
    // Null after "TEXF001" when the file cannot be read, and null when it names no valid pair.
    const CodeTable* loadFile(const std::filesystem::path& path);
    // The same for the text of a translation file.
    const CodeTable* loadText(std::string_view text, std::string_view nameForNewTable);

    // The context's own tables, in the order they were added.
    const std::vector<std::unique_ptr<CodeTable>>& own() const { return own_; }
    void clear() { own_.clear(); }

  private:
    CodeTable* ownTable(std::string_view name);
    CodeTable* ownCopy(const CodeTable& table);

    std::vector<std::unique_ptr<CodeTable>> own_;
};

}  // namespace meridan::messaging
