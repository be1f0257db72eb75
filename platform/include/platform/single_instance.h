#pragma once
// One running copy of the panel per user. The first copy holds a lock file (released by the kernel when
// the process ends, however it ends) and listens on a local socket; a later copy finds the lock taken,
// forwards its request to the first copy over the socket and must then exit. The lock and the socket live
// in the user's runtime folder, named after a fixed key.
#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace meridan {

// The request a copy was started with, as the shell would pass it: start with a new (empty) document, or
// open a file.
struct InstanceRequest {
    enum class Kind { New, Open };
    Kind kind = Kind::New;
    QString fileName;  // only for Open

    bool operator==(const InstanceRequest&) const = default;

    // Wire form: "NEW" or "OPEN " + UTF-8 file name, after a 4-byte big-endian length.
    QByteArray encode() const;
    // nullopt for anything that is not exactly one of the two forms (payload without the length).
    static std::optional<InstanceRequest> decode(const QByteArray& payload);
};

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* kDefaultKey = "KT_Command-{6F1C2B9A-4D3E-4B57-9A0C-8E21D5F47B63}";
    static constexpr int kMaxPayload = 64 * 1024;

    enum class Role {
        Primary,        // this copy runs; requests of later copies arrive through requestReceived
        Forwarded,      // another copy runs and has taken the request: exit
        ForwardFailed,  // another copy holds the lock but did not take the request: exit all the same
        Failed,         // neither lock nor socket could be set up (folder not writable ...)
    };

    // key names the lock and the socket; directory holds them (empty: the user's runtime folder, as Qt
    // finds it, created with owner-only access).
    explicit SingleInstance(QString key = QString::fromLatin1(kDefaultKey), QString directory = {},
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // Decides this copy's role. A later copy waits at most timeoutMs for the first one to take the request.
    // Needs a running Qt event loop afterwards (for the first copy) to receive requests.
    Role start(const InstanceRequest& request, int timeoutMs = 3000);

    QString lockPath() const;
    QString socketPath() const;

  Q_SIGNALS:
    // A later copy's request; the first copy brings its window to the front.
    void requestReceived(const meridan::InstanceRequest& request);

  private:
    void acceptConnections();

    QString key_;
    QString directory_;
    int lockFd_ = -1;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace meridan
