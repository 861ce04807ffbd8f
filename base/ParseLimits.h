#pragma once

#include <juce_core/juce_core.h>

#include <string>

// What a text must not hold before JUCE's parsers may read it. juce::JSON::parse and
// juce::XmlDocument call themselves once per nesting level with no limit, so a file nested
// deeply enough overflows the stack; XmlDocument also expands the entities a document type
// declaration defines (each may name others, without end) and reads past the end of its text on
// a cut-short hexadecimal character reference.
//
// Each check reads the text as that parser does and counts its nesting as deep as the parser
// would go or deeper, never shallower. Empty when the parser may read the text; else why not.
namespace ParseLimits
{
    // JUCE's JSON parser reads the digits of a number into a 64-bit integer without a check, which
    // overflows from the 19th digit on, and an exponent into an int, which overflows from the 10th
    // (and is written back with three digits); JavaScript writes at most 17 significant digits and
    // exponents of three.
    constexpr int maxJsonDigits = 18;
    constexpr int maxJsonExponentDigits = 3;

    // Objects and arrays nested more than `maxDepth` deep, more than maxJsonDigits digits in a row,
    // an exponent of more than maxJsonExponentDigits digits, or a minus sign not followed by a
    // digit (which the parser would read as one) (all outside strings in double or single quotes, with backslash escapes, as JUCE's JSON
    // parser reads them).
    std::string checkJson(const juce::String& text, int maxDepth);

    // Elements nested more than `maxDepth` deep, a document type declaration, or a character
    // reference other than &amp; &quot; &apos; &lt; &gt; &#DIGITS; and &#xHEX;.
    std::string checkXml(const juce::String& text, int maxDepth);
}
