#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/FolderPath.h"
#include "CorvanelleCore/files/GuardedWrite.h"
#include "CorvanelleCore/files/SpikeError.h"
#include "CorvanelleCore/files/StoreFileEdit.h"
#include "CorvanelleCore/files/TemporaryFiles.h"
#include "CorvanelleCore/format/EntriesDigest.h"
#include "CorvanelleCore/format/MailSignatureFile.h"
#include "CorvanelleCore/format/SignatureFileName.h"
#include "CorvanelleCore/installer/InstallerError.h"
#include "CorvanelleCore/installer/SignatureInstaller.h"
#include "CorvanelleCore/installer/detail/InstallerSteps.h"
#include "CorvanelleCore/util/ParallelWork.h"

#include <algorithm>
#include <exception>
#include <map>

namespace corvanelle {

namespace {

namespace fs = std::filesystem;
using installer::indexFileName;

// Below this many signature files per thread, fewer threads read them faster.
constexpr std::size_t markerReadsPerThread = 48;

// An account-map edit worked out before anything is written.
struct PendingAssignment {
    fs::path map;
    Bytes read; // the map the edit was computed from
    std::vector<std::string> keys;
};

// Whether the edited map lists the id for one of the accounts. The edit skips an account whose
// signature list it could not extend without losing what it holds, so an edit that changed
// nothing does not by itself mean the signature is assigned.
bool assignedToAny(const Bytes& edited, const std::vector<std::string>& keys, const std::string& uid) {
    const AccountsMap map(edited);
    return std::any_of(keys.begin(), keys.end(), [&](const std::string& key) {
        const auto ids = map.signaturesForAccount(key);
        return std::find(ids.begin(), ids.end(), uid) != ids.end();
    });
}

// One run of install(): the steps in the order they must happen. First what an earlier run left
// unfinished is finished (old signatures of a move, our stale temporary files). Then every byte
// the run will write is worked out and proved before the first write, and what is about to be
// created is saved in "installed.json" ahead of it (write-ahead, beside the record of the last
// finished install, which stays as it is), so that a run cut short at any point leaves what the
// next one needs to finish the job. The writes go signature file, index entry, account map; the
// record is saved after the after-checks passed, and once more when the old store has been
// cleaned up.
class InstallRun {
public:
    InstallRun(const SignatureInstaller& installer, const InstallRequest& request)
        : installer_(installer), request_(request) {}

    InstallOutcome run() {
        recorded_ = InstallerRecordFile::read(installer_.stateURL);
        prior_ = recorded_.record;
        finishEarlierRemovals();
        chooseStore();
        readIndex();
        chooseUniqueId();
        planAssignment();
        planSignatureFile();
        planIndexEntry();
        planCleanUp();
        installer::removeStaleTemporaries(dir_, uid_);
        removeStaleMapTemporaries();
        // With nothing to write there is nothing to record ahead or to prove afterwards.
        const bool writes = writesAnything();
        if (writes) {
            takeSnapshots();
            saveIntent();
        }
        try {
            writeSignatureFile();
            addIndexEntry();
            assignAccount();
            if (writes) {
                releasePlan();
                checkAfter();
            }
        } catch (...) {
            recordShownToOthers();
            throw;
        }
        const InstalledSignature done = record(fileBytesAfter());
        installer::saveRecordFile({done, std::nullopt, pendingRemovals_}, installer_.stateURL);
        cleanUpPreviousStore(done);
        return {done, wroteFile_, addedEntry_, account_, adopted_};
    }

private:
    // Old signatures that an earlier run was still to remove: taken out before the store in use
    // is decided, because our own edit of an old index may have made it look like the newer one.
    void finishEarlierRemovals() {
        recorded_.pendingRemovals = installer::finishPendingRemovals(recorded_.pendingRemovals);
    }

    bool pendingInThisFolder() const {
        return recorded_.pendingInstall && sameFolder(recorded_.pendingInstall->signaturesDir, dir_);
    }

