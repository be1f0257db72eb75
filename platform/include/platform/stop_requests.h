#pragma once
// SIGTERM and SIGINT as a Qt signal on the thread that owns the object, so that a program asked to stop by
// the system or by Ctrl+C ends through its normal close (and saves what it saves there) instead of being cut
// off. The signal handler only writes the signal number to a pipe; everything else happens in the event loop.
#include <QObject>

#include <memory>

namespace meridan {

class StopRequests : public QObject {
    Q_OBJECT

  public:
    // Takes over SIGTERM and SIGINT for the life of the object; the handlers that were there before come back
    // when it goes. One object at a time per process: a second one stays inactive (active() is false).
    explicit StopRequests(QObject* parent = nullptr);
    ~StopRequests() override;
    StopRequests(const StopRequests&) = delete;
    StopRequests& operator=(const StopRequests&) = delete;

    bool active() const { return active_; }

  Q_SIGNALS:
    // Once per signal received, with its number; repeated signals are all reported.
    void stopRequested(int signalNumber);

  private:
    void readPipe();

    bool active_ = false;
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

}  // namespace meridan
