/*
 * Looks up a session property: the session's own override wins, then the engine parameter field
 * mapped to that property, otherwise an empty text.
 */
#include "termsim/session.h"

#include "designer/vocabulary.h"

namespace meridan::termsim {

std::string Session::property(int k) const {
    if (const auto it = overrides.find(k); it != overrides.end())
        return it->second;
    if (const auto field = designer::engineFieldOfProperty(k))
        return parameters.field(*field);
    return {};
}

bool Session::hasSide(Side side) const {
    // Operation 2 covers both sides; otherwise the operation must equal the side's number.
    return operation == 2 || operation == static_cast<int>(side);
}

}  // namespace meridan::termsim