    bool priorInThisFolder() const { return prior_ && sameFolder(prior_->signaturesDir, dir_); }

    void chooseStore() {
        store_ = installer_.resolveStore();
        dir_ = normalFolderPath(*store_.signaturesDir);
        index_ = dir_ / indexFileName;
    }

    void readIndex() {
        indexRead_ = installer::readIndexForEdit(index_);
        indexParsed_.emplace(installer::indexOf(indexRead_)); // unparsable: the install ends here
    }

    void chooseUniqueId() {
        const SignatureIndex& index = *indexParsed_;
        std::error_code ignored;
        if (pendingInThisFolder()) {
            // An install here was cut short: what it may have written is taken up again.
            uid_ = recorded_.pendingInstall->uniqueId;
        } else if (priorInThisFolder() &&
                   (index.indexOfUniqueId(prior_->uniqueId) ||
                    fs::exists(dir_ / *signatureFileName(prior_->uniqueId), ignored))) {
            uid_ = prior_->uniqueId;
        } else if (const auto marked = markedEntry(index)) {
            uid_ = *marked;
            adopted_ = true;
        } else {
            uid_ = installer_.uuids();
            if (!isSafeUniqueId(uid_))
                throw SpikeError::io("new unique id \"" + uid_ + "\" cannot name a signature file");
        }
        file_ = dir_ / *signatureFileName(uid_);
    }

    // The first listed signature whose file carries our marker. An id that cannot be a file name
    // in this folder is passed over: it names no file of ours. The files are read on a few
    // threads; the first in index order wins. What each read file holds is kept for the
    // snapshot taken before the first write (see takeSnapshots).
    std::optional<std::string> markedEntry(const SignatureIndex& index) {
        const std::vector<SignatureEntry> entries = index.entries();
        std::vector<char> marked(entries.size(), 0);
        std::vector<std::optional<std::string>> digests(entries.size());
        forEachInParallel(entries.size(), markerReadsPerThread, [&](std::size_t i) {
            const auto name = signatureFileName(entries[i].uniqueId);
            if (!name)
                return;
            try {
                const Bytes bytes = FileOps::readFile(dir_ / *name);
                digests[i] = FileOps::sha256(bytes);
                marked[i] = installer::carriesProductMarker(bytes);
            } catch (...) {
                // missing or unreadable: not ours to take over
            }
        });
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (digests[i])
                scanned_.emplace(*signatureFileName(entries[i].uniqueId), std::move(*digests[i]));
        const auto first = std::find(marked.begin(), marked.end(), 1);
        if (first == marked.end())
            return std::nullopt;
        return entries[static_cast<std::size_t>(first - marked.begin())].uniqueId;
    }

    // Worked out before anything is written; a problem with the map never fails the install.
    void planAssignment() {
        if (!request_.accountEmail || request_.accountEmail->empty()) {
            account_ = AccountAssignment::notRequested();
            return;
        }
        const StoreInfo local = installer_.locator.detect(StoreKind::local, StoreLocator::IndexIds::skip);
        if (local.access == StoreAccess::noPermission) {
            account_ = AccountAssignment::noAccess();
            return;
        }
        account_ = AccountAssignment::notFound();
        const auto map = local.accountsMapURL();
        if (!map)
            return;
        try {
            if (FileOps::isLocked(*map))
                return;
            Bytes read = FileOps::readFile(*map);
            const AccountsMap accounts(read);
            std::vector<std::string> keys = accounts.accountKeysForEmail(*request_.accountEmail);
            if (keys.empty())
                return;
            // refuses an edit it cannot prove
            const Bytes edited = accounts.assigningToKeys(uid_, keys);
            if (!assignedToAny(edited, keys, uid_))
                return;
            mapChanges_ = edited != read;
            account_ = AccountAssignment::assigned(
                accounts.emailOfAccount(keys.front()).value_or(*request_.accountEmail));
            pending_ = PendingAssignment{*map, std::move(read), std::move(keys)};
        } catch (...) {
            account_ = AccountAssignment::notFound();
        }
    }

