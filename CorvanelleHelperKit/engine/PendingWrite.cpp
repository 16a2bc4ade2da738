/*
 * Maps each PendingWrite to its raw text and back through a single table, so both directions and
 * the stream operator always agree.
 */
#include "CorvanelleHelperKit/engine/PendingWrite.h"

#include "CorvanelleCore/util/RawText.h"

namespace corvanelle {

namespace {

// The only list of raw texts, with one entry per enumerator; the template's count of 4 must match
// the number of entries.
constexpr RawTexts<PendingWrite, 4> texts{{{PendingWrite::install, "install"},
                                           {PendingWrite::update, "update"},
                                           {PendingWrite::repair, "repair"},
                                           {PendingWrite::assign, "assign"}}};

} // namespace

std::string_view rawValue(PendingWrite write) noexcept {
    return rawTextOf(texts, write);
}

std::optional<PendingWrite> pendingWriteFromRawValue(std::string_view text) noexcept {
    return valueOfRawText(texts, text);
}

std::ostream& operator<<(std::ostream& out, PendingWrite write) {
    return out << rawValue(write);
}

} // namespace corvanelle
