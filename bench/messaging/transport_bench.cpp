// Receiving throughput of the messaging library next to what a user could use instead, in one run:
//   - MT texts of 64 bytes and 1 KiB sent by a peer process, through poll and the MT deliverer to a handler;
//   - the same bytes through a plain blocking socket loop that splits at NUL with 256 KiB reads, the
//     practical limit on this machine and the baseline of the ratios, and the same loop with 4 KiB reads
//     (the unit size the codecs are given) as a second column;
//   - ZeroMQ PUSH/PULL with the same message sizes;
//   - framed DG messages of 1 KiB through the framed reader and decoder, next to a plain loop that splits
//     the same frames by their length (256 KiB reads).
// The handlers read their field through a FieldHandle resolved once, as a host's handler would.
// Every peer is this program started again in a peer mode, so the receiver is measured alone (and alone
// under callgrind: see callgrind.sh, which runs the --count-* modes).
//
// Each measurement receives a fixed volume (128 MiB of texts) from a fresh peer; time runs from the first
// byte to the last message. The table at the end gives messages per second and the ratios.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zmq.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "messaging/context.h"
#include "messaging/frame.h"
#include "messaging/protocols.h"

extern char** environ;

using namespace meridan::messaging;

namespace {

constexpr std::size_t kVolume = 128u << 20;
constexpr std::size_t kLargeRead = 256u << 10;
std::string selfPath;

std::size_t countFor(std::size_t size) {
    return kVolume / size;
}

// ---------------------------------------------------------------------------------------------------------
// Peers

int connectTo(std::uint16_t port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        std::exit(3);
    return s;
}

void sendAll(int s, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::send(s, p, n, MSG_NOSIGNAL);
        if (w <= 0)
            std::exit(4);
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

// Writes `count` copies of `unit` in batches of about 64 KiB, then closes.
int streamPeer(std::uint16_t port, const std::string& unit, std::size_t count) {
    const int s = connectTo(port);
    const std::size_t perBatch = std::max<std::size_t>(1, 65536 / unit.size());
    std::string batch;
    for (std::size_t i = 0; i < perBatch; ++i)
        batch += unit;
    while (count > 0) {
        const std::size_t n = std::min(count, perBatch);
        sendAll(s, batch.data(), n * unit.size());
        count -= n;
    }
    ::shutdown(s, SHUT_WR);
    char byte;
    while (::recv(s, &byte, 1, 0) > 0) {
    }
    ::close(s);
    return 0;
}

std::string mtText(std::size_t size) {
    std::string text(size - 1, 'x');
    text.push_back('\0');
    return text;
}

std::string blobFrame(std::size_t size) {
    static MessagingContext context;
    if (context.registry().findClass("DG") == nullptr) {
        context.registry().declareBuiltInClasses();
        context.registry().findClass("DG")->declareType("Blob", 50, {{"BUFFER", 1, "Data"}});
    }
    MessagePtr m = createMessage(context, "DG", "Blob");
    const std::string data(size, 'd');
    setBuffer(*m, "Data", 1, BufferValue(data, 'B'));
    std::vector<std::uint8_t> frame(kMaxFrame);
    const int n = encodeFrame(*m, context.converter(), frame, FileContent::Included);
    if (n < 0 || !m->isComplete())
        std::abort();
    return std::string(reinterpret_cast<const char*>(frame.data()), static_cast<std::size_t>(n));
}

int zmqPeer(const char* endpoint, std::size_t size, std::size_t count) {
    void* zctx = zmq_ctx_new();
    void* push = zmq_socket(zctx, ZMQ_PUSH);
    if (zmq_connect(push, endpoint) != 0)
        return 3;
    const std::string payload(size, 'z');
    for (std::size_t i = 0; i < count; ++i)
        zmq_send(push, payload.data(), payload.size(), 0);
    int linger = -1;
    zmq_setsockopt(push, ZMQ_LINGER, &linger, sizeof linger);
    zmq_close(push);
    zmq_ctx_term(zctx);
    return 0;
}

pid_t spawnPeer(std::vector<std::string> args) {
    args.insert(args.begin(), selfPath);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, selfPath.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        std::abort();
    return pid;
}

void reap(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
}

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------------------------------------
// Receivers. Each returns the seconds from the first message to the last.

struct Counted {
    FieldHandle field;
    std::size_t messages = 0;
    std::size_t bytes = 0;
    Clock::time_point first;
};

void countText(Message* m, Connection*, void* user) {
    auto* c = static_cast<Counted*>(user);
    if (c->messages++ == 0)
        c->first = Clock::now();
    const auto view = getBufferView(*m, c->field, 1);
    c->bytes += view->length;
}

void countBlob(Message* m, Connection*, void* user) {
    auto* c = static_cast<Counted*>(user);
    if (c->messages++ == 0)
        c->first = Clock::now();
    const auto view = getBufferView(*m, c->field, 1);
    c->bytes += view->length;
}

// The receiving loop of the library, kept apart so that callgrind can count it alone.
[[gnu::noinline]] void drainContext(MessagingContext& context, const Counted& counted, std::size_t count) {
    while (counted.messages < count && context.poll(1000000) >= 0) {
    }
}

double receiveMt(std::size_t size, std::size_t count, bool framed) {
    MessagingContext context;
    Counted counted;
    std::uint16_t port = 0;
    if (framed) {
        context.initialize(true);
        port = context.controlPort();
        context.registry().findClass("DG")->declareType("Blob", 50, {{"BUFFER", 1, "Data"}});
        counted.field = fieldHandle(context.registry(), "DG", "Blob", "Data");
        context.addTypeHandler("DG", "Blob", ON_RECEIVE, countBlob, &counted);
    } else {
        context.initialize(false);
        port = context.listenerAt(context.listen(0, protocol::kMt))->port;
        counted.field = fieldHandle(context.registry(), "MT", "Stream", "Buffer");
        context.addTypeHandler("MT", "Stream", ON_RECEIVE, countText, &counted);
    }
    const pid_t peer = spawnPeer({framed ? "--peer-framed" : "--peer-mt", std::to_string(port),
                                  std::to_string(size), std::to_string(count)});
    drainContext(context, counted, count);
    const double seconds = std::chrono::duration<double>(Clock::now() - counted.first).count();
    context.shutdown();
    reap(peer);
    if (counted.messages != count || counted.bytes != count * size)
        std::abort();
    return seconds;
}

struct Splitter {
    std::size_t messages = 0;
    std::size_t bytes = 0;
    std::string carry;
};

[[gnu::noinline]] void handleText(Splitter& s, const char*, std::size_t length) {
    ++s.messages;
    s.bytes += length;
}

// A plain splitter at NUL: complete texts are handed over in place, a text cut by a read is carried over.
[[gnu::noinline]] void drainPlain(int s, Splitter& splitter, std::size_t count, std::size_t readSize,
                                  Clock::time_point& first) {
    std::vector<char> buffer(readSize);
    while (splitter.messages < count) {
        const ssize_t n = ::recv(s, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        if (splitter.messages == 0 && splitter.carry.empty())
            first = Clock::now();
        const char* p = buffer.data();
        const char* end = p + n;
        while (p < end) {
            const char* nul = static_cast<const char*>(std::memchr(p, 0, static_cast<std::size_t>(end - p)));
            if (nul == nullptr) {
                splitter.carry.append(p, end);
                break;
            }
            if (!splitter.carry.empty()) {
                splitter.carry.append(p, nul + 1);
                handleText(splitter, splitter.carry.data(), splitter.carry.size());
                splitter.carry.clear();
            } else {
                handleText(splitter, p, static_cast<std::size_t>(nul + 1 - p));
            }
            p = nul + 1;
        }
    }
}

// The same for frames with a 2-byte length in front: whole frames are handed over in place, a frame cut by a
// read moves to the front of the buffer and the next read completes it.
[[gnu::noinline]] void drainPlainFrames(int s, Splitter& splitter, std::size_t count,
                                        Clock::time_point& first) {
    std::vector<char> buffer(kLargeRead + 65536);
    std::size_t kept = 0;
    while (splitter.messages < count) {
        const ssize_t n = ::recv(s, buffer.data() + kept, kLargeRead, 0);
        if (n <= 0)
            break;
        if (splitter.messages == 0 && kept == 0)
            first = Clock::now();
        const std::size_t filled = kept + static_cast<std::size_t>(n);
        std::size_t at = 0;
        while (filled - at >= 2) {
            std::uint16_t length;
            std::memcpy(&length, buffer.data() + at, 2);
            if (length < 2)
                length = 2;
            if (filled - at < length)
                break;
            handleText(splitter, buffer.data() + at, length);
            at += length;
        }
        kept = filled - at;
        if (kept > 0 && at > 0)
            std::memmove(buffer.data(), buffer.data() + at, kept);
    }
}

double receivePlain(std::size_t size, std::size_t count, std::size_t readSize, bool framed) {
    const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ::bind(listening, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listening, 1);
    ::getsockname(listening, reinterpret_cast<sockaddr*>(&a), &length);
    const pid_t peer = spawnPeer({framed ? "--peer-framed" : "--peer-mt", std::to_string(ntohs(a.sin_port)),
                                  std::to_string(size), std::to_string(count)});
    const int s = ::accept(listening, nullptr, nullptr);
    Splitter splitter;
    Clock::time_point first;
    if (framed)
        drainPlainFrames(s, splitter, count, first);
    else
        drainPlain(s, splitter, count, readSize, first);
    const double seconds = std::chrono::duration<double>(Clock::now() - first).count();
    ::close(s);
    ::close(listening);
    reap(peer);
    const std::size_t frameSize = framed ? blobFrame(size).size() : size;
    if (splitter.messages != count || splitter.bytes != count * frameSize)
        std::abort();
    return seconds;
}

double receiveZmq(std::size_t size, std::size_t count) {
    void* zctx = zmq_ctx_new();
    void* pull = zmq_socket(zctx, ZMQ_PULL);
    zmq_bind(pull, "tcp://127.0.0.1:*");
    char endpoint[256];
    std::size_t endpointSize = sizeof endpoint;
    zmq_getsockopt(pull, ZMQ_LAST_ENDPOINT, endpoint, &endpointSize);
    const pid_t peer = spawnPeer({"--peer-zmq", endpoint, std::to_string(size), std::to_string(count)});
    zmq_msg_t message;
    zmq_msg_init(&message);
    std::size_t bytes = 0;
    Clock::time_point first;
    for (std::size_t i = 0; i < count; ++i) {
        if (zmq_msg_recv(&message, pull, 0) < 0)
            std::abort();
        if (i == 0)
            first = Clock::now();
        bytes += zmq_msg_size(&message);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - first).count();
    zmq_msg_close(&message);
    zmq_close(pull);
    zmq_ctx_term(zctx);
    reap(peer);
    if (bytes != count * size)
        std::abort();
    return seconds;
}

// ---------------------------------------------------------------------------------------------------------
// Benchmarks

std::map<std::string, std::vector<double>> rates;  // messages per second by benchmark name, every repetition

void record(benchmark::State& state, const char* name, double seconds, std::size_t count) {
    state.SetIterationTime(seconds);
    state.counters["msgs_per_s"] = benchmark::Counter(static_cast<double>(count) / seconds);
    rates[std::string(name) + "/" + std::to_string(state.range(0)) + "/"].push_back(
        static_cast<double>(count) / seconds);
}

void BM_Library_MT(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    for (auto _ : state)
        record(state, "BM_Library_MT", receiveMt(size, countFor(size), false), countFor(size));
}
void BM_Plain_MT_256KiB_reads(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    for (auto _ : state)
        record(state, "BM_Plain_MT_256KiB_reads", receivePlain(size, countFor(size), kLargeRead, false),
               countFor(size));
}
void BM_Plain_MT_4KiB_reads(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    for (auto _ : state)
        record(state, "BM_Plain_MT_4KiB_reads", receivePlain(size, countFor(size), 4096, false),
               countFor(size));
}
void BM_ZeroMQ_PushPull(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    for (auto _ : state)
        record(state, "BM_ZeroMQ_PushPull", receiveZmq(size, countFor(size)), countFor(size));
}
void BM_Library_DG(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    for (auto _ : state)
        record(state, "BM_Library_DG", receiveMt(size, countFor(size), true), countFor(size));
}
void BM_Plain_DG_frames(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    for (auto _ : state)
        record(state, "BM_Plain_DG_frames", receivePlain(size, countFor(size), kLargeRead, true),
               countFor(size));
}

#define MESSAGES(b) \
    BENCHMARK(b)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)
MESSAGES(BM_Library_MT)->Arg(64)->Arg(1024);
MESSAGES(BM_Plain_MT_256KiB_reads)->Arg(64)->Arg(1024);
MESSAGES(BM_Plain_MT_4KiB_reads)->Arg(64)->Arg(1024);
MESSAGES(BM_ZeroMQ_PushPull)->Arg(64)->Arg(1024);
MESSAGES(BM_Library_DG)->Arg(1024);
MESSAGES(BM_Plain_DG_frames)->Arg(1024);

// The median of the repetitions, which run interleaved with the other benchmarks (see main).
double rate(const std::string& name) {
    for (auto& [key, values] : rates) {
        if (key.rfind(name, 0) == 0 && !values.empty()) {
            std::sort(values.begin(), values.end());
            const std::size_t n = values.size();
            return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
        }
    }
    return 0;
}

void printTable() {
    std::printf(
        "\nmessages per second (median of the repetitions) and ratios; the baseline is the plain "
        "loop with 256 KiB reads\n");
    std::printf("%-8s %14s %14s %14s %14s %10s %10s %10s\n", "size", "library", "plain 256K", "plain 4K",
                "zeromq", "/plain256K", "/plain4K", "/zeromq");
    for (const char* size : {"64", "1024"}) {
        const std::string suffix = std::string("/") + size + "/";
        const double lib = rate("BM_Library_MT" + suffix);
        const double plain = rate("BM_Plain_MT_256KiB_reads" + suffix);
        const double plain4 = rate("BM_Plain_MT_4KiB_reads" + suffix);
        const double zmq = rate("BM_ZeroMQ_PushPull" + suffix);
        std::printf("MT %-5s %14.0f %14.0f %14.0f %14.0f %10.3f %10.3f %10.2f\n", size, lib, plain, plain4,
                    zmq, lib / plain, lib / plain4, lib / zmq);
    }
    const double dg = rate("BM_Library_DG/1024/");
    const double dgPlain = rate("BM_Plain_DG_frames/1024/");
    const double zmq = rate("BM_ZeroMQ_PushPull/1024/");
    std::printf("DG 1024 %14.0f %14.0f %14s %14.0f %10.3f %10s %10.2f\n", dg, dgPlain, "-", zmq, dg / dgPlain,
                "-", dg / zmq);
}

}  // namespace

int main(int argc, char** argv) {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    selfPath = n > 0 ? std::string(path, static_cast<std::size_t>(n)) : argv[0];
    if (argc >= 5 && std::strcmp(argv[1], "--peer-mt") == 0)
        return streamPeer(static_cast<std::uint16_t>(std::atoi(argv[2])), mtText(std::stoul(argv[3])),
                          std::stoul(argv[4]));
    if (argc >= 5 && std::strcmp(argv[1], "--peer-framed") == 0)
        return streamPeer(static_cast<std::uint16_t>(std::atoi(argv[2])), blobFrame(std::stoul(argv[3])),
                          std::stoul(argv[4]));
    if (argc >= 5 && std::strcmp(argv[1], "--peer-zmq") == 0)
        return zmqPeer(argv[2], std::stoul(argv[3]), std::stoul(argv[4]));
    // One receive for callgrind: --count-library SIZE COUNT [framed], --count-plain SIZE COUNT [framed].
    // A fourth argument "framed" counts DG frames instead of MT texts.
    const bool framed = argc >= 5 && std::strcmp(argv[4], "framed") == 0;
    if (argc >= 4 && std::strcmp(argv[1], "--count-library") == 0) {
        receiveMt(std::stoul(argv[2]), std::stoul(argv[3]), framed);
        return 0;
    }
    if (argc >= 4 && std::strcmp(argv[1], "--count-plain") == 0) {
        receivePlain(std::stoul(argv[2]), std::stoul(argv[3]), kLargeRead, framed);
        return 0;
    }
    // Repetitions of different benchmarks take turns, so that a change in the machine's load falls on all
    // of them alike; a flag on the command line still decides.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printTable();
    return 0;
}
