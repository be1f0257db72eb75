/*
 * Runs each news download on a thread of its own, kept in jobs_ under an increasing id. When the
 * download ends, the thread posts the result back to the owner's thread. There ended joins and
 * drops the job, traces any outcome other than Written, and emits finished. A request that
 * newsRequest cannot build is answered with Refused at once, and no thread is started.
 */
#include "panel/ui/news_downloads.h"

#include <QMetaObject>

namespace meridan::panel::ui {

NewsDownloads::NewsDownloads(NewsServerSettings settings, TraceSink& trace, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), trace_(trace) {}

NewsDownloads::~NewsDownloads() {
    // Every cancel flag is set before any join, so all downloads stop together rather than one
    // after another.
    for (auto& [id, job] : jobs_)
        job->cancel = true;
    for (auto& [id, job] : jobs_)
        job->thread.join();
}

void NewsDownloads::download(const std::string& terminalPath, const std::string& fileName) {
    const auto request = newsRequest(settings_, terminalPath, fileName);
    if (!request) {
        trace_.trace("DOWNLOAD: " + fileName + ": the news server setting \"" + traceExcerpt(settings_.host) +
                     "\" is not a host name with an optional port, nothing fetched");
        Q_EMIT finished(QString::fromStdString(fileName), news::Outcome::Refused);
        return;
    }
    const std::uint64_t id = ++lastId_;
    auto job = std::make_unique<Job>();
    // The flag's address stays valid for the thread's whole life, because the Job is on the heap
    // and is freed only after the thread is joined.
    const std::atomic<bool>* cancel = &job->cancel;
    job->thread = std::thread([this, id, request = *request, cancel] {
        const news::Outcome outcome = news::download(request, cancel);
        // Handed back to the owner's thread; dropped by Qt if the object is gone by then.
        QMetaObject::invokeMethod(
            this, [this, id, name = request.fileName, outcome] { ended(id, name, outcome); },
            Qt::QueuedConnection);
    });
    // The job is stored only after its thread starts. ended still finds it, because the queued
    // call cannot run on this thread until download returns.
    jobs_.emplace(id, std::move(job));
}

void NewsDownloads::ended(std::uint64_t id, const std::string& fileName, news::Outcome outcome) {
    if (const auto it = jobs_.find(id); it != jobs_.end()) {
        // The join returns promptly, since posting the result is the thread's last step.
        it->second->thread.join();
        jobs_.erase(it);
    }
    if (outcome != news::Outcome::Written)
        trace_.trace("DOWNLOAD: " + fileName + ": " + std::string(news::describe(outcome)));
    Q_EMIT finished(QString::fromStdString(fileName), outcome);
}

}  // namespace meridan::panel::ui
