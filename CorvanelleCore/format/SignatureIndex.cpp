/*
 * Parses AllSignatures.plist and builds edited copies of its bytes without writing anything. The
 * constructor parses once and keeps the original bytes, their format and views of the item
 * dictionaries. appending, removing and keepingFirst each work out the expected item list, then
 * hand firstProved two candidates: an edit of the XML text and a whole re-serialisation.
 * firstProved parses each candidate again with the same constructor and returns the first whose
 * format and items equal the expected list, so a text edit that landed in the wrong place falls
 * back to the rewrite, and when neither passes the caller throws verificationFailed.
 */
#include "CorvanelleCore/format/SignatureIndex.h"

#include "CorvanelleCore/files/SpikeError.h"
#include "CorvanelleCore/plist/PlistError.h"
#include "CorvanelleCore/util/TextEncoding.h"

#include <functional>
#include <set>

namespace corvanelle {

namespace {

constexpr std::string_view emptyArrayTag = "<array/>";
constexpr std::string_view closingArrayTag = "</array>";

// Only "&", "<" and ">" are replaced, which is enough for element text; for example "a&b" becomes
// "a&amp;b".
std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// The text without the snippets, each cut wherever it stands, except for the first occurrence
// of `kept` (the snippet of an entry that stays); none when the text is not valid UTF-8 or
// holds none of them. The caller's proof catches a cut that hit the wrong place.
std::optional<Bytes> cuttingSnippets(const Bytes& text, const std::set<std::string>& snippets,
                                     const std::optional<std::string>& kept) {
    // Text that is not valid UTF-8 is not cut; the rewrite candidate handles it.
    if (!isValidUtf8(text))
        return std::nullopt;
    Bytes out = text;
    bool cut = false;
    for (const std::string& snippet : snippets) {
        std::size_t at = out.find(snippet);
        // For the kept snippet the first occurrence is skipped and cutting begins just after it;
        // every later occurrence is removed.
        if (kept == snippet && at != Bytes::npos)
            at = out.find(snippet, at + snippet.size());
        // The search restarts at the cut position because the erase moves the following bytes
        // there, so back-to-back copies are all removed.
        for (; at != Bytes::npos; at = out.find(snippet, at)) {
            out.erase(at, snippet.size());
            cut = true;
        }
    }
    // Nothing matched: no candidate, so the rewrite is tried.
    if (!cut)
        return std::nullopt;
    return out;
}

// The first candidate whose bytes parse to the expected items in the index's format. Later
// candidates are tried only when an earlier one fails; the last one's parse error is passed on.
std::optional<Bytes> firstProved(const std::vector<std::function<std::optional<Bytes>()>>& candidates,
                                 PlistFormat format, const std::vector<PlistNode>& expected) {
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const bool last = i + 1 == candidates.size();
        std::optional<Bytes> bytes;
        try {
            // Candidates are functions, so a later one is only built when every earlier one
            // failed.
            bytes = candidates[i]();
            // A candidate that yields none is skipped; when it is the last one, the loop ends and
            // none is returned.
            if (!bytes)
                continue;
            const SignatureIndex parsed(*bytes);
            // A candidate that parses but differs from the expected items is not an error; the
            // loop simply goes on.
            if (parsed.format() == format && parsed.items() == expected)
                return bytes;
        } catch (const SpikeError&) {
            // Errors from earlier candidates are swallowed so the next one gets its turn; only the
            // last candidate's error escapes.
            if (last)
                throw;
        } catch (const PlistError&) {
            if (last)
                throw;
        }
    }
    return std::nullopt;
}

} // namespace

SignatureIndex::SignatureIndex(Bytes data) : data_(std::move(data)), format_(PlistFormat::xml) {
    std::optional<ParsedPlist> parsed;
    try {
        // A parse error is raised again as plistUnexpectedFormat, carrying the parser's own
        // message.
        parsed.emplace(Plist::parse(data_));
    } catch (const PlistError& error) {
        throw SpikeError::plistUnexpectedFormat(std::string("AllSignatures.plist does not parse: ") +
                                                error.what());
    }
    format_ = parsed->format;
    // items_ are views into this tree; holding it as a shared const pointer lets copies of the
    // index share it and keeps the views valid.
    root_ = std::make_shared<const Plist>(std::move(parsed->root));
    if (!root_->is(PlistType::array))
        throw SpikeError::plistUnexpectedFormat("AllSignatures.plist root is not an array");
    items_ = root_->elements();
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (!items_[i].is(PlistType::dict))
            throw SpikeError::plistUnexpectedFormat("AllSignatures.plist item " + std::to_string(i) +
                                                    " is not a dict");
}

std::vector<SignatureEntry> SignatureIndex::entries() const {
    std::vector<SignatureEntry> result;
    result.reserve(items_.size());
    for (const PlistNode& item : items_)
        result.push_back(SignatureEntry::fromDictionary(item));
    return result;
}

// Ids are compared exactly; an item without a string id has the id "" and so matches a search for
// "".
std::optional<std::size_t> SignatureIndex::indexOfUniqueId(const std::string& uniqueId) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (SignatureEntry::uniqueIdOf(items_[i]) == uniqueId)
            return i;
    return std::nullopt;
}

