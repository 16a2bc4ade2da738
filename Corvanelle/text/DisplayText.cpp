#include "Corvanelle/text/DisplayText.h"

#include <QCoreApplication>
#include <memory>
#include <unicode/uspoof.h>

namespace corvanelle {

namespace {

constexpr char16_t firstStrongIsolate = 0x2068;
constexpr char16_t popDirectionalIsolate = 0x2069;

// LRE, RLE, PDF, LRO, RLO and LRI, RLI, FSI, PDI. The marks (LRM, RLM, ALM) stay: they only
// act as one strong letter, which cannot reach past the isolate.
bool isDirectionControl(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

struct SpoofCheckerClose {
    void operator()(USpoofChecker* checker) const { uspoof_close(checker); }
};

// Whether `unicode` (a host's Unicode form) helps the user beside its ASCII form: not when it
// mixes scripts or can be taken for a plain ASCII name (its confusable skeleton is ASCII),
// because then it is exactly what a look-alike host wants the user to read.
bool readableBesideAscii(const QString& unicode) {
    static const std::unique_ptr<USpoofChecker, SpoofCheckerClose> checker = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<USpoofChecker, SpoofCheckerClose> opened(uspoof_open(&status));
        return U_SUCCESS(status) ? std::move(opened) : nullptr;
    }();
    if (!checker)
        return false;
    const auto* text = reinterpret_cast<const UChar*>(unicode.utf16());
    const auto length = static_cast<int32_t>(unicode.size());
    UErrorCode status = U_ZERO_ERROR;
    if (uspoof_check2(checker.get(), text, length, nullptr, &status) != 0 || U_FAILURE(status))
        return false;
    std::u16string skeleton(static_cast<std::size_t>(length) * 4 + 16, u'\0');
    const int32_t size =
        uspoof_getSkeleton(checker.get(), 0, text, length, reinterpret_cast<UChar*>(skeleton.data()),
                           static_cast<int32_t>(skeleton.size()), &status);
    if (U_FAILURE(status))
        return false;
    skeleton.resize(static_cast<std::size_t>(size));
    for (const char16_t c : skeleton)
        if (c > 0x7F)
            return true;
    return false;
}

} // namespace

QString isolated(const QString& text) {
    if (text.isEmpty())
        return text;
    QString shown;
    shown.reserve(text.size() + 2);
    shown += QChar(firstStrongIsolate);
    for (const QChar c : text)
        if (!isDirectionControl(c))
            shown += c;
    shown += QChar(popDirectionalIsolate);
    return shown;
}

QString hostForDisplay(const QUrl& url) {
    const QString ascii = url.host(QUrl::FullyEncoded);
    // Decoded whatever the top-level domain: Qt's own list leaves some in ASCII.
    const QString unicode = QUrl::fromAce(ascii.toLatin1(), QUrl::IgnoreIDNWhitelist);
    if (unicode.isEmpty() || unicode == ascii || !readableBesideAscii(unicode))
        return ascii;
    return QCoreApplication::translate("DisplayText", "%1 (%2)").arg(ascii, isolated(unicode));
}

} // namespace corvanelle
