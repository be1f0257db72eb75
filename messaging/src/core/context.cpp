#include "messaging/context.h"

namespace meridan::messaging {

MessagingContext::MessagingContext() : registry_(this) {}

MessagingContext::~MessagingContext() = default;

void MessagingContext::setName(std::string_view name) {
    name_ = std::string(name.substr(0, kMaxContextName));
}

}  // namespace meridan::messaging