    // The signature file's bytes: those already there when they hold this HTML, else ours.
    void planSignatureFile() {
        const MailSignatureFile wanted = MailSignatureFile::make(
            request_.html, installer_.uuids(), installer_.mailBuild, MailSignatureFile::productMarker);
        wantedHtml_ = wanted.html;
        encoded_ = wanted.encoded();
        try {
            fileRead_ = readIfPresent(file_);
        } catch (...) {
            fileUnreadable_ = true; // simply rewritten
        }
        rewriteFile_ = fileUnreadable_ || !fileRead_ || !holdsWantedHtml(*fileRead_);
        fileBytes_ = rewriteFile_ ? encoded_ : *fileRead_;
    }

    bool holdsWantedHtml(const Bytes& bytes) const {
        try {
            return MailSignatureFile::parse(bytes).html == wantedHtml_;
        } catch (const SpikeError&) {
            return false; // not a signature file any more: rewritten
        }
    }

    // The index with our entry, worked out now: an index we cannot write back correctly stops the
    // install before anything is written.
    void planIndexEntry() {
        const std::size_t listed = indexParsed_->positionsOfUniqueId(uid_).size();
        if (listed == 0)
            plannedIndex_ = indexParsed_->appending(SignatureEntry{uid_, request_.name, true});
        else if (listed > 1)
            plannedIndex_ = indexParsed_->keepingFirst(uid_);
    }

    // What goes once the new signature is in place: old signatures an earlier run left, one that
    // an install cut short left in another folder, and, when the store in use changed, the
    // previous one. Each old index's modification time is kept now, before anything touches it.
    void planCleanUp() {
        const auto isTheNewOne = [&](const PendingSignature& pending) {
            return pending.uniqueId == uid_ && sameFolder(pending.signaturesDir, dir_);
        };
        for (const PendingSignature& removal : recorded_.pendingRemovals)
            if (!isTheNewOne(removal))
                pendingRemovals_.push_back(removal);
        if (recorded_.pendingInstall && !pendingInThisFolder())
            pendingRemovals_.push_back(installer::pendingRemovalOf(recorded_.pendingInstall->asRecord()));
        if (!prior_ || priorInThisFolder())
            return;
        InstalledSignature previous = *prior_;
        // When the same id was taken over here, the shared account map already lists it for
        // this install, so the map is left alone.
        if (previous.uniqueId == uid_) {
            previous.accountKeys.reset();
            previous.accountsMapPath.reset();
        }
        pendingRemovals_.push_back(installer::pendingRemovalOf(previous));
    }

    // The account map is the local store's, also for a signature in iCloud: a cut write of ours
    // may have left its temporary there, outside the signatures folder.
    void removeStaleMapTemporaries() const {
        std::vector<fs::path> maps;
        if (pending_)
            maps.push_back(pending_->map);
        for (const auto& path :
             {prior_ ? prior_->accountsMapPath : std::nullopt,
              recorded_.pendingInstall ? recorded_.pendingInstall->accountsMapPath : std::nullopt})
            if (path)
                maps.emplace_back(*path);
        TemporaryFiles::removeStaleBeside(maps, {dir_});
    }

    // Whether the plan writes anything: our file, the index, the map, or an earlier run's work.
    bool writesAnything() const {
        return rewriteFile_ || plannedIndex_ || mapChanges_ || !pendingRemovals_.empty() ||
               recorded_.pendingInstall;
    }

    // Written ahead of the first change: the signature about to be created, beside the record of
    // the last finished install.
    void saveIntent() {
        PendingSignature intent{
            uid_,         dir_.string(), std::nullopt,
            std::nullopt, std::nullopt,  pendingInThisFolder() && recorded_.pendingInstall->shownToOthers};
        if (pending_) {
            intent.accountKeys = pending_->keys;
            intent.accountsMapPath = pending_->map.string();
        }
        installer::saveRecordFile({prior_, intent, pendingRemovals_}, installer_.stateURL);
        intent_ = std::move(intent);
    }

