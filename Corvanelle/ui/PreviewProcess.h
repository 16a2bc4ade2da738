#pragma once

#include "CorvanelleCore/util/SeamSlot.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>
#include <chrono>

class QProcess;

namespace corvanelle {

// One run of the preview helper (`corvanelle-preview`, installed beside the application): the
// document goes to its standard input, the PNG it prints comes back as an image. A helper that
// is missing, crashes, prints no image or takes longer than the limit ends in failed(); the
// application itself is never affected. Deleting the object kills a running helper. The helper
// starts with an environment of our making (previewEnvironment), not the application's.
class PreviewProcess : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds limit{10'000};

    explicit PreviewProcess(QObject* parent = nullptr);
    ~PreviewProcess() override;

    // Starts the helper for `document` at `size` (device-independent pixels) and `scale`.
    void start(const QByteArray& document, QSize size, double scale);

    // The helper's path: beside the running executable.
    static QString helperPath();

    // For tests: another helper program, and another limit in place of 10 s (passed on to the
    // helper in place of its own).
    static SeamSlot<QString>& helperForTests();
    static SeamSlot<std::chrono::milliseconds>& limitForTests();

signals:
    // Exactly one of these follows start().
    void rendered(const QImage& image);
    void failed(const QString& reason);

private:
    void finish();
    void fail(const QString& reason);

    QProcess* process_;
    QTimer deadline_;
    QByteArray output_;
    QByteArray errors_;
    double scale_ = 1;
    bool done_ = false;
};

} // namespace corvanelle
