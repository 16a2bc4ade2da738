#include "Corvanelle/linux/LinuxSingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace corvanelle {

namespace {

constexpr char taken = 1;
// A client that has not sent its whole message by then is dropped.
constexpr int readLimitMs = 3000;

bool peerIsUs(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           credentials.uid == ::getuid();
}

QByteArray frame(const QByteArray& message) {
    QByteArray bytes(4, '\0');
    qToBigEndian(static_cast<std::uint32_t>(message.size()), bytes.data());
    return bytes + message;
}

bool sendAll(int fd, const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

std::string systemError(const std::string& what, const std::filesystem::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

} // namespace

LinuxSingleInstance::LinuxSingleInstance(std::filesystem::path folder, std::chrono::milliseconds patience)
    : folder_(std::move(folder)), patience_(patience) {}

LinuxSingleInstance::~LinuxSingleInstance() {
    release();
}

std::filesystem::path LinuxSingleInstance::defaultFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        throw SingleInstanceError("There is no runtime folder for this user ($XDG_RUNTIME_DIR).");
    return folder.toStdString();
}

SingleInstance::Claim LinuxSingleInstance::claim(const QString& message) {
    const QByteArray bytes = message.toUtf8();
    if (bytes.size() > static_cast<qsizetype>(maxMessageBytes))
        throw SingleInstanceError("The link is longer than " + std::to_string(maxMessageBytes) + " bytes.");
    const auto deadline = std::chrono::steady_clock::now() + patience_;
    for (;;) {
        if (tryLock())
            return Claim::serving;
        if (deliver(socketPath(), bytes, patience_))
            return Claim::forwarded;
        if (std::chrono::steady_clock::now() >= deadline)
            throw SingleInstanceError("Another Corvanelle holds " + lockPath().string() +
                                      " but does not answer on " + socketPath().string() + ".");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool LinuxSingleInstance::tryLock() {
    if (lockFd_ >= 0)
        return true;
    const int fd = ::open(lockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw SingleInstanceError(systemError("Cannot open the instance lock", lockPath()));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return false;
        errno = error;
        throw SingleInstanceError(systemError("Cannot lock", lockPath()));
    }
    lockFd_ = fd;
    return true;
}

void LinuxSingleInstance::listen() {
    if (lockFd_ < 0)
        throw SingleInstanceError("Listening for other starts without holding " + lockPath().string() + ".");
    if (server_)
        return;
    // We hold the lock: a socket file still there is a dead instance's.
    const QString path = QString::fromStdString(socketPath().string());
    QLocalServer::removeServer(path);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        const std::string error = server_->errorString().toStdString();
        server_.reset();
        throw SingleInstanceError("Cannot listen on " + socketPath().string() + ": " + error);
    }
    connect(server_.get(), &QLocalServer::newConnection, this, &LinuxSingleInstance::accept);
}

void LinuxSingleInstance::release() {
    if (server_) {
        server_->close();
        server_.reset();
    }
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
}

void LinuxSingleInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsUs(static_cast<int>(socket->socketDescriptor()))) {
            qWarning("Refused a message from a process of another user.");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        QTimer::singleShot(readLimitMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        read(socket);
    }
}

void LinuxSingleInstance::read(QLocalSocket* socket) {
    if (socket->bytesAvailable() < 4)
        return;
    QByteArray header = socket->peek(4);
    const std::uint32_t length = qFromBigEndian<std::uint32_t>(header.constData());
    if (length > maxMessageBytes) {
        qWarning("Refused a message of %u bytes from another start.", length);
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < 4 + static_cast<qint64>(length))
        return;
    socket->skip(4);
    const QByteArray message = socket->read(length);
    socket->disconnect(this);
    socket->write(&taken, 1);
    socket->disconnectFromServer();
    emit messageReceived(QString::fromUtf8(message));
}

bool LinuxSingleInstance::deliver(const std::filesystem::path& socket, const QByteArray& message,
                                  std::chrono::milliseconds timeout) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socket.string();
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    timeval limit{};
    limit.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    limit.tv_usec = static_cast<suseconds_t>(timeout.count() % 1000 * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    bool delivered = false;
    // The link goes only to a listener of our own uid.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && peerIsUs(fd) &&
        sendAll(fd, frame(message))) {
        char answer = 0;
        ssize_t n;
        do
            n = ::recv(fd, &answer, 1, 0);
        while (n < 0 && errno == EINTR);
        delivered = n == 1 && answer == taken;
    }
    ::close(fd);
    return delivered;
}

std::unique_ptr<SingleInstance> makeSingleInstance() {
    return std::make_unique<LinuxSingleInstance>(LinuxSingleInstance::defaultFolder());
}

} // namespace corvanelle