    // An install that fails after another program refused our index entry or assignment, which
    // it had under the file's name for a moment, says so in its intent: should that program
    // write them back after a removal, the run after that removal takes them out again.
    void recordShownToOthers() noexcept {
        if (!shown_ || !intent_ || intent_->shownToOthers)
            return;
        try {
            intent_->shownToOthers = true;
            installer::saveRecordFile({prior_, intent_, pendingRemovals_}, installer_.stateURL);
        } catch (...) {
            // the intent as saved before still names the signature for the next run
        }
    }

    void takeSnapshots() {
        excluded_ = installer::snapshotExclusions(uid_);
        // The files the marker scan read count as they were then: a change made since can only
        // make the after-check fail, never pass.
        before_ = FileOps::snapshot(dir_, excluded_, scanned_);
        scanned_ = {};
        otherEntries_ = entriesDigest(*indexParsed_, uid_);
    }

    // The index as read, parsed and planned is not needed once the writes are done: released
    // before the after-check parses the index again, so that two parsed indexes of a large store
    // are not held at once there.
    void releasePlan() {
        indexParsed_.reset();
        indexRead_.reset();
        plannedIndex_.reset();
    }

    // The record of this install, with the signature file's bytes it names.
    InstalledSignature record(const Bytes& fileBytes) const {
        InstalledSignature record;
        record.uniqueId = uid_;
        record.name = request_.name;
        record.store = store_.kind;
        record.signaturesDir = dir_.string();
        record.fileSHA256 = FileOps::sha256(fileBytes);
        record.checksum = request_.checksum;
        record.version = request_.version;
        record.installedAt = std::chrono::floor<std::chrono::seconds>(installer_.clock());
        if (pending_) {
            record.accountKeys = pending_->keys;
            record.accountsMapPath = pending_->map.string();
        } else if (priorInThisFolder()) {
            record.accountKeys = prior_->accountKeys;
            record.accountsMapPath = prior_->accountsMapPath;
        }
        return record;
    }

    void writeSignatureFile() {
        if (!rewriteFile_)
            return;
        // The flag is cleared and not set again; a lock we may not clear stops us here, before
        // any other change, and a failed write puts it back.
        const bool wasLocked = installer::unlockOrRefuse(file_);
        try {
            if (fileUnreadable_) {
                FileOps::atomicWrite(encoded_, file_, 0600);
                wroteFile_ = true;
                return;
            }
            // Edit = leave a file alone that already holds this HTML, else write ours.
            const StoreFileEdit done = editStoreFile(
                file_, fileRead_, [&](const std::optional<Bytes>& current) -> std::optional<Bytes> {
                    if (current && holdsWantedHtml(*current))
                        return std::nullopt;
                    return encoded_;
                });
            wroteFile_ = done.written.has_value();
            fileBytes_ = done.written ? *done.written : *done.basis;
        } catch (...) {
            if (wasLocked)
                FileOps::detail::relockAfterFailure(file_, true);
            throw;
        }
    }

    Bytes fileBytesAfter() const {
        try {
            return FileOps::readFile(file_);
        } catch (...) {
            return fileBytes_;
        }
    }

    // Lists the id once: appended when missing; an old duplicate is taken out, the first entry
    // stays.
    void addIndexEntry() {
        if (indexParsed_->positionsOfUniqueId(uid_).size() == 1)
            return;
        const SignatureEntry entry{uid_, request_.name, true};
        bool appended = false;
        const installer::IndexEdit done = installer::editIndex(
            index_, indexRead_, uid_,
            [&](const SignatureIndex& current) -> std::optional<Bytes> {
                const std::size_t listed = current.positionsOfUniqueId(uid_).size();
                appended = listed == 0;
                if (listed == 1)
                    return std::nullopt;
                if (current.data() == indexParsed_->data())
                    return plannedIndex_; // worked out and proved on these very bytes
                return appended ? current.appending(entry) : current.keepingFirst(uid_);
            },
            &*indexParsed_, &shown_);
        addedEntry_ = done.wrote && appended;
        otherEntries_ = done.otherEntriesDigest;
    }

