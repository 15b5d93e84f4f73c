/*
 * Checks outside text by running it once through Expat, whose callbacks count, limit and, when a
 * tree is wanted, build it. parse and isAcceptable each make a fresh Reader and differ only in
 * whether the tree is kept, so both apply the same limits; isAcceptableFile loads the bytes and
 * hands them to isAcceptable. The callbacks share the Reader's counters, its pending text and its
 * stack of open elements. A refusal sets a flag that ends the parse and makes the result nullptr,
 * so no partial tree gets out.
 */
#include "UntrustedXml.h"

#include "Utf8.h"

#include <expat.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace vovu::untrustedxml
{
namespace
{
// Element and attribute names are kept to the characters the framework's
// identifiers take; every document the programs read uses plain names.
bool isPlainName (const XML_Char* name)
{
    // An empty name is refused as well, since the loop below would accept it without looking at a
    // character.
    if (name == nullptr || *name == 0)
        return false;

    // Works on bytes: "a-b:c.1" passes, while a letter outside ASCII fails at its first byte,
    // which is 0x80 or more.
    for (auto* p = name; *p != 0; ++p)
    {
        const auto c = static_cast<unsigned char> (*p);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                        || c == '_' || c == '-' || c == ':' || c == '.';
        if (! plain)
            return false;
    }
    return true;
}

bool isWhitespaceOnly (const std::string& text)
{
    for (const auto c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return false;
    return true;
}

// Good for one document: the counters, the refusal flag and the stack are not reset, so a second
// read would start from the state of the first.
class Reader
{
public:
    Reader (const Limits& l, bool keepTree) : limits (l), buildTree (keepTree) {}

    std::unique_ptr<juce::XmlElement> read (const char* text, std::size_t size)
    {
        // XML_Parse takes its length as an int, so a size above INT_MAX is refused even when
        // maxBytes would allow it.
        if (text == nullptr || size == 0 || size > limits.maxBytes || size > static_cast<std::size_t> (INT_MAX))
            return nullptr;

        // Strict UTF-8 with no zero byte, checked before the parser sees it.
        if (! isValidUtf8 (text, size))
            return nullptr;

        // The encoding is fixed: a declaration naming another one is ignored.
        parser = XML_ParserCreate ("UTF-8");
        if (parser == nullptr)
            return nullptr;

        // The handlers are static functions; this pointer is how each of them finds its Reader
        // again.
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, &Reader::startElement, &Reader::endElement);
        XML_SetCharacterDataHandler (parser, &Reader::characters);
        XML_SetStartDoctypeDeclHandler (parser, &Reader::doctype);
        // Without plainOnly a comment has no handler and does not end a text run, so "a<!-- x
        // -->b" gives the single text "ab".
        if (limits.plainOnly)
        {
            XML_SetProcessingInstructionHandler (parser, &Reader::processingInstruction);
            XML_SetCommentHandler (parser, &Reader::comment);
            XML_SetStartCdataSectionHandler (parser, &Reader::cdata);
        }
        XML_SetParamEntityParsing (parser, XML_PARAM_ENTITY_PARSING_NEVER);

        // The whole text goes in as the final piece, so a document that stops before its root is
        // closed is an error.
        const auto status = XML_Parse (parser, text, static_cast<int> (size), XML_TRUE);
        XML_ParserFree (parser);
        parser = nullptr;

        // Any one of these rejects the document. The tree built up to that point is then destroyed
        // together with the Reader.
        if (status != XML_STATUS_OK || refused || depth != 0 || elements == 0)
            return nullptr;

        // The check alone keeps no tree: an empty element stands for "accepted".
        return buildTree ? std::move (root) : std::make_unique<juce::XmlElement> ("accepted");
    }

private:
    void refuse()
    {
        // Expat may still deliver some callbacks after a stop, so the flag is set as well and the
        // element and text handlers return early on it. XML_FALSE makes the stop final, and
        // XML_Parse then reports an error.
        refused = true;
        XML_StopParser (parser, XML_FALSE);
    }

    bool count()
    {
        // Text runs share this budget: "<a>x<b/></a>" uses three, for a, x and b, and is refused
        // when maxElements is 2.
        if (++elements > limits.maxElements)
        {
            refuse();
            return false;
        }
        return true;
    }

    // Text between two tags is kept when it holds more than white space.
    void flushText()
    {
        if (pendingText.empty())
            return;

        // The order matters: white space is not counted, and other text is counted before
        // buildTree is looked at, so a check without a tree reaches the same limit as a parse.
        if (! isWhitespaceOnly (pendingText) && count() && buildTree && ! open.empty())
            open.back()->addChildElement (juce::XmlElement::createTextElement (
                juce::String::fromUTF8 (pendingText.data(), static_cast<int> (pendingText.size()))));

        pendingText.clear();
    }

    static void XMLCALL startElement (void* user, const XML_Char* name, const XML_Char** attributes)
    {
        auto& r = *static_cast<Reader*> (user);
        if (r.refused)
            return;

        // Text collected so far stands before this tag, so it is added to the parent before the
        // new element.
        r.flushText();
        // flushText can itself refuse by going over the element limit, hence the second look at
        // the flag.
        if (r.refused || ! r.count())
            return;

        if (++r.depth > r.limits.maxDepth || ! isPlainName (name))
            return r.refuse();

        int attributeCount = 0;
        // Expat passes names and values in turn, ended by a null pointer, so each step skips two.
        // All names are checked before an element is made, with or without a tree.
        for (auto** a = attributes; *a != nullptr; a += 2)
        {
            if (++attributeCount > r.limits.maxAttributes || ! isPlainName (a[0]))
                return r.refuse();
        }

        if (! r.buildTree)
            return;

        auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));
        for (auto** a = attributes; *a != nullptr; a += 2)
            element->setAttribute (juce::Identifier (juce::String::fromUTF8 (a[0])), juce::String::fromUTF8 (a[1]));

        // Ownership moves to root or to the parent element, so the stack keeps a plain pointer. It
        // stays valid because root holds the whole tree until read returns.
        auto* raw = element.get();
        if (r.open.empty())
            r.root = std::move (element);
        else
            r.open.back()->addChildElement (element.release());
        r.open.push_back (raw);
    }

    static void XMLCALL endElement (void* user, const XML_Char*)
    {
        auto& r = *static_cast<Reader*> (user);
        if (r.refused)
            return;

        // The last text belongs to the element being closed, so it must be added before that
        // element leaves the stack.
        r.flushText();
        --r.depth;
        if (r.buildTree && ! r.open.empty())
            r.open.pop_back();
    }

    // Expat may hand over one run of text in several pieces, for instance around "&amp;", so
    // pieces are joined here and used at the next tag.
    static void XMLCALL characters (void* user, const XML_Char* text, int length)
    {
        auto& r = *static_cast<Reader*> (user);
        if (r.refused || length <= 0)
            return;

        // Bounded by the document's size, which is bounded by the limits.
        r.pendingText.append (text, static_cast<std::size_t> (length));
    }

    // A document type may define entities; no document the programs read has one.
    static void XMLCALL doctype (void* user, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<Reader*> (user)->refuse();
    }

    static void XMLCALL processingInstruction (void* user, const XML_Char*, const XML_Char*) { static_cast<Reader*> (user)->refuse(); }
    static void XMLCALL comment (void* user, const XML_Char*) { static_cast<Reader*> (user)->refuse(); }
    static void XMLCALL cdata (void* user) { static_cast<Reader*> (user)->refuse(); }

    const Limits limits;
    const bool buildTree;
    XML_Parser parser = nullptr;
    bool refused = false;
    int depth = 0;
    int elements = 0;
    std::string pendingText;
    std::unique_ptr<juce::XmlElement> root;
    std::vector<juce::XmlElement*> open;   // the elements not yet closed, innermost last
};
} // namespace

