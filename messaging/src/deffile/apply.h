#pragma once
// Creating a context's records from what a definition file declared.
#include <string_view>

#include "messaging/definitions.h"

namespace meridan::messaging {

class MessagingContext;

namespace deffile {

// Creates, in this order: classes with their types and fields, inline translation tables and translation
// files, systems, servers, applications (their handler and callback names looked up among the names the
// host registered) and file records. An application without a root serves the working directory.
void apply(MessagingContext& context, const DefinitionSet& set);

// Reads `path` and applies it; a failure is reported ("TEXF001" for a translation file that cannot be
// read, then "TEOS0001LEX" with the text of the failure) after what was read before it has been applied.
// Returns false on failure.
bool load(MessagingContext& context, std::string_view path);

}  // namespace deffile
}  // namespace meridan::messaging
