/*
 * Runs the preview helper once per object: start() arms a deadline, builds the helper's
 * environment, launches it and writes the document to its standard input. Standard output is
 * collected as it arrives, and only the end of standard error is kept. When the process ends,
 * finish() decodes the PNG. The timer, an oversized output, a failed start, a crash or a non-zero
 * status all lead to fail() instead. The done_ flag lets only the first of rendered() or failed()
 * be emitted, and the destructor sets it before killing the helper so that a late finished signal
 * emits nothing.
 */
#include "Corvanelle/ui/PreviewProcess.h"

#include "Corvanelle/ui/PreviewEnvironment.h"

#include <QCoreApplication>
#include <QProcess>

namespace corvanelle {

namespace {

// A card's image is a few hundred kilobytes; anything far larger is not one.
constexpr qsizetype maxOutputBytes = 64 * 1024 * 1024;
// Only the last 4096 bytes of error output are kept, which is enough for the line a failure
// quotes.
constexpr qsizetype maxErrorBytes = 4096;

// The last line the helper wrote to its error output, if any.
QString lastLine(const QByteArray& errors) {
    // An empty error output splits into one empty piece, so the result is then an empty string.
    const QList<QByteArray> lines = errors.trimmed().split('\n');
    return QString::fromLocal8Bit(lines.constLast()).trimmed();
}

} // namespace

// A function-local static gives one slot shared by every instance, made on first use.
SeamSlot<QString>& PreviewProcess::helperForTests() {
    static SeamSlot<QString> slot;
    return slot;
}

SeamSlot<std::chrono::milliseconds>& PreviewProcess::limitForTests() {
    static SeamSlot<std::chrono::milliseconds> slot;
    return slot;
}

QString PreviewProcess::helperPath() {
    // A non-empty test helper path wins over the one beside the executable.
    const QString replaced = helperForTests().get();
    if (!replaced.isEmpty())
        return replaced;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/corvanelle-preview");
}

PreviewProcess::PreviewProcess(QObject* parent) : QObject(parent), process_(new QProcess(this)) {
    deadline_.setSingleShot(true);
    // The timer is single-shot, so running long fails the helper at most once; fail() and a
    // successful finish() both stop it.
    connect(&deadline_, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("the preview helper did not finish within %1 ms").arg(deadline_.interval()));
    });
    connect(process_, &QProcess::readyReadStandardOutput, this, [this] {
        output_ += process_->readAllStandardOutput();
        // The cap is 64 × 1024 × 1024 = 67,108,864 bytes; one byte more ends the run and kills the
        // helper.
        if (output_.size() > maxOutputBytes)
            fail(QStringLiteral("the preview helper printed more than %1 bytes").arg(maxOutputBytes));
    });
    // The engine's own chatter stays out of the application's log; a failure quotes its end.
    connect(process_, &QProcess::readyReadStandardError, this,
            [this] { errors_ = (errors_ + process_->readAllStandardError()).right(maxErrorBytes); });
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Other process errors are left to finished(), where a crash shows through the exit
        // status.
        if (error == QProcess::FailedToStart)
            fail(QStringLiteral("the preview helper %1 could not be started: %2")
                     .arg(process_->program(), process_->errorString()));
    });
    connect(process_, &QProcess::finished, this, &PreviewProcess::finish);
}

PreviewProcess::~PreviewProcess() {
    // This is set first so that a finished signal during the wait below reaches neither finish()
    // nor fail().
    done_ = true;
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(1000);
    }
}

void PreviewProcess::start(const QByteArray& document, QSize size, double scale) {
    scale_ = scale;
    const std::chrono::milliseconds replaced = limitForTests().get();
    // A test limit of 500 ms arms the timer for 500 ms and reaches the helper as "500"; zero or
    // less keeps the 10 s limit and adds no variable.
    deadline_.start(replaced.count() > 0 ? replaced : limit);
    QProcessEnvironment environment = previewEnvironment(QProcessEnvironment::systemEnvironment());
    // A test's limit holds for the helper too, or its own limit would end a slow drawing first.
    if (replaced.count() > 0)
        environment.insert(QStringLiteral("CORVANELLE_PREVIEW_TEST_LIMIT_MS"), QString::number(replaced.count()));
    process_->setProcessEnvironment(environment);
    process_->start(helperPath(),
                    {QStringLiteral("--width"), QString::number(size.width()), QStringLiteral("--height"),
                     QString::number(size.height()), QStringLiteral("--scale"), QString::number(scale)});
    // A helper that fails to start or dies early leaves the rest unwritten; finish() says so.
    if (done_)
        return;
    process_->write(document);
    process_->closeWriteChannel();
}

void PreviewProcess::finish() {
    if (done_)
        return;
    // Output still buffered when the process ends is read here, since readyRead may not have
    // delivered it yet.
    output_ += process_->readAllStandardOutput();
    if (process_->exitStatus() != QProcess::NormalExit) {
        fail(QStringLiteral("the preview helper crashed"));
        return;
    }
    if (process_->exitCode() != 0) {
        fail(QStringLiteral("the preview helper ended with status %1: %2")
                 .arg(process_->exitCode())
                 .arg(lastLine(errors_)));
        return;
    }
    QImage image;
    // The checks run in order: abnormal exit, then non-zero status, then an undecodable or empty
    // PNG; only output that passes all three becomes an image.
    if (!image.loadFromData(output_, "PNG") || image.isNull()) {
        fail(QStringLiteral("the preview helper printed no image"));
        return;
    }
    // The ratio lets a widget draw the image at its device-independent size.
    image.setDevicePixelRatio(scale_);
    // This is set before emitting, so a timeout or late signal after rendered() does nothing.
    done_ = true;
    deadline_.stop();
    output_.clear();
    emit rendered(image);
}

void PreviewProcess::fail(const QString& reason) {
    if (done_)
        return;
    // This is set before kill(), so the finished signal that the kill causes returns early in
    // finish().
    done_ = true;
    deadline_.stop();
    output_.clear();
    errors_.clear();
    if (process_->state() != QProcess::NotRunning)
        process_->kill();
    qWarning("Signature preview: %s", qPrintable(reason));
    emit failed(reason);
}

} // namespace corvanelle
