#include "ParseLimits.h"

#include <cstring>

namespace
{
    using Chars = juce::String::CharPointerType;

    std::string tooDeep(int maxDepth)
    {
        return "nested deeper than " + std::to_string(maxDepth) + " levels";
    }

    bool startsWith(Chars p, const char* text)
    {
        for (; *text != 0; ++text, ++p)
            if (*p != static_cast<juce::juce_wchar>(*text))
                return false;
        return true;
    }

    // Moves `p` past the first `end` from it; false (and `p` at the text's end) when there is none.
    bool skipPast(Chars& p, const char* end)
    {
        for (; ! p.isEmpty(); ++p)
            if (startsWith(p, end))
            {
                p += static_cast<int>(std::strlen(end));
                return true;
            }
        return false;
    }

    // As XmlDocument reads names.
    bool isNameChar(juce::juce_wchar c)
    {
        return juce::CharacterFunctions::isLetterOrDigit(c) || c == '_' || c == '-' || c == ':' || c == '.';
    }

    // The references XmlDocument reads whole; `p` is at the '&'. Moves past it when it is one.
    bool skipCharacterReference(Chars& p)
    {
        auto q = p + 1;
        for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            if (q.compareIgnoreCaseUpTo(Chars(juce::CharPointer_ASCII(name)), static_cast<int>(std::strlen(name))) == 0)
            {
                p = q + static_cast<int>(std::strlen(name));
                return true;
            }
        if (*q != '#')
            return false;
        ++q;
        const bool hex = *q == 'x' || *q == 'X';
        if (hex)
            ++q;
        int digits = 0;
        for (; *q != ';'; ++q, ++digits)
        {
            const bool digit = hex ? juce::CharacterFunctions::getHexDigitValue(*q) >= 0 : (*q >= '0' && *q <= '9');
            if (! digit || digits == (hex ? 8 : 12))
                return false;
        }
        if (digits == 0)
            return false;
        p = q + 1;
        return true;
    }

    // Between tokens of a tag XmlDocument skips white space, comments and processing instructions.
    // False when one of them is not closed (the parser then stops).
    bool skipGap(Chars& p)
    {
        for (;;)
        {
            p = p.findEndOfWhitespace();
            if (startsWith(p, "<!--"))
            {
                p += 4;
                if (! skipPast(p, "-->"))
                    return false;
            }
            else if (startsWith(p, "<?"))
            {
                p += 2;
                if (! skipPast(p, "?>"))
                    return false;
            }
            else
                return true;
        }
    }

    void skipName(Chars& p)
    {
        while (isNameChar(*p))
            ++p;
    }
}

namespace ParseLimits
{
    std::string checkJson(const juce::String& text, int maxDepth)
    {
        int depth = 0;
        int digits = 0;            // in a row, outside strings
        int exponentDigits = -1;   // in the exponent of a number; -1 outside one
        juce::juce_wchar previous = 0;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            const bool isDigit = c >= '0' && c <= '9';
            digits = isDigit ? digits + 1 : 0;
            if (digits > maxJsonDigits)
                return "holds a number of more than " + std::to_string(maxJsonDigits) + " digits";
            if (c == '-' && previous != 'e' && previous != 'E')
            {
                // The parser takes what follows a minus sign (after white space) as a number's
                // first digit, whatever it is: '"' would start the number at -14.
                const auto next = p.findEndOfWhitespace();
                if (! (*next >= '0' && *next <= '9'))
                    return "holds a minus sign without a number";
            }
            if ((c == 'e' || c == 'E') && ((previous >= '0' && previous <= '9') || previous == '.'))
                exponentDigits = 0;
            else if (isDigit && exponentDigits >= 0)
            {
                if (++exponentDigits > maxJsonExponentDigits)
                    return "holds an exponent of more than " + std::to_string(maxJsonExponentDigits) + " digits";
            }
            else if (! ((c == '+' || c == '-') && (previous == 'e' || previous == 'E')))
                exponentDigits = -1;
            previous = c;
            if (c == '"' || c == '\'')
            {
                // To its closing quote; a backslash takes the next character with it.
                for (;;)
                {
                    const auto inside = p.getAndAdvance();
                    if (inside == 0)
                        return {}; // the parser stops here too
                    if (inside == c)
                        break;
                    if (inside == '\\' && p.getAndAdvance() == 0)
                        return {};
                }
            }
            else if (c == '{' || c == '[')
            {
                if (++depth > maxDepth)
                    return tooDeep(maxDepth);
            }
            else if ((c == '}' || c == ']') && depth > 0)
                --depth;
        }
        return {};
    }

    std::string checkXml(const juce::String& text, int maxDepth)
    {
        if (text.containsIgnoreCase("<!DOCTYPE"))
            return "holds a document type declaration";
        int depth = 0;
        auto p = text.getCharPointer();
        // Strings end at their first null character, as the parser's text does.
        while (! p.isEmpty())
        {
            if (*p == '&')
            {
                if (! skipCharacterReference(p))
                    return "holds a malformed character reference";
                continue;
            }
            if (*p != '<')
            {
                ++p;
                continue;
            }
            if (startsWith(p, "<!--") || startsWith(p, "<?"))
            {
                if (! skipGap(p))
                    return {};
                continue;
            }
            if (startsWith(p, "<![CDATA["))
            {
                p += 9;
                if (! skipPast(p, "]]>"))
                    return {};
                continue;
            }
            if (startsWith(p, "</"))
            {
                // A closing tag runs to the next '>' and ends one level.
                if (depth > 0)
                    --depth;
                if (! skipPast(p, ">"))
                    return {};
                continue;
            }

            // An element: one level deeper until "/>" or its closing tag. Anything the parser
            // would stop at leaves the level counted (deeper than the parser goes, never less).
            if (++depth > maxDepth)
                return tooDeep(maxDepth);
            ++p;
            if (! skipGap(p))
                return {};
            skipName(p);
            for (;;)
            {
                if (! skipGap(p))
                    return {};
                if (startsWith(p, "/>"))
                {
                    p += 2;
                    --depth;
                    break;
                }
                if (*p == '>')
                {
                    ++p;
                    break;
                }
                if (! isNameChar(*p))
                    break; // the parser gives up on this tag here
                skipName(p);
                if (! skipGap(p))
                    return {};
                if (*p != '=')
                    break;
                ++p;
                if (! skipGap(p))
                    return {};
                const auto quote = *p;
                if (quote != '"' && quote != '\'')
                    break;
                ++p;
                while (*p != quote)
                {
                    if (p.isEmpty())
                        return {}; // unmatched quotes: the parser stops
                    if (*p == '&')
                    {
                        if (! skipCharacterReference(p))
                            return "holds a malformed character reference";
                    }
                    else
                        ++p;
                }
                ++p;
            }
        }
        return {};
    }
}
