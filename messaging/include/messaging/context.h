#pragma once
// A messaging context: one running instance of the library inside a host program. It owns the class
// registry and the default data converter; the transport, the connections and the handlers join it as the
// library grows. All of a context's functions are called from one thread.
#include <string>
#include <string_view>

#include "messaging/converter.h"
#include "messaging/message.h"
#include "messaging/registry.h"

namespace meridan::messaging {

inline constexpr std::size_t kMaxContextName = 31;

class MessagingContext {
  public:
    // An empty context: no classes yet (Registry::declareBuiltInClasses adds the built-in ones), the default
    // converter (host byte order, no character table).
    MessagingContext();
    ~MessagingContext();
    MessagingContext(const MessagingContext&) = delete;
    MessagingContext& operator=(const MessagingContext&) = delete;

    Registry& registry() { return registry_; }
    const Registry& registry() const { return registry_; }

    // Used for every connection that has no converter of its own.
    DataConverter& converter() { return converter_; }
    const DataConverter& converter() const { return converter_; }

    // Kept to kMaxContextName characters.
    const std::string& name() const { return name_; }
    void setName(std::string_view name);

  private:
    Registry registry_;
    DataConverter converter_;
    std::string name_;
};

inline MessagePtr createMessage(const MessagingContext& context, std::string_view className,
                                std::string_view typeName) {
    return createMessage(context.registry(), className, typeName);
}

inline MessagePtr createMessageByNumber(const MessagingContext& context, int classNumber, int typeNumber) {
    return createMessageByNumber(context.registry(), classNumber, typeNumber);
}

}  // namespace meridan::messaging
