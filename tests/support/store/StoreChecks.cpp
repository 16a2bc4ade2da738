/*
 * Scans a signatures folder and returns one line per problem found, or an empty string when there
 * is none. It reports index entries that bear one of our names but have no file, names used more
 * than once, and dot-files left in the folder. When `leftovers` is set, it also reports files of
 * ours missing from the index and account-map ids that the index does not list.
 */
#include "tests/support/store/StoreChecks.h"

#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/format/AccountsMap.h"
#include "CorvanelleCore/format/MailSignatureFile.h"
#include "CorvanelleCore/format/SignatureIndex.h"

#include <map>
#include <set>
#include <sstream>

namespace corvanelle::testing {

namespace fs = std::filesystem;

std::string storeFindings(const fs::path& dir, const std::vector<std::string>& ourNames, bool leftovers) {
    std::ostringstream out;
    std::set<std::string> listed;
    std::map<std::string, int> ofName;
    std::error_code none;
    // Without an index nothing is listed, so with leftovers set every file of ours counts as an
    // orphan and every account id counts as dangling.
    if (fs::exists(dir / "AllSignatures.plist", none)) {
        for (const SignatureEntry& entry :
             SignatureIndex(FileOps::readFile(dir / "AllSignatures.plist")).entries()) {
            listed.insert(entry.uniqueId);
            for (const std::string& name : ourNames)
                if (entry.name == name) {
                    ++ofName[name];
                    if (!fs::exists(dir / (entry.uniqueId + ".mailsignature"), none))
                        out << "our entry " << entry.uniqueId << " has no file\n";
                }
        }
    }
    for (const auto& [name, count] : ofName)
        if (count > 1)
            out << count << " entries named \"" << name << "\"\n";

    // The folder must exist, or directory_iterator throws.
    for (const auto& item : fs::directory_iterator(dir)) {
        const std::string name = item.path().filename().string();
        // Any name starting with a dot is reported, whatever `leftovers` says.
        if (name.front() == '.')
            out << "left behind: " << name << "\n";
        if (!leftovers || item.path().extension() != ".mailsignature")
            continue;
        const std::string id = item.path().stem().string();
        std::string html;
        try {
            html = MailSignatureFile::parse(FileOps::readFile(item.path())).html;
        } catch (...) {
            continue;
        }
        // A file counts as ours when its HTML holds either marker.
        const bool ours = html.find(MailSignatureFile::productMarker) != std::string::npos ||
                          html.find(MailSignatureFile::marker) != std::string::npos;
        if (ours && !listed.count(id))
            out << "orphan: " << name << "\n";
    }

    if (leftovers && fs::exists(dir / "AccountsMap.plist", none)) {
        const AccountsMap map(FileOps::readFile(dir / "AccountsMap.plist"));
        for (const MailAccount& account : map.mailAccounts())
            for (const std::string& key : account.keys)
                for (const std::string& id : map.signaturesForAccount(key))
                    if (!listed.count(id))
                        out << "dangling id " << id << " in " << key << "\n";
    }
    return out.str();
}

} // namespace corvanelle::testing
