#pragma once
// Shared by the suites of the FTP, SMTP and POP3 clients: a context in a private folder, a real server from
// Debian started on a free loopback port (its own process group, a parent-death signal, output in a log
// file, stopped by pid), and a record of every message the ON_RECEIVE handlers saw.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "messaging/context.h"
#include "peer_support.h"
#include "test_support.h"
#include "testsupport/net.h"
#include "testsupport/process.h"

namespace messaging_test {

// What a handler saw of one message: its type and the texts and numbers the reply types share.
struct SeenReply {
    std::string type;
    std::string value;
    std::string par;
    std::string reply;
    std::int64_t code = -1;
    std::int64_t identity = 0;
};

class LineClientTest : public TraceDir {
  protected:
    void SetUp() override {
        TraceDir::SetUp();
        ASSERT_EQ(context.initialize(false), 1);
        context.addTypeHandler({}, {}, meridan::messaging::ON_RECEIVE, record, &seen);
    }
    void TearDown() override {
        context.shutdown();
        server.reset();
        TraceDir::TearDown();
    }

    // Starts the server, which must listen on `port` of 127.0.0.1.
    void startServer(std::vector<std::string> argv, meridan::testsupport::ChildOptions options = {}) {
        server = std::make_unique<meridan::testsupport::ChildProcess>(std::move(argv), std::move(options));
        ASSERT_TRUE(server->started()) << server->error();
        ASSERT_TRUE(meridan::testsupport::waitForListening(port)) << server->log();
    }

    meridan::messaging::Connection* open(int protocol) {
        return context.connect("127.0.0.1", static_cast<std::uint16_t>(port), protocol, true);
    }

    // Runs the event loop until `count` messages were seen (bounded).
    bool pollUntilSeen(std::size_t count) {
        return pollUntil(context, [&] { return seen.size() >= count; });
    }

    // "value code" of every reply seen, for comparing whole dialogues.
    std::vector<std::string> dialogue() const {
        std::vector<std::string> lines;
        for (const SeenReply& r : seen)
            lines.push_back(r.value + " " + std::to_string(r.code));
        return lines;
    }

    static std::string textOf(const meridan::messaging::Message& m, std::string_view field, int index = 1) {
        if (m.type().findField(field) == nullptr)
            return {};
        const auto text = meridan::messaging::getText(m, field, index);
        return text ? std::string(*text) : std::string();
    }

    static std::int64_t numberOf(const meridan::messaging::Message& m, std::string_view field) {
        if (m.type().findField(field) == nullptr)
            return -1;
        return meridan::messaging::getNumber(m, field, 1).value_or(-1);
    }

    static void record(meridan::messaging::Message* m, meridan::messaging::Connection*, void* user) {
        SeenReply r;
        r.type = m->type().name();
        r.value = textOf(*m, "Value");
        r.par = textOf(*m, "Par");
        r.reply = textOf(*m, "Reply");
        if (m->type().name() == "Stream")  // the data of an FTP data connection
            r.reply = std::string(meridan::messaging::getBufferView(*m, "Buffer", 1)->bytes());
        r.code = numberOf(*m, "Code");
        if (m->type().findField("Error") != nullptr)
            r.code = numberOf(*m, "Error");
        r.identity = numberOf(*m, "Identity");
        static_cast<std::vector<SeenReply>*>(user)->push_back(r);
    }

    // Runs a Python script beside the tests and returns its "key hex" lines as key -> text.
    std::map<std::string, std::string> runSummary(const std::string& script, std::vector<std::string> args) {
        std::vector<std::string> argv = {kPython, scriptPath(script.c_str())};
        argv.insert(argv.end(), args.begin(), args.end());
        meridan::testsupport::ChildOptions options;
        options.logFile = dir() / (script + ".out");
        const auto status = meridan::testsupport::runToEnd(argv, options);
        std::map<std::string, std::string> result;
        EXPECT_EQ(status, 0) << script;
        std::ifstream in(options.logFile);
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            std::string key, hex, text;
            fields >> key >> hex;
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
                text.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
            result[key] = text;
        }
        return result;
    }

    meridan::messaging::MessagingContext context;
    std::vector<SeenReply> seen;
    int port = meridan::testsupport::freePort();
    std::unique_ptr<meridan::testsupport::ChildProcess> server;
};

}  // namespace messaging_test
