/*
 * Keeps one copy of the program per key and directory: the first to take an exclusive flock on the
 * .lock file becomes primary and listens on a local socket, while later copies send their request
 * over that socket and wait for a one-byte acknowledgement. A request travels as a four-byte
 * big-endian length followed by either NEW or OPEN and a UTF-8 file name. start decides the role.
 * On the primary, acceptConnections reads each framed request as its bytes arrive and emits
 * requestReceived at most once per connection. The lock descriptor and the server are held until
 * destruction.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cerrno>

namespace meridan {

namespace {

// The only byte the primary sends back, after it has decoded a request; the secondary reports
// Forwarded only on seeing it.
constexpr char kAck = 'A';
constexpr int kHeaderSize = 4;
// A client that has not sent its whole request by then is dropped, so it cannot hold a connection open.
constexpr int kClientTimeoutMs = 5000;
constexpr int kRetryMs = 50;

const QByteArray kNewWord = QByteArrayLiteral("NEW");
const QByteArray kOpenPrefix = QByteArrayLiteral("OPEN ");

}  // namespace

// The length counts UTF-8 bytes, not characters. Example: NEW encodes as 00 00 00 03 followed by
// "NEW", and an Open request for "a.txt" carries length 10, which is "OPEN " plus five bytes.
QByteArray InstanceRequest::encode() const {
    QByteArray payload = kind == Kind::New ? kNewWord : kOpenPrefix + fileName.toUtf8();
    QByteArray frame(kHeaderSize, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(payload.size()), frame.data());
    return frame + payload;
}

// Takes the payload without its header. OPEN with nothing after the prefix, a name holding a NUL
// byte, or any other word all yield nullopt, and the server then aborts the connection.
std::optional<InstanceRequest> InstanceRequest::decode(const QByteArray& payload) {
    if (payload == kNewWord)
        return InstanceRequest{Kind::New, {}};
    if (payload.startsWith(kOpenPrefix) && payload.size() > kOpenPrefix.size()) {
        const QByteArray name = payload.mid(kOpenPrefix.size());
        if (name.contains('\0'))
            return std::nullopt;
        return InstanceRequest{Kind::Open, QString::fromUtf8(name)};
    }
    return std::nullopt;
}

SingleInstance::SingleInstance(QString key, QString directory, QObject* parent)
    : QObject(parent), key_(std::move(key)), directory_(std::move(directory)) {
    // An empty directory falls back to the runtime location; if that is empty as well, start
    // returns Failed.
    if (directory_.isEmpty())
        directory_ = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

SingleInstance::~SingleInstance() {
    if (server_)
        server_->close();  // also removes the socket file
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

QString SingleInstance::lockPath() const {
    return QDir(directory_).filePath(key_ + QStringLiteral(".lock"));
}

QString SingleInstance::socketPath() const {
    return QDir(directory_).filePath(key_ + QStringLiteral(".socket"));
}

SingleInstance::Role SingleInstance::start(const InstanceRequest& request, int timeoutMs) {
    if (server_)
        return Role::Primary;
    if (directory_.isEmpty() || !QDir().mkpath(directory_))
        return Role::Failed;

    // The lock plays the part of a named mutex: whoever holds it is the first copy. Close-on-exec, so that
    // programs we start do not keep it after we end.
    const QByteArray lockFile = QFile::encodeName(lockPath());
    const int fd = ::open(lockFile.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Role::Failed;
    // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK instead of blocking; only
    // that error means another copy runs, and any other error gives Failed.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lockFd_ = fd;
        // A socket file left by a copy that crashed has no listener; with the lock held it can go.
        QLocalServer::removeServer(socketPath());
        server_ = std::make_unique<QLocalServer>();
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        if (!server_->listen(socketPath())) {
            server_.reset();
            return Role::Failed;
        }
        connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
        return Role::Primary;
    }
    const int lockError = errno;
    ::close(fd);
    if (lockError != EWOULDBLOCK)
        return Role::Failed;

    // The first copy may have the lock but not be listening yet: try again until the time is up.
    const QByteArray frame = request.encode();
    QDeadlineTimer deadline(timeoutMs);
    // Each pass uses a fresh socket. Only a failed connect sleeps, at most 50 ms and less near the
    // deadline, before retrying; once connected there is no retry, and a failed write, read or
    // wrong answer gives ForwardFailed at once.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            socket.write(frame);
            while (socket.bytesToWrite() > 0 &&
                   socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
            }
            if (socket.bytesToWrite() == 0 &&
                socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
                char answer = 0;
                if (socket.getChar(&answer) && answer == kAck)
                    return Role::Forwarded;
            }
            return Role::ForwardFailed;
        }
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(kRetryMs, deadline.remainingTime())));
    }
    return Role::ForwardFailed;
}

void SingleInstance::acceptConnections() {
    // Drains every pending connection. Each socket deletes itself once disconnected, and the
    // single-shot timer, tied to the socket as context, aborts it after five seconds and is
    // dropped if the socket goes first.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kClientTimeoutMs, socket, [socket] { socket->abort(); });
        // Runs on each readyRead and once straight away, because bytes may have arrived before the
        // connect. The header is only peeked, so nothing is consumed until the whole frame is
        // buffered. Example: a header of 00 00 00 03 needs 7 bytes available before NEW is read.
        auto readRequest = [this, socket] {
            if (socket->property("answered").toBool())
                return;
            if (socket->bytesAvailable() < kHeaderSize)
                return;
            char header[kHeaderSize];
            socket->peek(header, kHeaderSize);
            const quint32 length = qFromBigEndian<quint32>(header);
            // A declared length above kMaxPayload aborts the connection without waiting for the
            // body.
            if (length > static_cast<quint32>(kMaxPayload)) {
                socket->abort();
                return;
            }
            if (socket->bytesAvailable() < kHeaderSize + static_cast<qint64>(length))
                return;
            socket->skip(kHeaderSize);
            const auto request = InstanceRequest::decode(socket->read(length));
            if (!request) {
                socket->abort();
                return;
            }
            // The mark makes later readyRead signals, such as stray bytes after the frame, return
            // early; the signal is emitted only after the acknowledgement is queued and the
            // disconnect begun.
            socket->setProperty("answered", true);
            socket->putChar(kAck);
            socket->flush();
            socket->disconnectFromServer();
            emit requestReceived(*request);
        };
        connect(socket, &QLocalSocket::readyRead, this, readRequest);
        readRequest();
    }
}

}  // namespace meridan