Bytes SignatureIndex::appending(const SignatureEntry& entry) const {
    if (indexOfUniqueId(entry.uniqueId))
        throw SpikeError::verificationFailed("UUID " + entry.uniqueId + " already in AllSignatures.plist");
    const Plist added = entry.dictionary();
    // The old items plus the new dictionary: what every candidate must parse back to.
    std::vector<PlistNode> expected = items_;
    expected.push_back(added);
    // The splice keeps every other byte; where it cannot be proved (for instance when an entry
    // holds an empty array, which the splice would land in) the whole list is written again.
    const auto splice = [&]() -> std::optional<Bytes> {
        // Only an XML index is spliced; any other format goes straight to the rewrite.
        return format_ == PlistFormat::xml ? splicingXML(entry, data_) : std::nullopt;
    };
    const auto rewrite = [&]() -> std::optional<Bytes> { return serialize(expected, format_); };
    const auto proved = firstProved({splice, rewrite}, format_, expected);
    if (!proved)
        throw SpikeError::verificationFailed("append would change existing AllSignatures.plist entries");
    return *proved;
}

std::vector<std::size_t> SignatureIndex::positionsOfUniqueId(const std::string& uniqueId) const {
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (SignatureEntry::uniqueIdOf(items_[i]) == uniqueId)
            positions.push_back(i);
    return positions;
}

Bytes SignatureIndex::removing(const std::string& uniqueId) const {
    return without(positionsOfUniqueId(uniqueId), std::nullopt);
}

Bytes SignatureIndex::keepingFirst(const std::string& uniqueId) const {
    std::vector<std::size_t> positions = positionsOfUniqueId(uniqueId);
    // With zero or one match there is nothing to drop, so the bytes come back unchanged.
    if (positions.size() < 2)
        return data_;
    const std::size_t first = positions.front();
    positions.erase(positions.begin());
    // The first entry's snippet is passed as kept, so its first text occurrence survives the cut
    // while later equal copies go.
    return without(positions, xmlSnippet(SignatureEntry::fromDictionary(items_[first])));
}

Bytes SignatureIndex::without(const std::vector<std::size_t>& positions,
                              const std::optional<std::string>& keptSnippet) const {
    if (positions.empty())
        return data_;
    std::vector<PlistNode> expected;
    std::set<std::string> snippets;
    // positions are ascending, so a single pass with next sorts each item into a snippet to cut or
    // an item to keep. The set holds each distinct snippet once. A snippet carries only the three
    // known keys, so an item with other keys or another layout is not found in the text and the
    // rewrite is used.
    for (std::size_t i = 0, next = 0; i < items_.size(); ++i) {
        if (next < positions.size() && positions[next] == i) {
            snippets.insert(xmlSnippet(SignatureEntry::fromDictionary(items_[i])));
            ++next;
        } else {
            expected.push_back(items_[i]);
        }
    }
    const auto cut = [&]() -> std::optional<Bytes> {
        return format_ == PlistFormat::xml ? cuttingSnippets(data_, snippets, keptSnippet) : std::nullopt;
    };
    const auto rewrite = [&]() -> std::optional<Bytes> { return serialize(expected, format_); };
    const auto proved = firstProved({cut, rewrite}, format_, expected);
    if (!proved)
        throw SpikeError::verificationFailed("remove would change other AllSignatures.plist entries");
    return *proved;
}

// Its "<array/>" is the tag that splicingXML expands when the first entry is added.
Bytes SignatureIndex::emptyXML() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n"
           "<array/>\n"
           "</plist>\n";
}

// The keys appear in alphabetical order, one TAB before the dict tags and two before the keys and
// values; name and id are escaped.
std::string SignatureIndex::xmlSnippet(const SignatureEntry& entry) {
    return "\t<dict>\n"
           "\t\t<key>SignatureIsRich</key>\n" +
           std::string(entry.isRich ? "\t\t<true/>\n" : "\t\t<false/>\n") +
           "\t\t<key>SignatureName</key>\n"
           "\t\t<string>" +
           escaped(entry.name) +
           "</string>\n"
           "\t\t<key>SignatureUniqueId</key>\n"
           "\t\t<string>" +
           escaped(entry.uniqueId) +
           "</string>\n"
           "\t</dict>\n";
}

std::optional<Bytes> SignatureIndex::splicingXML(const SignatureEntry& entry, const Bytes& into) {
    if (!isValidUtf8(into))
        return std::nullopt;
    const std::string snippet = xmlSnippet(entry);
    // An empty root becomes an open and a closing tag with the snippet between them, e.g.
    // "<array>" LF, the dict lines, then "</array>".
    if (const std::size_t at = into.find(emptyArrayTag); at != Bytes::npos)
        return Bytes(into).replace(at, emptyArrayTag.size(),
                                   "<array>\n" + snippet + std::string(closingArrayTag));
    // The last closing tag is taken, which is the root's in a well-formed index.
    const std::size_t closing = into.rfind(closingArrayTag);
    if (closing == Bytes::npos)
        return std::nullopt;
    // Only spaces and tabs may stand between the line start and </array>. A CR LF line end
    // counts as no line break here, so an index with CR LF line ends is never spliced.
    std::size_t lineStart = closing;
    // Step back over the indentation of the closing tag.
    while (lineStart > 0 && (into[lineStart - 1] == ' ' || into[lineStart - 1] == '\t'))
        --lineStart;
    // The tag must begin the text, or follow an LF that has no CR right before it.
    const bool atLineStart =
        lineStart == 0 || (into[lineStart - 1] == '\n' && (lineStart < 2 || into[lineStart - 2] != '\r'));
    if (!atLineStart)
        return std::nullopt;
    // Inserted before the indentation, so the snippet's lines come between the previous line and
    // the still-indented closing tag.
    return Bytes(into).insert(lineStart, snippet);
}

Bytes SignatureIndex::serialize(const std::vector<PlistNode>& items, PlistFormat format) {
    // Each item is copied into a fresh array; the shared parsed tree is never changed.
    Plist root = Plist::emptyArray();
    for (const PlistNode& item : items)
        root.append(item.copy());
    return root.serialize(format);
}

} // namespace corvanelle
