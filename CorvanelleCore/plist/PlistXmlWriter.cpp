#include "CorvanelleCore/plist/detail/PlistXmlWriter.h"

#include "CorvanelleCore/plist/PlistDate.h"
#include "CorvanelleCore/plist/PlistError.h"
#include "CorvanelleCore/plist/PlistRealText.h"
#include "CorvanelleCore/plist/detail/PlistChildren.h"

#include <cstdlib>
#include <plist/plist.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvanelle {

namespace {

// Our texts of the reals and dates of a tree, each in the order the XML text names them.
struct ScalarTexts {
    std::vector<std::string> reals;
    std::vector<std::string> dates;
};

void collect(plist_t node, ScalarTexts& texts) {
    switch (plist_get_node_type(node)) {
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        texts.reals.push_back(plistRealText(value));
        return;
    }
    case PLIST_DATE:
        texts.dates.push_back(plistdate::isoText(dateNodeSeconds(node)));
        return;
    case PLIST_ARRAY:
        plistchildren::forEachElement(node, [&](plist_t element) { collect(element, texts); });
        return;
    case PLIST_DICT:
        plistchildren::forEachEntry(node, [&](const std::string&, plist_t value) { collect(value, texts); });
        return;
    default:
        return;
    }
}

// The text with the content of each <name> element replaced by the next of `texts`. Strings
// and keys are escaped, so every "<name>" in the text is an element, in tree order.
Bytes replacingContents(const Bytes& text, std::string_view name, const std::vector<std::string>& texts) {
    const std::string open = "<" + std::string(name) + ">";
    const std::string close = "</" + std::string(name) + ">";
    Bytes out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (const std::string& content : texts) {
        const std::size_t at = text.find(open, from);
        const std::size_t end = at == Bytes::npos ? Bytes::npos : text.find(close, at);
        if (end == Bytes::npos)
            throw std::logic_error("libplist wrote fewer " + open + " elements than the tree holds");
        out.append(text, from, at + open.size() - from);
        out += content;
        from = end;
    }
    if (text.find(open, from) != Bytes::npos)
        throw std::logic_error("libplist wrote more " + open + " elements than the tree holds");
    out.append(text, from);
    return out;
}

} // namespace

Bytes writeXmlPlist(void* root) {
    char* text = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(static_cast<plist_t>(root), &text, &length);
    if (text == nullptr)
        throw PlistError("the XML property-list writer failed");
    const Bytes written(text, length);
    std::free(text);
    if (written.find("<real>") == Bytes::npos && written.find("<date>") == Bytes::npos)
        return written;
    ScalarTexts texts;
    collect(static_cast<plist_t>(root), texts);
    return replacingContents(replacingContents(written, "real", texts.reals), "date", texts.dates);
}

} // namespace corvanelle
