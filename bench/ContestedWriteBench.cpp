// What the guarded write and the operation lock cost, uncontested, how many edits get through
// while another program keeps replacing the same file, and how many edits of a program that
// rewrites it as fast as it can are lost to ours.
#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/GuardedWrite.h"
#include "CorvanelleCore/files/OperationLock.h"
#include "CorvanelleCore/files/SpikeError.h"
#include "CorvanelleCore/files/StoreFileEdit.h"
#include "CorvanelleCore/format/SignatureIndex.h"
#include "tests/support/common/RewriteRace.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/store/ForeignWriter.h"
#include "tests/support/store/InstallerHarness.h"

#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

using namespace corvanelle;
using testing::InstallerHarness;
using testing::MailStore;
namespace fs = std::filesystem;

std::vector<SignatureEntry> entries(int count) {
    std::vector<SignatureEntry> list;
    for (int n = 1; n <= count; ++n) {
        char id[37];
        std::snprintf(id, sizeof id, "0FFE0000-0000-4000-8000-%012d", n);
        list.push_back({id, "Signature " + std::to_string(n), true});
    }
    return list;
}

// Taking and letting go of the lock when nobody else holds it.
void BM_OperationLock(benchmark::State& state) {
    testing::TempDir dir;
    const OperationLock::Settings settings{dir.path() / "Corvanelle" / "operation.lock"};
    for (auto _ : state)
        const OperationLock lock(settings);
}
BENCHMARK(BM_OperationLock)->Unit(benchmark::kMicrosecond);

// An index of 1,000 entries written back: the plain atomic write (rename) against the guarded
// write (compare, flush, compare, swap, check what was displaced, remove it).
void BM_IndexWrite(benchmark::State& state) {
    testing::TempDir dir;
    MailStore store(StoreKind::local, 10, dir.path());
    store.index(entries(1000));
    const fs::path file = store.path("AllSignatures.plist");
    const Bytes a = FileOps::readFile(file);
    const Bytes b = SignatureIndex(a).appending({"00000000-0000-4000-8000-000000000001", "Corvanelle", true});
    const bool guarded = state.range(0) == 1;
    bool flip = false;
    for (auto _ : state) {
        const Bytes& from = flip ? b : a;
        const Bytes& to = flip ? a : b;
        if (guarded)
            writeIfUnchanged(file, from, to);
        else
            FileOps::atomicWrite(to, file, 0600);
        flip = !flip;
    }
    state.SetLabel(guarded ? "guarded" : "plain");
}
BENCHMARK(BM_IndexWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A whole uncontested install that writes everything (file, index entry, account map, record)
// into a store of 1,000 signatures, and its removal: the lock and the guarded writes included.
void BM_InstallAndRemove(benchmark::State& state) {
    InstallerHarness h;
    MailStore local = h.mail.store(StoreKind::local, 10);
    for (const SignatureEntry& entry : entries(1000))
        local.signature(entry.uniqueId, "<p>" + entry.name + "</p>", "");
    local.index(entries(1000)).accountsMap({MailStore::imapAccount("ACCT-JANE", "jane@example.com", {})});
    const InstallRequest request = InstallerHarness::request("<p>Jane Doe</p>", "jane@example.com");
    for (auto _ : state) {
        h.installer.install(request);
        h.installer.remove();
    }
}
BENCHMARK(BM_InstallAndRemove)->Unit(benchmark::kMillisecond);

// Our edits of an index of 100 entries (add our entry, take it out again) while another
// process replaces the same file with its own edits every 0-2 ms: edits of ours that got
// through per second, and how many of our attempts found their change and were redone.
void BM_ContestedWrites(benchmark::State& state) {
    testing::TempDir dir;
    MailStore store(StoreKind::local, 10, dir.path());
    store.index(entries(100)).accountsMap({MailStore::imapAccount("ACCT-JANE", "jane@example.com", {})});
    const fs::path file = store.path("AllSignatures.plist");
    testing::ForeignWriter::Options options;
    options.dir = dir.path();
    options.maxPause = std::chrono::milliseconds(2);
    options.turns = {2, 1, 2}; // mostly the account map, so the index does not grow without end
    options.ownSignatures = {{entries(1).front().uniqueId, "Signature 1"}};
    testing::ForeignWriter foreign(options);

    const SignatureEntry ours{"00000000-0000-4000-8000-000000000001", "Corvanelle", true};
    double done = 0, refused = 0, attempts = 0;
    bool adding = true;
    for (auto _ : state) {
        try {
            const StoreFileEdit edit =
                editStoreFile(file, FileOps::readFile(file),
                              [&](const std::optional<Bytes>& current) -> std::optional<Bytes> {
                                  ++attempts;
                                  const SignatureIndex index(*current);
                                  if (index.indexOfUniqueId(ours.uniqueId).has_value() == adding)
                                      return std::nullopt;
                                  return adding ? index.appending(ours) : index.removing(ours.uniqueId);
                              });
            done += 1;
            adding = !adding;
        } catch (const SpikeError&) {
            refused += 1;
        }
    }
    const auto theirs = foreign.stop();
    state.counters["ours_per_s"] = benchmark::Counter(done, benchmark::Counter::kIsRate);
    state.counters["theirs"] = theirs.edits;
    state.counters["redone"] = attempts - done - refused * 2;
    state.counters["failed"] = refused;
}
BENCHMARK(BM_ContestedWrites)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Our guarded writes in a loop against another program that rewrites the file as Mail does,
// as fast as it can (read, change, flush, rename): the edits of theirs lost (out of `theirs`),
// all of them built on our bytes read in the moment between a swap of ours and its undo, the
// floor of the approach. Summed over the runs.
void BM_RewriteRace(benchmark::State& state) {
    double theirs = 0, lost = 0, ours = 0, refused = 0, undone = 0;
    for (auto _ : state) {
        testing::TempDir dir;
        testing::RewriteRace::Options options;
        options.file = dir.path() / "AllSignatures.plist";
        options.theirEdits = static_cast<int>(state.range(0));
        options.limit = std::chrono::minutes(5);
        const testing::RewriteRace::Result result = testing::RewriteRace::run(options);
        theirs += result.theirEdits;
        lost += result.lost;
        ours += result.ourWrites;
        refused += result.ourRefusals;
        undone += static_cast<double>(result.undoneWindowsUs.size());
    }
    state.counters["theirs"] = theirs;
    state.counters["lost"] = lost;
    state.counters["lost_per_10k"] = theirs > 0 ? lost * 10000 / theirs : 0;
    state.counters["ours"] = ours;
    state.counters["refused"] = refused;
    state.counters["undone"] = undone;
}
BENCHMARK(BM_RewriteRace)->Arg(2000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
