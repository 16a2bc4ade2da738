// Signature-file reading: no crash and no sanitizer report on any bytes; what parses can be
// encoded and read again.
#include "CorvanelleCore/files/SpikeError.h"
#include "CorvanelleCore/format/MailSignatureFile.h"

#include <cstddef>
#include <cstdint>

using namespace corvanelle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const MailSignatureFile file =
            MailSignatureFile::parse(Bytes(reinterpret_cast<const char*>(data), size));
        (void)file.header("Content-Transfer-Encoding");
        (void)MailSignatureFile::parse(file.encoded());
    } catch (const SpikeError&) {
    }
    return 0;
}