std::unique_ptr<juce::XmlElement> parse (const char* text, std::size_t size, const Limits& limits)
{
    return Reader (limits, true).read (text, size);
}

bool isAcceptable (const char* text, std::size_t size, const Limits& limits)
{
    // No tree is built here; acceptance shows as the placeholder element, a refusal as nullptr.
    return Reader (limits, false).read (text, size) != nullptr;
}

bool isAcceptableFile (const juce::File& file, const Limits& limits)
{
    // Only a regular file is read (a pipe would block), and never more than
    // the limit allows, even when the file grows meanwhile.
    const auto size = file.getSize();
    if (! file.existsAsFile() || size <= 0 || static_cast<juce::uint64> (size) > limits.maxBytes)
        return false;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    juce::MemoryBlock bytes;
    // One byte more than the limit is asked for: with maxBytes 1000, a file that has grown past it
    // yields 1001 bytes and is refused instead of being cut to a piece that might pass.
    const auto read = in.readIntoMemoryBlock (bytes, static_cast<juce::int64> (limits.maxBytes) + 1);
    if (read <= 0 || static_cast<std::size_t> (read) > limits.maxBytes)
        return false;

    return isAcceptable (static_cast<const char*> (bytes.getData()), bytes.getSize(), limits);
}
} // namespace vovu::untrustedxml
