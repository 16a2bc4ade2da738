#pragma once

// The stores the benchmark tables measure: many other people's signatures beside ours.
#include "tests/support/store/InstallerHarness.h"

#include <cstdio>
#include <string>
#include <vector>

namespace corvanelle::bench {

inline std::string otherId(int n) {
    char text[37];
    std::snprintf(text, sizeof text, "0FFE0000-0000-4000-8000-%012d", n);
    return text;
}

// A local store of `count` other signatures (files and index entries) and an account map with
// jane@example.com's account, both property lists in the given format.
inline void fillStore(testing::InstallerHarness& h, int count, PlistFormat format) {
    testing::MailStore local = h.mail.store(StoreKind::local, 10);
    std::vector<SignatureEntry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    for (int n = 1; n <= count; ++n) {
        entries.push_back({otherId(n), "Signature " + std::to_string(n), true});
        local.signature(entries.back().uniqueId, "<p>Signature " + std::to_string(n) + "</p>", "");
    }
    local.index(entries, format)
        .accountsMap({testing::MailStore::imapAccount("ACCT-JANE", "jane@example.com", {})}, format);
}

} // namespace corvanelle::bench
