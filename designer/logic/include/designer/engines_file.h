#pragma once
// The engines file MR_Engines.csv: a fixed header line, then one line per engine with its 41 fields joined by
// commas, text mode on disk. No quoting: a field can hold neither a comma nor a line end.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "designer/engine_record.h"
#include "designer/terminal_files.h"

namespace meridan::designer {

inline constexpr std::string_view kEnginesFileName = "MR_Engines.csv";

// Written as line 1 and skipped unread on reading.
inline constexpr std::string_view kEnginesHeader =
    "B_NAME,B_OPERATION,B_STARTRULE,B_BUYRULE,B_SELLRULE,B_EXITBUYRULE,B_EXITSELLRULE,B_EXITRULE,B_ILOT,B_"
    "MAXLOT,"
    "B_MAXCOUNT,B_DIRECTION, B_DIRECTIONTYPE, "
    "B_RECOVERYMODE,B_RECOVERYVALUE,B_PIPSTEP,B_TIMESTEP,B_ORDERTYPE,"
    "B_KEEPBUYSELL,B_EXITMODE,B_MAXTIME,B_STARTIMEE,B_HEDGEMAGNITUDE,B_MINPROFIT,B_BUYMINPROFIT,B_"
    "SELLMINPROFIT,"
    "B_TP,B_TS,B_SL,B_BUYTP,B_BUYTS,B_BUYSL,B_SELLTP,B_SELLTS,B_SELLSL,B_BUYLOTTP,B_BUYLOTTS,B_BUYLOTSL,"
    "B_SELLLOTTP,B_SELLLOTTS,B_SELLLOTSL";

inline constexpr std::string_view kCantOpenEngines = "Can't open Engines File ";
inline constexpr std::string_view kCantWriteEngines = "Can't open Engines File for writing";

struct EnginesContent {
    std::vector<EngineRecord> engines;
    // Lines taken in a form other than they stood: empty lines (skipped), fewer than 41 fields (the missing
    // ones empty), more than 41 (the extra ones ignored), fields over 49 characters (cut).
    std::vector<FileIssue> issues;
};

// Reads the engines of a text in memory form (LF line ends). Line 1 is skipped whatever it holds.
EnginesContent parseEngines(std::string_view text);

// The whole file in memory form: the header, then one line per engine, each ended by LF.
std::string formatEngines(std::span<const EngineRecord> engines);

struct EnginesLoad {
    bool ok = false;
    std::string error;  // the "MR_Command Error" text when !ok
    EnginesContent content;
};

// Reads the file at path in text mode.
EnginesLoad loadEnginesFile(const std::string& path);

struct SaveResult {
    bool ok = false;
    std::string error;  // the "MR_Command Error" text when !ok
};

// Writes the file at path in text mode. The new content is written beside the file and renamed over it, so a
// write that fails part-way leaves the previous file whole.
SaveResult saveEnginesFile(const std::string& path, std::span<const EngineRecord> engines);

}  // namespace meridan::designer
