// Passes of the event loop that receive texts, or that find queued messages, take nothing from the heap once
// their connection is set up: the global allocation functions of this program count what a pass asks for.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "messaging/context.h"
#include "peer_support.h"
#include "test_support.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* allocate(std::size_t size) {
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace meridan::messaging;
using namespace messaging_test;

struct Received {
    FieldHandle buffer;
    std::size_t texts = 0;
    std::size_t bytes = 0;
};

void countText(Message* m, Connection*, void* user) {
    auto& r = *static_cast<Received*>(user);
    ++r.texts;
    r.bytes += getBufferView(*m, r.buffer, 1)->length;
}

// Allocations made by the passes that run until `done`, at most 200 passes.
template <typename Done>
long allocationsUntil(MessagingContext& context, Done done) {
    allocations = 0;
    counting = true;
    for (int pass = 0; pass < 200 && !done(); ++pass)
        context.poll(20000);
    counting = false;
    return allocations.load();
}

class PassAllocation : public TraceDir {
  protected:
    void SetUp() override {
        TraceDir::SetUp();
        ASSERT_EQ(context.initialize(false), 1);
        const int slot = context.listen(0, 2010);
        ASSERT_GT(slot, 0);
        received.buffer = fieldHandle(context.registry(), "MT", "Stream", "Buffer");
        ASSERT_TRUE(received.buffer);
        context.addTypeHandler("MT", "Stream", ON_RECEIVE, countText, &received);
        peer = connectPlain(context.listenerAt(slot)->port);
        ASSERT_GE(peer, 0);
        ASSERT_TRUE(pollUntil(context, [&] { return context.connections().size() == 1; }));
        // The first text sets up the connection's decoder and buffers.
        ASSERT_TRUE(sendAll(peer, "first", 6));
        ASSERT_TRUE(pollUntil(context, [&] { return received.texts == 1; }));
    }
    void TearDown() override {
        if (peer >= 0)
            ::close(peer);
        TraceDir::TearDown();
    }

    MessagingContext context;
    Received received;
    int peer = -1;
};

TEST_F(PassAllocation, ReceivingTextsAllocatesNothing) {
    // Texts of several sizes, some cut across reads, some many to a read.
    std::string wire;
    for (int i = 0; i < 3000; ++i)
        wire += std::string(static_cast<std::size_t>(1 + (i * 37) % 1500), 'a' + static_cast<char>(i % 26)) +
                std::string(1, '\0');
    // The first burst grows the link's input buffer for reading ahead, once; the second finds it so.
    ASSERT_TRUE(sendAll(peer, wire.data(), wire.size()));
    ASSERT_TRUE(pollUntil(context, [&] { return received.texts == 3001; }));
    ASSERT_TRUE(sendAll(peer, wire.data(), wire.size()));
    const long made = allocationsUntil(context, [&] { return received.texts == 6001; });
    EXPECT_EQ(received.texts, 6001u);
    EXPECT_EQ(received.bytes, 6u + 2 * wire.size());
    EXPECT_EQ(made, 0);
}

TEST_F(PassAllocation, PassesWithAQueuedMessageNotYetDueAllocateNothing) {
    Connection& connection = *context.connections().front();
    MessagePtr later = createMessage(connection, "MT", "Stream");
    ASSERT_NE(later, nullptr);
    later->stamps().notBefore = {now().date + 1, 0};  // tomorrow: the sweep looks at it and leaves it
    ASSERT_EQ(context.queueMessage(connection, std::move(later)), 1);
    int passes = 0;
    EXPECT_EQ(allocationsUntil(context, [&] { return ++passes > 20; }), 0);
    EXPECT_EQ(connection.queuedMessages(), 1u);
}

}  // namespace
