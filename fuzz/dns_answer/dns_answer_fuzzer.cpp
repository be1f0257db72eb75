// Feeds arbitrary bytes to the DNS answer parser, whole and as a length-prefixed stream cut into pieces by
// the first byte. The two ways must agree, and what a parse gives must keep its bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "codec/dns.h"

using namespace meridan::messaging;

namespace {

void check(const std::optional<DnsAnswer>& answer) {
    if (!answer)
        return;
    if (answer->records.size() > kMaxDnsRecords)
        std::abort();
    for (const DnsRecord& r : answer->records) {
        // A name of 255 wire bytes is at most 4 text bytes per byte ("\DDD").
        if (r.section < 1 || r.section > 3 || r.name.size() > 4 * kMaxDnsName)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t piece = data[0] % 16 + 1;
    const std::span<const std::uint8_t> message(data + 1, size - 1);

    std::string why;
    const std::optional<DnsAnswer> whole = parseDnsAnswer(message, why);
    check(whole);

    // The same bytes behind a length prefix, arriving in pieces.
    DnsStream stream;
    const std::uint8_t prefix[2] = {static_cast<std::uint8_t>(message.size() >> 8),
                                    static_cast<std::uint8_t>(message.size())};
    if (message.size() > 0xFFFF)
        return 0;
    stream.feed(prefix);
    int messages = 0;
    for (std::size_t at = 0; at < message.size(); at += piece) {
        stream.feed(message.subspan(at, std::min(piece, message.size() - at)));
        while (const std::optional<std::vector<std::uint8_t>> m = stream.next()) {
            ++messages;
            std::string again;
            const std::optional<DnsAnswer> parsed = parseDnsAnswer(*m, again);
            if (parsed.has_value() != whole.has_value() || again != why)
                std::abort();
        }
    }
    if (message.empty() && stream.next())
        ++messages;
    if (messages != 1)
        std::abort();
    return 0;
}
