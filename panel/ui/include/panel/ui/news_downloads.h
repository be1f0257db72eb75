#pragma once
// The panel's news downloads, each on a thread of its own with a messaging context of its own, so that the
// panel keeps drawing and serving its terminals while a news server takes its time. The end of each comes
// back to the thread that owns this object; a failed one leaves a trace line. The time limits of the
// settings bound every download.
#include <QObject>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "panel/news.h"
#include "panel/receivers.h"
#include "panel/trace.h"

namespace meridan::panel::ui {

class NewsDownloads final : public QObject, public NewsFetcher {
    Q_OBJECT

  public:
    NewsDownloads(NewsServerSettings settings, TraceSink& trace, QObject* parent = nullptr);
    // Gives up the downloads still running and waits for their threads (each notices within a fraction of
    // a second, or after its name lookup).
    ~NewsDownloads() override;
    NewsDownloads(const NewsDownloads&) = delete;
    NewsDownloads& operator=(const NewsDownloads&) = delete;

    // NewsFetcher: starts the download and returns at once.
    void download(const std::string& terminalPath, const std::string& fileName) override;

    // Downloads started and not yet ended.
    std::size_t running() const { return jobs_.size(); }

  Q_SIGNALS:
    // A download ended (on this object's thread).
    void finished(const QString& fileName, meridan::news::Outcome outcome);

  private:
    struct Job {
        std::thread thread;
        std::atomic<bool> cancel{false};
    };
    void ended(std::uint64_t id, const std::string& fileName, news::Outcome outcome);

    NewsServerSettings settings_;
    TraceSink& trace_;
    std::map<std::uint64_t, std::unique_ptr<Job>> jobs_;
    std::uint64_t lastId_ = 0;
};

}  // namespace meridan::panel::ui
