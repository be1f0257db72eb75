// Framed codec throughput on typical DG messages: encode into frames and decode them back into a message,
// next to a plain memcpy of the same frame bytes in the same run (the floor any codec is measured against).
// Also the per-message cost of the panel's path: create an "MT"/"Stream" message, set its buffer, free it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "messaging/context.h"
#include "messaging/frame.h"

using namespace meridan::messaging;

namespace {

// The built-in classes must be declared first, because findClass("DG") is dereferenced at once;
// the added "Blob" type has a single buffer field named "Data".
struct Fixture {
    MessagingContext context;
    Fixture() {
        context.registry().declareBuiltInClasses();
        context.registry().findClass("DG")->declareType("Blob", 50, {{"BUFFER", 1, "Data"}});
    }
};

// A function-local static, built on first use and then shared, with its registry and converter, by
// every sample and benchmark.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// make builds a new message each time it is called, so each benchmark gets its own message.
struct Sample {
    const char* name;
    std::function<MessagePtr()> make;
};

// 1024 bytes matches the "1KiB" sample name, and 9995 bytes matches "Blob_9995".
const std::string kListing(1024, 'L');
const std::string kBlob(9995, 'q');

const std::vector<Sample>& samples() {
    static const std::vector<Sample> list = {
        {"FileReply",
         [] {
             MessagePtr m = createMessage(fixture().context, "DG", "FileReply");
             setText(*m, "Command", 1, "GET");
             setNumber(*m, "Identity", 1, 4711);
             setText(*m, "FileName", 1, "experts/files/MR_Engines.csv");
             setNumber(*m, "NbFiles", 1, 1);
             setNumber(*m, "NbFile", 1, 1);
             return m;
         }},
        {"GDirReply_1KiB",
         [] {
             MessagePtr m = createMessage(fixture().context, "DG", "GDirReply");
             setText(*m, "Command", 1, "DIR");
             setBuffer(*m, "Buffer", 1, BufferValue(kListing, 'T'));
             return m;
         }},
        {"Blob_9995",
         [] {
             MessagePtr m = createMessage(fixture().context, "DG", "Blob");
             setBuffer(*m, "Data", 1, BufferValue(kBlob, 'B'));
             return m;
         }},
    };
    return list;
}

// The frames of one message back to back in a buffer allocated once, and where each ends.
struct Encoded {
    // Room for 16 frames of kMaxFrame each, allocated once, so encoding inside the timed loop
    // allocates no buffer.
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(16 * kMaxFrame);
    std::size_t used = 0;
    // Cumulative end offsets: frames of 100 and 80 bytes give ends {100, 180} and used 180.
    std::vector<std::size_t> ends;
    std::span<const std::uint8_t> bytes() const { return std::span(buffer).first(used); }
};

void encodeInto(Message& m, const DataConverter& converter, Encoded& out) {
    out.ends.clear();
    out.used = 0;
    do {
        // Each frame gets a kMaxFrame window starting right after the frames written before it; a
        // negative result aborts the run.
        const int n = encodeFrame(m, converter, std::span(out.buffer).subspan(out.used, kMaxFrame),
                                  FileContent::Included);
        if (n < 0)
            std::abort();
        out.used += static_cast<std::size_t>(n);
        out.ends.push_back(out.used);
    } while (!m.isComplete());
}

void encodeDecode(benchmark::State& state, const Sample& sample) {
    const DataConverter& converter = fixture().context.converter();
    MessagePtr message = sample.make();
    // One decoder reused across iterations; only the feed of the last frame is expected to return
    // the whole message.
    FrameDecoder decoder(fixture().context.registry(), converter);
    Encoded encoded;
    encoded.ends.reserve(16);
    for (auto _ : state) {
        encodeInto(*message, converter, encoded);
        MessagePtr back;
        std::size_t start = 0;
        // Frame boundaries come from ends, so each frame reaches the decoder alone, as it would
        // from a socket.
        for (std::size_t end : encoded.ends) {
            back = decoder.feed(encoded.bytes().subspan(start, end - start));
            start = end;
        }
        // A null result after the last frame means the decoder did not rebuild the message, and
        // the run aborts rather than report a rate.
        if (!back)
            std::abort();
        benchmark::DoNotOptimize(back.get());
    }
    // Bytes are the encoded frame bytes, so this figure compares directly with the Memcpy
    // benchmark of the same sample.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * encoded.used));
    state.counters["frames"] = static_cast<double>(encoded.ends.size());
    state.counters["msgs/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void copyBaseline(benchmark::State& state, const Sample& sample) {
    MessagePtr message = sample.make();
    Encoded encoded;
    // Encoding happens once outside the loop; only the copy of those frame bytes is timed.
    encodeInto(*message, fixture().context.converter(), encoded);
    std::vector<std::uint8_t> target(encoded.used);
    for (auto _ : state) {
        std::memcpy(target.data(), encoded.buffer.data(), encoded.used);
        benchmark::DoNotOptimize(target.data());
        // Makes the written bytes count as observed, so the copy cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * encoded.used));
    state.counters["msgs/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The panel's command path without the socket: create, set "Buffer", free.
void streamMessage(benchmark::State& state) {
    const std::string command = "*EXITALLENGINE 0 = [0] *";
    // size() + 1 includes the terminating NUL from c_str() in the buffer.
    const BufferValue value(std::string_view(command.c_str(), command.size() + 1), 'T');
    for (auto _ : state) {
        // m is destroyed at the end of each iteration, so each pass measures create, set and free
        // together.
        MessagePtr m = createMessage(fixture().context, "MT", "Stream");
        setField(*m, "Buffer", 1, &value);
        benchmark::DoNotOptimize(m.get());
    }
}

// Runs during static initialization, before BENCHMARK_MAIN parses the command line, registering an
// EncodeDecode and a Memcpy benchmark for each sample.
const bool registered = [] {
    for (const Sample& sample : samples()) {
        benchmark::RegisterBenchmark((std::string("EncodeDecode/") + sample.name).c_str(), encodeDecode,
                                     sample);
        benchmark::RegisterBenchmark((std::string("Memcpy/") + sample.name).c_str(), copyBaseline, sample);
    }
    benchmark::RegisterBenchmark("StreamMessage/CreateSetFree", streamMessage);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
