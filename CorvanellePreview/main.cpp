// corvanelle-preview: draws one signature preview and exits. The document comes on standard
// input, the size and scale on the command line; a PNG image of the rendered page goes to
// standard output. The resident application holds no browser engine: it starts this program
// while a preview is shown.
#include "CorvanellePreview/render/DocumentInput.h"
#include "CorvanellePreview/render/HelperArguments.h"
#include "CorvanellePreview/render/PageRenderer.h"
#include "CorvanellePreview/render/SoftwareRendering.h"

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

// Under the sanitizers: the web engine frees with a mismatched size and leaves allocations at
// exit that no suppression can name. Without the sanitizers nothing calls this.
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0:detect_leaks=0";
}

namespace {

// Far beyond any signature; a larger input is refused rather than read into memory.
constexpr qint64 maxDocumentBytes = 64 * 1024 * 1024;
// The caller gives up after 10 s; the helper never outlives that by much on its own.
constexpr int fullLimitMs = 15'000;

// Tests set another limit: a short one, so that a run past it takes seconds, or a long one, so
// that a loaded machine's slow drawing still ends in an image. The application passes it on
// only while a test replaces its own limit; the user's environment never reaches the helper.
int ownLimitMs() {
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue("CORVANELLE_PREVIEW_TEST_LIMIT_MS", &ok);
    return ok && asked > 0 ? asked : fullLimitMs;
}

int fail(const QString& message) {
    std::fprintf(stderr, "corvanelle-preview: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // One limit for reading the document and drawing it: a writer that stalls counts too.
    const int limitMs = ownLimitMs();
    const QDeadlineTimer deadline(limitMs);
    corvanelle::HelperArguments arguments;
    try {
        QStringList list;
        for (int i = 1; i < argc; ++i)
            list << QString::fromLocal8Bit(argv[i]);
        arguments = corvanelle::HelperArguments::parse(list);
    } catch (const std::invalid_argument& error) {
        return fail(QString::fromStdString(error.what()));
    }
    using Input = corvanelle::DocumentInput;
    const Input input = Input::read(STDIN_FILENO, maxDocumentBytes, deadline);
    switch (input.outcome) {
    case Input::Outcome::complete:
        break;
    case Input::Outcome::tooLarge:
        return fail(QStringLiteral("the document is larger than %1 bytes").arg(maxDocumentBytes));
    case Input::Outcome::timedOut:
        return fail(QStringLiteral("the document did not arrive within %1 ms").arg(limitMs));
    case Input::Outcome::failed:
        return fail(QStringLiteral("cannot read standard input: %1").arg(input.error));
    }

    corvanelle::useSoftwareRendering(arguments.scale);
    QApplication application(argc, argv);
    corvanelle::PageRenderer renderer(arguments.size);
    int status = 0;
    QObject::connect(&renderer, &corvanelle::PageRenderer::rendered, &application, [&](const QImage& image) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        QFile output;
        if (!output.open(stdout, QIODevice::WriteOnly) || output.write(png) != png.size() || !output.flush())
            status = fail(QStringLiteral("cannot write the image to standard output"));
        application.quit();
    });
    QTimer::singleShot(static_cast<int>(deadline.remainingTime()), &application, [&] {
        status = fail(QStringLiteral("the page was not drawn in time"));
        application.quit();
    });
    renderer.render(input.bytes);
    application.exec();
    return status;
}
