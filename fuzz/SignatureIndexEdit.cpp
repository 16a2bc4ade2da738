// Index edits on any input: they either throw our errors or return bytes that parse to the
// old entries plus (or minus) exactly the ones edited.
#include "CorvanelleCore/files/SpikeError.h"
#include "CorvanelleCore/format/SignatureIndex.h"
#include "CorvanelleCore/plist/PlistError.h"

#include <cstddef>
#include <cstdint>

using namespace corvanelle;

// Input that cannot be read as an index throws SpikeError and ends the run at the outer catch; the
// edits are checked only on an index that was read.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const SignatureIndex index(Bytes(reinterpret_cast<const char*>(data), size));
        // The name holds an ampersand and angle brackets, so the written index must carry escaped
        // text that reads back to the same entry.
        const SignatureEntry entry{"FUZZ-0000-UNIQUE", "Fuzz & <Name>", true};
        try {
            const SignatureIndex appended(index.appending(entry));
            // Appending adds exactly one item, and the last entry equals the new one; removing it
            // again must give back the original items unchanged.
            if (appended.items().size() != index.items().size() + 1 || appended.entries().back() != entry)
                __builtin_trap();
            const SignatureIndex removed(appended.removing(entry.uniqueId));
            if (!(removed.items() == index.items()))
                __builtin_trap();
        } catch (const SpikeError&) {
        } catch (const PlistError&) {
        }
        if (!index.items().empty()) {
            const std::string first = index.entries().front().uniqueId;
            // Counts every position that holds the first id, since ids can repeat. removing drops
            // all of them and keepingFirst keeps one: with 5 items and 2 copies, these give 3 and
            // 4 items.
            const std::size_t listed = index.positionsOfUniqueId(first).size();
            try {
                const SignatureIndex removed(index.removing(first));
                if (removed.items().size() + listed != index.items().size() || removed.indexOfUniqueId(first))
                    __builtin_trap();
                const SignatureIndex kept(index.keepingFirst(first));
                if (kept.items().size() + listed != index.items().size() + 1 ||
                    kept.positionsOfUniqueId(first).size() != 1)
                    __builtin_trap();
            } catch (const SpikeError&) {
            } catch (const PlistError&) {
            }
        }
    } catch (const SpikeError&) {
    }
    return 0;
}
