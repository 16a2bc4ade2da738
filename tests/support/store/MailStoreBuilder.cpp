/*
 * Writes fixture files into a signatures folder. MailStore builds the index and the account map as
 * XML text in a fixed layout, optionally converts it to another plist format, and writes each file
 * straight to disk. MailStoreBuilder creates the folder tree under a home and hands out MailStore
 * objects for it. Nothing is cached: each call replaces the file on disk, and calls can be
 * chained.
 */
#include "tests/support/store/MailStoreBuilder.h"

#include "CorvanelleCore/plist/Plist.h"
#include "CorvanelleCore/util/Uuid.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace corvanelle::testing {

namespace fs = std::filesystem;

namespace {

const char* const xmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                              "<plist version=\"1.0\">\n";

// Escapes only &, < and > for element text; quotes pass unchanged. "Carol & Co <sales>" becomes
// "Carol &amp; Co &lt;sales&gt;".
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string keyLine(const std::string& indent, std::string_view key) {
    return indent + "<key>" + escaped(key) + "</key>\n";
}

std::string stringLine(const std::string& indent, std::string_view value) {
    return indent + "<string>" + escaped(value) + "</string>\n";
}

// XML is written byte for byte as built; any other format goes through a parse and a re-serialise,
// so it holds the same values.
Bytes inFormat(const std::string& xml, PlistFormat format) {
    return format == PlistFormat::xml ? xml : Plist::parse(xml).root.serialize(format);
}

} // namespace

MailStore::Account MailStore::imapAccount(std::string key, const std::string& email,
                                          std::vector<std::string> signatures) {
    std::string user;
    for (const char c : email)
        user += c == '@' ? "%40" : c == '%' ? "%25" : std::string(1, c);
    const std::string domain = email.substr(email.rfind('@') + 1);
    return Account{std::move(key), "imap://" + user + "@imap." + domain + "/", std::move(signatures), {}};
}

MailStore::MailStore(StoreKind kind, std::int64_t version, fs::path dir)
    : kind_(kind), version_(version), dir_(std::move(dir)) {}

MailStore& MailStore::write(std::string_view name, const Bytes& bytes) {
    // Truncates any existing file; a failed write shows up only at flush, which then throws.
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush())
        throw std::runtime_error("cannot write " + path(name).string());
    return *this;
}

MailStore& MailStore::index(const std::vector<SignatureEntry>& entries, PlistFormat format) {
    std::string xml = xmlHeader;
    if (entries.empty()) {
        xml += "<array/>\n";
    } else {
        xml += "<array>\n";
        for (const SignatureEntry& entry : entries) {
            xml += "\t<dict>\n";
            // Within each dict the keys come in sorted order: SignatureIsRich, SignatureName,
            // SignatureUniqueId.
            xml += keyLine("\t\t", "SignatureIsRich");
            xml += entry.isRich ? "\t\t<true/>\n" : "\t\t<false/>\n";
            xml += keyLine("\t\t", "SignatureName") + stringLine("\t\t", entry.name);
            xml += keyLine("\t\t", "SignatureUniqueId") + stringLine("\t\t", entry.uniqueId);
            xml += "\t</dict>\n";
        }
        xml += "</array>\n";
    }
    return write("AllSignatures.plist", inFormat(xml + "</plist>\n", format));
}

MailStore& MailStore::signature(const std::string& uniqueId, std::string_view html, std::string_view marker) {
    return write(uniqueId + ".mailsignature",
                 MailSignatureFile::make(html, newUuid(), mailBuild, marker).encoded());
}

MailStore& MailStore::accountsMap(const std::vector<Account>& accounts, PlistFormat format) {
    // Sorts pointers, so the caller's vector keeps its order; std::sort is not stable, so accounts
    // sharing a key come out in no fixed order.
    std::vector<const Account*> sorted;
    for (const Account& account : accounts)
        sorted.push_back(&account);
    std::sort(sorted.begin(), sorted.end(),
              [](const Account* a, const Account* b) { return a->key < b->key; });

    std::string xml = std::string(xmlHeader) + "<dict>\n";
    for (const Account* account : sorted) {
        xml += keyLine("\t", account->key) + "\t<dict>\n";
        if (account->accountURL)
            xml += keyLine("\t\t", "AccountURL") + stringLine("\t\t", *account->accountURL);
        // Extra strings follow AccountURL in the order given and come before Signatures.
        for (const auto& [key, value] : account->otherStrings)
            xml += keyLine("\t\t", key) + stringLine("\t\t", value);
        // An absent list leaves out the Signatures key; an empty one writes "<array/>".
        if (account->signatures) {
            xml += keyLine("\t\t", "Signatures");
            if (account->signatures->empty()) {
                xml += "\t\t<array/>\n";
            } else {
                xml += "\t\t<array>\n";
                for (const std::string& id : *account->signatures)
                    xml += stringLine("\t\t\t", id);
                xml += "\t\t</array>\n";
            }
        }
        xml += "\t</dict>\n";
    }
    return write("AccountsMap.plist", inFormat(xml + "</dict>\n</plist>\n", format));
}

MailStoreBuilder::MailStoreBuilder(fs::path home) : home_(std::move(home)) {}

MailStore MailStoreBuilder::store(StoreKind kind, std::int64_t version) const {
    // create_directories succeeds when the folder already exists, so calling store() twice for the
    // same kind and version gives the same folder.
    const fs::path dir = root(kind) / StoreLocator::signaturesPath(kind, version);
    fs::create_directories(dir);
    return MailStore(kind, version, dir);
}

fs::path MailStoreBuilder::folder(StoreKind kind, std::string_view name) const {
    const fs::path dir = root(kind) / name;
    fs::create_directories(dir);
    return dir;
}

} // namespace corvanelle::testing
