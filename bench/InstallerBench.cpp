#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/format/SignatureIndex.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/store/InstallerHarness.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

using namespace corvanelle;
using testing::InstallerHarness;
using testing::MailStore;

constexpr int storeSize = 1000;

std::string otherId(int n) {
    char text[37];
    std::snprintf(text, sizeof text, "0FFE0000-0000-4000-8000-%012d", n);
    return text;
}

std::vector<SignatureEntry> otherEntries() {
    std::vector<SignatureEntry> entries;
    for (int n = 1; n <= storeSize; ++n)
        entries.push_back({otherId(n), "Signature " + std::to_string(n), true});
    return entries;
}

// The bytes of an index of 1,000 entries as Mail writes it, in the given format.
Bytes indexOf1000(PlistFormat format) {
    testing::TempDir dir;
    MailStore store(StoreKind::local, 10, dir.path());
    store.index(otherEntries(), format);
    return FileOps::readFile(store.path("AllSignatures.plist"));
}

PlistFormat formatOf(const benchmark::State& state) {
    return state.range(0) == 0 ? PlistFormat::xml : PlistFormat::binary;
}

// What an install does to the index: parse it, add our entry, prove the result.
void BM_IndexAppend(benchmark::State& state) {
    const Bytes bytes = indexOf1000(formatOf(state));
    const SignatureEntry ours{"00000000-0000-4000-8000-000000000001", "Corvanelle", true};
    for (auto _ : state)
        benchmark::DoNotOptimize(SignatureIndex(bytes).appending(ours));
    state.SetLabel(plistFormatName(formatOf(state)).data());
}
BENCHMARK(BM_IndexAppend)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What a removal does: parse, cut an entry from the middle, prove the result.
void BM_IndexRemove(benchmark::State& state) {
    const Bytes bytes = indexOf1000(formatOf(state));
    for (auto _ : state)
        benchmark::DoNotOptimize(SignatureIndex(bytes).removing(otherId(storeSize / 2)));
    state.SetLabel(plistFormatName(formatOf(state)).data());
}
BENCHMARK(BM_IndexRemove)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A local store holding 1,000 other signatures (files, index entries) and an account map.
std::unique_ptr<InstallerHarness> storeOf1000() {
    auto h = std::make_unique<InstallerHarness>();
    MailStore local = h->mail.store(StoreKind::local, 10);
    for (const SignatureEntry& entry : otherEntries())
        local.signature(entry.uniqueId, "<p>" + entry.name + "</p>", "");
    local.index(otherEntries()).accountsMap({MailStore::imapAccount("ACCT-JANE", "jane@example.com", {})});
    return h;
}

const InstallRequest request = InstallerHarness::request("<p>Jane Doe</p>", "jane@example.com");

// The steady state of every sync that finds nothing to repair: all checks, no write.
void BM_InstallUnchanged(benchmark::State& state) {
    const auto h = storeOf1000();
    h->installer.install(request);
    for (auto _ : state)
        benchmark::DoNotOptimize(h->installer.install(request));
}
BENCHMARK(BM_InstallUnchanged)->Unit(benchmark::kMillisecond);

// A first install (marker scan over all 1,000 files, three writes) followed by its removal.
void BM_InstallThenRemove(benchmark::State& state) {
    const auto h = storeOf1000();
    for (auto _ : state) {
        benchmark::DoNotOptimize(h->installer.install(request));
        h->installer.remove();
    }
}
BENCHMARK(BM_InstallThenRemove)->Unit(benchmark::kMillisecond);

void BM_Health(benchmark::State& state) {
    const auto h = storeOf1000();
    h->installer.install(request);
    for (auto _ : state)
        benchmark::DoNotOptimize(h->installer.health());
}
BENCHMARK(BM_Health)->Unit(benchmark::kMillisecond);

} // namespace
