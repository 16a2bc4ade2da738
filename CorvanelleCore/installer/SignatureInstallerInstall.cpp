#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/FolderPath.h"
#include "CorvanelleCore/files/GuardedWrite.h"
#include "CorvanelleCore/files/SpikeError.h"
#include "CorvanelleCore/files/StoreFileEdit.h"
#include "CorvanelleCore/format/EntriesDigest.h"
#include "CorvanelleCore/format/MailSignatureFile.h"
#include "CorvanelleCore/format/SignatureFileName.h"
#include "CorvanelleCore/installer/InstallerError.h"
#include "CorvanelleCore/installer/SignatureInstaller.h"
#include "CorvanelleCore/installer/detail/InstallerSteps.h"

#include <algorithm>
#include <exception>
#include <map>

namespace corvanelle {

namespace {

namespace fs = std::filesystem;
using installer::indexFileName;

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

// One run of install(): the steps in the order they must happen. Everything Mail's store shows
// is read and proved before the first write; the writes go signature file, index entry,
// account map; the record is saved only after the after-checks passed.
class InstallRun {
public:
    InstallRun(const SignatureInstaller& installer, const InstallRequest& request)
        : installer_(installer), request_(request) {}

    InstallOutcome run() {
        chooseStore();
        readIndex();
        prior_ = installer_.state();
        chooseUniqueId();
        planAssignment();
        takeSnapshots();
        writeSignatureFile();
        addIndexEntry();
        assignAccount();
        checkAfter();
        InstallOutcome outcome{saveRecord(), wroteFile_, addedEntry_, account_, adopted_};
        cleanUpPreviousStore();
        return outcome;
    }

private:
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
        if (priorInThisFolder() && (index.indexOfUniqueId(prior_->uniqueId) ||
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
    // in this folder is passed over: it names no file of ours.
    std::optional<std::string> markedEntry(const SignatureIndex& index) const {
        for (const SignatureEntry& entry : index.entries()) {
            const auto name = signatureFileName(entry.uniqueId);
            if (!name)
                continue;
            try {
                if (installer::carriesProductMarker(FileOps::readFile(dir_ / *name)))
                    return entry.uniqueId;
            } catch (...) {
                // missing or unreadable: not ours to take over
            }
        }
        return std::nullopt;
    }

    // Worked out before anything is written; a problem with the map never fails the install.
    void planAssignment() {
        if (!request_.accountEmail || request_.accountEmail->empty()) {
            account_ = AccountAssignment::notRequested();
            return;
        }
        const StoreInfo local = installer_.locator.detect(StoreKind::local);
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
            if (!assignedToAny(accounts.assigningToKeys(uid_, keys), keys, uid_))
                return;
            account_ = AccountAssignment::assigned(
                accounts.emailOfAccount(keys.front()).value_or(*request_.accountEmail));
            pending_ = PendingAssignment{*map, std::move(read), std::move(keys)};
        } catch (...) {
            account_ = AccountAssignment::notFound();
        }
    }

    void takeSnapshots() {
        excluded_ = installer::snapshotExclusions(uid_);
        before_ = FileOps::snapshot(dir_, excluded_);
        otherEntries_ = entriesDigest(*indexParsed_, uid_);
    }

    void writeSignatureFile() {
        const MailSignatureFile wanted = MailSignatureFile::make(
            request_.html, installer_.uuids(), installer_.mailBuild, MailSignatureFile::productMarker);
        const Bytes encoded = wanted.encoded();
        // Edit = leave a file alone that already holds this HTML, else write ours.
        const StoreFileEditFunction edit = [&](const std::optional<Bytes>& current) -> std::optional<Bytes> {
            try {
                if (current && MailSignatureFile::parse(*current).html == wanted.html)
                    return std::nullopt;
            } catch (const SpikeError&) {
                // not a signature file any more: rewritten
            }
            return encoded;
        };

        std::optional<Bytes> current;
        try {
            current = readIfPresent(file_);
        } catch (...) {
            // unreadable: simply rewritten
            FileOps::withUnlocked(file_, false, [&] { FileOps::atomicWrite(encoded, file_, 0600); });
            wroteFile_ = true;
            fileBytes_ = encoded;
            return;
        }
        if (!edit(current)) {
            fileBytes_ = *current;
            return;
        }
        const StoreFileEdit done =
            FileOps::withUnlocked(file_, false, [&] { return editStoreFile(file_, current, edit); });
        wroteFile_ = done.written.has_value();
        fileBytes_ = done.written ? *done.written : *done.basis;
    }

    // Lists the id once: appended when missing; an old duplicate is taken out, the first entry
    // stays.
    void addIndexEntry() {
        if (indexParsed_->positionsOfUniqueId(uid_).size() == 1)
            return;
        const SignatureEntry entry{uid_, request_.name, true};
        bool appended = false;
        const installer::IndexEdit done = installer::editIndex(
            index_, indexRead_, uid_, [&](const SignatureIndex& current) -> std::optional<Bytes> {
                const std::size_t listed = current.positionsOfUniqueId(uid_).size();
                appended = listed == 0;
                if (listed == 1)
                    return std::nullopt;
                return appended ? current.appending(entry) : current.keepingFirst(uid_);
            });
        addedEntry_ = done.wrote && appended;
        otherEntries_ = done.otherEntriesDigest;
    }

    // The edit planned before the writes, done now that the index lists the id. A map that
    // another program changed meanwhile is edited afresh; one it took away or broke cancels
    // the assignment.
    void assignAccount() {
        if (!pending_)
            return;
        bool cancelled = false;
        editStoreFile(
            pending_->map, pending_->read, [&](const std::optional<Bytes>& current) -> std::optional<Bytes> {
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
            });
        if (cancelled) {
            pending_.reset();
            account_ = AccountAssignment::notFound();
        }
    }

    void checkAfter() {
        if (FileOps::snapshot(dir_, excluded_) != before_)
            throw InstallerError::writeFailed("other signature files changed during install");
        installer::proveIndex(index_, uid_, otherEntries_, true,
                              "AllSignatures.plist not as expected after install");
    }

    InstalledSignature saveRecord() {
        InstalledSignature record;
        record.uniqueId = uid_;
        record.name = request_.name;
        record.store = store_.kind;
        record.signaturesDir = dir_.string();
        try {
            record.fileSHA256 = FileOps::sha256(FileOps::readFile(file_));
        } catch (...) {
            record.fileSHA256 = FileOps::sha256(fileBytes_);
        }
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
        record.save(installer_.stateURL);
        return record;
    }

    // The store in use changed: the old signature goes. When the same id was taken over here,
    // the shared account map already lists it for this install, so the map is left alone.
    // The old index keeps its modification date: which store is in use is judged by those
    // dates, and our clean-up must not make the old store look like the newer one.
    void cleanUpPreviousStore() {
        if (!prior_ || priorInThisFolder())
            return;
        InstalledSignature previous = *prior_;
        if (previous.uniqueId == uid_) {
            previous.accountKeys.reset();
            previous.accountsMapPath.reset();
        }
        const fs::path oldIndex = previous.indexURL();
        std::error_code noDate;
        const fs::file_time_type modified = fs::last_write_time(oldIndex, noDate);
        try {
            installer::removeSignature(previous, previous.signaturesDir);
        } catch (...) {
            // the old signature stays in the old store
        }
        std::error_code ignored;
        if (!noDate && fs::last_write_time(oldIndex, ignored) != modified)
            fs::last_write_time(oldIndex, modified, ignored);
    }

    const SignatureInstaller& installer_;
    const InstallRequest& request_;
    StoreInfo store_;
    fs::path dir_;
    fs::path index_;
    std::optional<Bytes> indexRead_;
    std::optional<SignatureIndex> indexParsed_;
    std::optional<InstalledSignature> prior_;
    std::string uid_;
    bool adopted_ = false;
    fs::path file_;
    AccountAssignment account_ = AccountAssignment::notRequested();
    std::optional<PendingAssignment> pending_;
    std::set<std::string> excluded_;
    std::map<std::string, std::string> before_;
    std::string otherEntries_; // digest the index's other entries must still give afterwards
    bool wroteFile_ = false;
    Bytes fileBytes_;
    bool addedEntry_ = false;
};

} // namespace

InstallOutcome SignatureInstaller::install(const InstallRequest& request) const {
    try {
        return InstallRun(*this, request).run();
    } catch (...) {
        throw InstallerError::classifying(std::current_exception());
    }
}

} // namespace corvanelle