    // The edit planned before the writes, done now that the index lists the id. A map that
    // another program changed meanwhile is edited afresh; one it took away or broke cancels
    // the assignment.
    void assignAccount() {
        // A map that needed no change when planned gives none now: the edit starts from those bytes.
        if (!pending_ || !mapChanges_)
            return;
        bool cancelled = false;
        editStoreFile(
            pending_->map, pending_->read,
            [&](const std::optional<Bytes>& current) -> std::optional<Bytes> {
                try {
                    if (!current)
                        throw SpikeError::io("AccountsMap.plist disappeared");
                    const Bytes edited = AccountsMap(*current).assigningToKeys(uid_, pending_->keys);
                    if (!assignedToAny(edited, pending_->keys, uid_))
                        throw SpikeError::io("no account of AccountsMap.plist can take the signature");
                    if (edited == *current)
                        return std::nullopt;
                    return edited;
                } catch (...) {
                    cancelled = true;
                    return std::nullopt;
                }
            },
            &shown_);
        if (cancelled) {
            pending_.reset();
            account_ = AccountAssignment::notFound();
        }
    }

    void checkAfter() {
        if (FileOps::snapshot(dir_, excluded_) != before_)
            throw InstallerError::writeFailed("other signature files changed during install");
        before_ = {};
        installer::proveIndex(index_, uid_, otherEntries_, true,
                              "AllSignatures.plist not as expected after install");
    }

    // The old signatures go; those that cannot be removed now stay recorded for the next run.
    void cleanUpPreviousStore(const InstalledSignature& done) {
        if (pendingRemovals_.empty())
            return;
        const std::vector<PendingSignature> left = installer::finishPendingRemovals(pendingRemovals_);
        if (left == pendingRemovals_)
            return;
        try {
            installer::saveRecordFile({done, std::nullopt, left}, installer_.stateURL);
        } catch (...) {
            // the saved file still lists them: the next run finds them gone
        }
    }

    const SignatureInstaller& installer_;
    const InstallRequest& request_;
    StoreInfo store_;
    fs::path dir_;
    fs::path index_;
    std::optional<Bytes> indexRead_;
    std::optional<SignatureIndex> indexParsed_;
    std::optional<Bytes> plannedIndex_; // the index with our entry, from indexParsed_
    InstallerRecordFile recorded_;
    std::optional<InstalledSignature> prior_;
    std::string uid_;
    bool adopted_ = false;
    fs::path file_;
    AccountAssignment account_ = AccountAssignment::notRequested();
    std::optional<PendingAssignment> pending_;
    bool mapChanges_ = false; // the planned map edit changes the map
    std::set<std::string> excluded_;
    std::map<std::string, std::string> before_;
    std::map<std::string, std::string> scanned_; // file name -> SHA-256 of what the marker scan read
    std::string otherEntries_; // digest the index's other entries must still give afterwards
    std::string wantedHtml_;
    Bytes encoded_;                 // our signature file
    std::optional<Bytes> fileRead_; // the file as read before any write; none: no file
    bool fileUnreadable_ = false;   // there, but it could not be read
    bool rewriteFile_ = false;      // the file is to be written (it does not hold the HTML)
    Bytes fileBytes_;               // the file's bytes once written (or kept)
    std::vector<PendingSignature> pendingRemovals_;
    std::optional<PendingSignature> intent_; // as saved ahead of the first write
    bool shown_ = false;                     // a refused write of ours had our bytes under the file's name
    bool wroteFile_ = false;
    bool addedEntry_ = false;
};

} // namespace

InstallOutcome SignatureInstaller::install(const InstallRequest& request) const {
    try {
        const OperationLock lock = lockOperation();
        return InstallRun(*this, request).run();
    } catch (...) {
        throw InstallerError::classifying(std::current_exception());
    }
}

} // namespace corvanelle
