/*
 * Parses an XML property list into a Plist tree using expat. Expat's start, end and text callbacks
 * all feed one Reader, which keeps a stack of frames for the open elements. Containers collect
 * their children and scalar elements collect their text. Each closing tag turns its frame into a
 * value and hands it to the frame below. The first structural problem is recorded as a message
 * with its line and column and stops the parser. An exception raised inside a callback is held
 * until XML_Parse returns, and read then throws the held exception, else the recorded message,
 * else expat's own error.
 */
#include "CorvanelleCore/plist/detail/PlistXmlReader.h"

#include "CorvanelleCore/plist/PlistError.h"
#include "CorvanelleCore/util/AsciiCase.h"
#include "CorvanelleCore/util/Iso8601.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <exception>
#include <expat.h>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvanelle {

namespace {

enum class Element { plist, dict, array, key, string, integer, real, date, data, yes, no };

// Maps a tag name to its element by a linear search over the eleven accepted names. <true> and
// <false> become yes and no, and any other name gives nullopt, which start reports as an unknown
// element.
std::optional<Element> elementNamed(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, Element>, 11> names{{
        {"plist", Element::plist},
        {"dict", Element::dict},
        {"array", Element::array},
        {"key", Element::key},
        {"string", Element::string},
        {"integer", Element::integer},
        {"real", Element::real},
        {"date", Element::date},
        {"data", Element::data},
        {"true", Element::yes},
        {"false", Element::no},
    }};
    for (const auto& [text, element] : names)
        if (text == name)
            return element;
    return std::nullopt;
}

// These are the elements whose character data is collected into Frame::text: key, string, integer,
// real, date and data. The others may hold whitespace only.
bool holdsText(Element element) {
    return element != Element::plist && element != Element::dict && element != Element::array &&
           element != Element::yes && element != Element::no;
}

// These are the four characters XML counts as whitespace.
bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Strips XML whitespace from both ends, so an all-space text comes back empty.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isXmlSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isXmlSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Decimal only, with an optional sign, within the signed or unsigned 64-bit range.
std::optional<PlistInteger> parseInteger(std::string_view text) {
    // Surrounding whitespace is allowed, so "<integer> 5 </integer>" reads as 5.
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // The digit check runs before from_chars, so a second sign, a space inside the number, a hex
    // form or a lone sign is refused.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // A magnitude above 2^64 - 1 makes from_chars report out of range, and such text is refused.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    if (!negative)
        return PlistInteger::fromUnsigned(magnitude);
    constexpr std::uint64_t lowest = std::uint64_t{1} << 63; // magnitude of INT64_MIN
    // A negative number's magnitude may reach 2^63. "-9223372036854775808" yields INT64_MIN
    // directly, because 2^63 cannot be negated as an int64, while "-9223372036854775809" is
    // refused.
    if (magnitude > lowest)
        return std::nullopt;
    return PlistInteger(magnitude == lowest ? std::numeric_limits<std::int64_t>::min()
                                            : -static_cast<std::int64_t>(magnitude));
}

// std::from_chars never looks at the locale, so "2.5" is 2.5 under any LC_NUMERIC.
std::optional<double> parseReal(std::string_view text) {
    text = trimmed(text);
    // The sign is removed by hand so that "+inf" and "-infinity" work and so that the
    // first-character check below sees the number itself. This also makes "-0" come out as -1 * 0,
    // a negative zero.
    std::string_view unsignedText = text;
    double sign = 1;
    if (!unsignedText.empty() && (unsignedText.front() == '-' || unsignedText.front() == '+')) {
        sign = unsignedText.front() == '-' ? -1 : 1;
        unsignedText.remove_prefix(1);
    }
    // NaN is matched against the whole text, ignoring case, so it takes no sign, unlike infinity.
    if (equalsIgnoringAsciiCase(text, "nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (equalsIgnoringAsciiCase(unsignedText, "inf") || equalsIgnoringAsciiCase(unsignedText, "infinity"))
        return sign * std::numeric_limits<double>::infinity();
    // Requiring a digit or '.' first stops from_chars from accepting any other spelling of
    // infinity or NaN. It also refuses an empty text and a second sign such as "--5".
    if (unsignedText.empty() ||
        !((unsignedText.front() >= '0' && unsignedText.front() <= '9') || unsignedText.front() == '.'))
        return std::nullopt;
    double value = 0;
    const auto [end, error] =
        std::from_chars(unsignedText.data(), unsignedText.data() + unsignedText.size(), value);
    // Trailing characters, as in "2.5x", or a value outside the double range make the text
    // invalid.
    if (error != std::errc() || end != unsignedText.data() + unsignedText.size())
        return std::nullopt;
    return sign * value;
}

// "YYYY-MM-DDTHH:MM:SSZ" in UTC (no other zone), as seconds since 2001-01-01T00:00:00Z.
std::optional<double> parseDate(std::string_view text) {
    text = trimmed(text);
    // Only the 20-character UTC form passes, for example "2001-01-01T00:00:00Z". Fractional
    // seconds change the length, and a numeric offset changes the last character.
    if (text.size() != 20 || text.back() != 'Z')
        return std::nullopt;
    const auto time = parseIso8601Seconds(text);
    if (!time)
        return std::nullopt;
    using namespace std::chrono;
    // The reference instant 2001-01-01T00:00:00Z gives 0, and earlier instants give negative
    // values.
    return static_cast<double>((*time - sys_days{year{2001} / January / 1}).count());
}

// Returns the value 0 to 63 of a base64 symbol; any other character, '=' included, gives -1.
int base64Value(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Standard base64 with its padding; whitespace anywhere is skipped (the writer breaks lines).
std::optional<std::string> decodeBase64(std::string_view text) {
    std::string symbols;
    symbols.reserve(text.size());
    for (const char c : text)
        if (!isXmlSpace(c))
            symbols += c;
    // Every group has four symbols, so a count not divisible by 4 cannot decode. An empty or
    // all-space text decodes to no bytes.
    if (symbols.size() % 4 != 0)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(symbols.size() / 4 * 3);
    for (std::size_t i = 0; i < symbols.size(); i += 4) {
        const bool last = i + 4 == symbols.size();
        // Padding counts only in the final group and only in its last one or two places. An '='
        // anywhere else reaches base64Value and fails.
        const std::size_t padding = last ? (symbols[i + 3] == '=') + (symbols[i + 2] == '=') : 0;
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            // Padded places add zero bits. For "TWE=" the padding is 1, the three symbols fill 18
            // of the 24 bits, and two bytes, "Ma", are kept.
            const int value = j >= 4 - padding ? 0 : base64Value(symbols[i + j]);
            if (value < 0)
                return std::nullopt;
            group = (group << 6) | static_cast<std::uint32_t>(value);
        }
        // The 24-bit group yields three bytes, minus one for each '=': one '=' keeps two bytes,
        // two keep one.
        bytes += static_cast<char>(group >> 16);
        if (padding < 2)
            bytes += static_cast<char>((group >> 8) & 0xFF);
        if (padding < 1)
            bytes += static_cast<char>(group & 0xFF);
    }
    return bytes;
}

// Lets parser_ free the expat parser when the Reader is destroyed.
struct ParserDeleter {
    void operator()(XML_ParserStruct* parser) const noexcept { XML_ParserFree(parser); }
};

class Reader {
public:
    // A null encoding argument leaves expat to take the encoding from the document. Each handler
    // is a captureless lambda, so it converts to the C function pointer expat expects, and it
    // finds the Reader again through the user data set below.
    explicit Reader(int maxDepth) : parser_(XML_ParserCreate(nullptr)), maxDepth_(maxDepth) {
        if (!parser_)
            throw std::bad_alloc();
        XML_Parser parser = parser_.get();
        XML_SetUserData(parser, this);
        XML_SetElementHandler(
            parser,
            [](void* self, const XML_Char* name, const XML_Char**) {
                static_cast<Reader*>(self)->guarded([&](Reader& reader) { reader.start(name); });
            },
            [](void* self, const XML_Char*) {
                static_cast<Reader*>(self)->guarded([](Reader& reader) { reader.end(); });
            });
        XML_SetCharacterDataHandler(parser, [](void* self, const XML_Char* text, int length) {
            static_cast<Reader*>(self)->guarded([&](Reader& reader) {
                reader.characters(std::string_view(text, static_cast<std::size_t>(length)));
            });
        });
        // An undefined entity is skipped silently when a DOCTYPE names an external DTD, and
        // entities of the document's own would change the text: both are refused.
        XML_SetSkippedEntityHandler(parser, [](void* self, const XML_Char* name, int) {
            static_cast<Reader*>(self)->guarded(
                [&](Reader& reader) { reader.fail("undefined entity &" + std::string(name) + ";"); });
        });
        XML_SetEntityDeclHandler(parser, [](void* self, const XML_Char* name, int, const XML_Char*, int,
                                            const XML_Char*, const XML_Char*, const XML_Char*,
                                            const XML_Char*) {
            static_cast<Reader*>(self)->guarded([&](Reader& reader) {
                reader.fail("entity declaration \"" + std::string(name) + "\" is not allowed");
            });
        });
    }

    Plist read(std::string_view bytes) {
        XML_Parser parser = parser_.get();
        // XML_Parse takes an int length, so the input goes in pieces of at most 2^30 bytes, with
        // the last piece flagged final. An empty input still makes one final call, which expat
        // rejects because there is no element.
        constexpr std::size_t chunk = std::size_t{1} << 30;
        bool parsed = true;
        do {
            const std::size_t size = std::min(bytes.size(), chunk);
            const bool last = size == bytes.size();
            parsed = XML_Parse(parser, bytes.data(), static_cast<int>(size), last ? XML_TRUE : XML_FALSE) ==
                     XML_STATUS_OK;
            bytes.remove_prefix(size);
        } while (parsed && !bytes.empty());
        // The checks run in this order because fail and guarded both stop the parser, which makes
        // XML_Parse return expat's abort error. The recorded cause must take priority over that
        // generic message.
        if (exception_)
            std::rethrow_exception(exception_);
        if (!error_.empty())
            throw PlistError(error_);
        if (!parsed)
            throw PlistError(location() + XML_ErrorString(XML_GetErrorCode(parser)));
        if (!root_)
            throw PlistError("no <plist> element");
        return std::move(*root_);
    }

private:
    // One open element. For a <plist> frame, container holds its single value once end has moved
    // it there, not an array or dictionary.
    struct Frame {
        Element element;
        std::optional<Plist> container; // the array or dictionary being filled
        std::string text;               // a scalar's content
        std::optional<std::string> key; // in a dictionary: a key still waiting for its value
        bool holdsValue = false;        // <plist> has its one value
    };

    // No exception may unwind through expat's C frames: it is kept and thrown after parsing.
    template <class Handler> void guarded(Handler handler) noexcept {
        // Once an error or exception is recorded, further callbacks do nothing, so the first cause
        // is kept and no frame changes after it.
        if (!error_.empty() || exception_)
            return;
        try {
            handler(*this);
        } catch (...) {
            exception_ = std::current_exception();
            XML_StopParser(parser_.get(), XML_FALSE);
        }
    }

    // Expat counts lines from 1 and columns from 0, so the column is shifted to count from 1.
    std::string location() const {
        return "line " + std::to_string(XML_GetCurrentLineNumber(parser_.get())) + ", column " +
               std::to_string(XML_GetCurrentColumnNumber(parser_.get()) + 1) + ": ";
    }

    // The first failure wins; later calls keep its message.
    void fail(const std::string& message) {
        if (!error_.empty())
            return;
        error_ = location() + message;
        XML_StopParser(parser_.get(), XML_FALSE);
    }

    void start(std::string_view name) {
        if (!error_.empty())
            return;
        const auto element = elementNamed(name);
        if (!element)
            return fail("unknown element <" + std::string(name) + ">");
        // The first element must be <plist>. Every later element must be allowed by its parent,
        // and acceptsChild has already recorded the reason when it is not.
        if (stack_.empty()) {
            if (*element != Element::plist)
                return fail("the root element is <" + std::string(name) + ">, not <plist>");
        } else if (!acceptsChild(stack_.back(), *element, name)) {
            return;
        }
        // A refused element never reaches this point, so it gets no frame. Its end callback is
        // then ignored because error_ is set, which keeps the stack consistent.
        Frame frame{*element, std::nullopt, {}, std::nullopt, false};
        if (*element == Element::dict || *element == Element::array) {
            // Only arrays and dictionaries count toward the depth. With maxDepth 2,
            // <plist><array><dict> is accepted, and a third nested container fails.
            if (++depth_ > maxDepth_)
                return fail("arrays and dictionaries nest deeper than " + std::to_string(maxDepth_) +
                            " levels");
            frame.container = *element == Element::dict ? Plist::emptyDict() : Plist::emptyArray();
        }
        stack_.push_back(std::move(frame));
    }

    // Records the reason and returns false when `element` may not open inside `parent`. In a
    // dictionary, keys and values must alternate, so a key while another key waits, or a value
    // with no key waiting, is refused. Scalars, keys and booleans may hold no child at all.
    bool acceptsChild(const Frame& parent, Element element, std::string_view name) {
        const auto tag = [&] { return "<" + std::string(name) + ">"; };
        if (element == Element::plist) {
            fail("<plist> inside another element");
            return false;
        }
        switch (parent.element) {
        case Element::plist:
            if (element == Element::key)
                fail("<key> outside a <dict>");
            else if (parent.holdsValue)
                fail("<plist> holds more than one value");
            // fail may have run just above, so the answer is whether an error is now recorded.
            return error_.empty();
        case Element::array:
            if (element == Element::key)
                fail("<key> inside an <array>");
            return error_.empty();
        case Element::dict:
            if (element == Element::key && parent.key)
                fail("key \"" + *parent.key + "\" has no value");
            else if (element != Element::key && !parent.key)
                fail(tag() + " in a <dict> without a <key>");
            return error_.empty();
        default:
            fail(tag() + " inside a value element");
            return false;
        }
    }

    // Expat may split one run of text over several calls, so a scalar's text is appended. Between
    // the children of a container only whitespace may appear, and any other text is quoted, up to
    // 40 characters, in the message.
    void characters(std::string_view text) {
        if (!error_.empty() || stack_.empty())
            return;
        Frame& frame = stack_.back();
        if (holdsText(frame.element)) {
            frame.text.append(text);
        } else if (!trimmed(text).empty()) {
            fail("unexpected text \"" + std::string(trimmed(text).substr(0, 40)) + "\"");
        }
    }

    void end() {
        if (!error_.empty())
            return;
        // The frame is moved off the stack first, so stack_.back() below is its parent.
        Frame frame = std::move(stack_.back());
        stack_.pop_back();
        // The root frame's value, set there by its child's end, becomes the result.
        if (frame.element == Element::plist) {
            if (!frame.holdsValue)
                return fail("<plist> holds no value");
            root_ = std::move(frame.container);
            return;
        }
        // A key's parent is always a dict frame, because acceptsChild refuses <key> everywhere
        // else, so its container can be searched. The key then waits in the parent until the next
        // value closes.
        if (frame.element == Element::key) {
            // Every earlier key of this dictionary already holds its value.
            if (stack_.back().container->find(frame.text))
                return fail("duplicate key \"" + frame.text + "\"");
            stack_.back().key = std::move(frame.text);
            return;
        }
        // A failed value has already recorded its error and leaves the parent unchanged.
        auto value = valueOf(frame);
        if (!value)
            return;
        Frame& parent = stack_.back();
        switch (parent.element) {
        case Element::plist:
            parent.container = std::move(*value);
            parent.holdsValue = true;
            break;
        case Element::array:
            parent.container->append(std::move(*value));
            break;
        // The remaining parent is a dictionary, and acceptsChild let this value open only while a
        // key was waiting, so *parent.key is set. Resetting it lets the next <key> in.
        default:
            parent.container->set(*parent.key, std::move(*value));
            parent.key.reset();
            break;
        }
    }

    // Turns a closed frame into its value, or records why it cannot and returns nullopt. Container
    // frames leave the depth count here.
    std::optional<Plist> valueOf(Frame& frame) {
        auto invalid = [&](std::string_view kind) -> std::optional<Plist> {
            fail("<" + std::string(kind) + "> \"" + frame.text.substr(0, 40) + "\" is not a valid " +
                 std::string(kind));
            return std::nullopt;
        };
        switch (frame.element) {
        case Element::dict:
            // A dictionary that closes after a key with no value is refused.
            if (frame.key) {
                fail("key \"" + *frame.key + "\" has no value");
                return std::nullopt;
            }
            --depth_;
            return std::move(frame.container);
        case Element::array:
            --depth_;
            return std::move(frame.container);
        case Element::string:
            // String text is kept exactly, whitespace included, while the number and date parsers
            // trim theirs. An empty <string/> gives an empty string.
            return Plist::fromString(frame.text);
        case Element::integer:
            if (const auto value = parseInteger(frame.text))
                return Plist::fromInteger(*value);
            return invalid("integer");
        case Element::real:
            if (const auto value = parseReal(frame.text))
                return Plist::fromReal(*value);
            return invalid("real");
        case Element::date:
            if (const auto value = parseDate(frame.text))
                return Plist::fromDate(*value);
            return invalid("date");
        case Element::data:
            if (const auto value = decodeBase64(frame.text))
                return Plist::fromData(*value);
            return invalid("data");
        case Element::yes:
            return Plist::fromBool(true);
        case Element::no:
            return Plist::fromBool(false);
        // Only <plist> and <key> frames land here, and end handles both before it calls valueOf.
        default:
            return std::nullopt;
        }
    }

    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser_;
    int maxDepth_;
    // Counts the arrays and dictionaries currently open; start raises it and valueOf lowers it.
    int depth_ = 0;
    std::vector<Frame> stack_;
    // Set when </plist> closes with its value; read moves it out.
    std::optional<Plist> root_;
    // Holds the first structural error with its location, and stays empty while parsing succeeds.
    std::string error_;
    std::exception_ptr exception_;
};

} // namespace

// A new Reader is built for each call, so no parser state carries over from one document to the
// next.
Plist readXmlPlist(std::string_view bytes, int maxDepth) {
    return Reader(maxDepth).read(bytes);
}

} // namespace corvanelle
