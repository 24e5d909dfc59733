/*
 * Parses one JSON document by recursive descent into a tree of Value nodes, enforcing the byte,
 * depth, member, element, string and number limits as it reads. Reader walks a pointer from begin
 * to end: value() dispatches on the first byte to literal, string, number, array or object, and
 * array and object call value() again one level deeper. afterItem decides after each item whether
 * a container continues or closes. The first failure's problem and byte offset are kept in the
 * reader. parseDocument wraps the walk: it checks the input size, requires nothing but whitespace
 * after the root, and turns any exception into outOfMemory.
 */
#include "model/JsonReader.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace orlo::json
{

namespace
{

bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

// Returns -1 for any byte that is not a hex digit, which hex4 uses to reject the escape.
int hexDigit (char c) noexcept
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

// Only the first call records a problem, with its offset taken from the current position. It
// always returns false so callers can write `return fail (...)`.
bool Reader::fail (Problem p) noexcept
{
    if (why.problem == Problem::none)
        why = { p, static_cast<std::size_t> (pos - begin) };
    return false;
}

void Reader::skipWhitespace() noexcept
{
    // Only JSON's four whitespace bytes are skipped; a form feed or vertical tab stays put and
    // later fails as syntax.
    while (pos != end && (*pos == ' ' || *pos == '\t' || *pos == '\n' || *pos == '\r'))
        ++pos;
}

bool Reader::literal (const char* word) noexcept
{
    // Compares and advances together from the byte value() dispatched on, so "nul" at the end of
    // input fails with pos at end.
    for (; *word != '\0'; ++word, ++pos)
        if (pos == end || *pos != *word)
            return fail (Problem::syntax);
    return true;
}

bool Reader::value (Value& out, int depth)
{
    // The root is depth 0, so 17 nested arrays are accepted and an 18th, whose innermost array
    // sits at depth 17, fails here.
    if (depth > kMaxDepth)
        return fail (Problem::tooDeep);
    if (pos == end)
        return fail (Problem::syntax);

    switch (*pos)
    {
        case 'n':
            out.type = Type::Null;
            return literal ("null");
        case 't':
            out.type = Type::Boolean;
            out.boolean = true;
            return literal ("true");
        case 'f':
            out.type = Type::Boolean;
            out.boolean = false;
            return literal ("false");
        case '"':
            out.type = Type::String;
            return string (out.text);
        case '[':
            out.type = Type::Array;
            return array (depth);
        case '{':
            out.type = Type::Object;
            return object (out, depth);
        // Any byte not matched above goes to number, which reports syntax at that same byte; in
        // "[1,]" the ']' after the comma fails this way.
        default:
            out.type = Type::Number;
            return number (out.number);
    }
}

bool Reader::number (double& out) noexcept
{
    const char* const start = pos;

    if (pos != end && *pos == '-')
        ++pos;

    if (pos == end)
        return fail (Problem::syntax);
    // A leading zero takes no further digits, so "012" reads 0 and the '1' then fails in
    // afterItem.
    if (*pos == '0')
        ++pos;
    else if (*pos >= '1' && *pos <= '9')
        while (pos != end && isDigit (*pos))
            ++pos;
    else
        return fail (Problem::syntax);

    if (pos != end && *pos == '.')
    {
        ++pos;
        if (pos == end || ! isDigit (*pos))
            return fail (Problem::syntax);
        while (pos != end && isDigit (*pos))
            ++pos;
    }

    bool negativeExponent = false;
    if (pos != end && (*pos == 'e' || *pos == 'E'))
    {
        ++pos;
        if (pos != end && (*pos == '+' || *pos == '-'))
            negativeExponent = *pos++ == '-';
        if (pos == end || ! isDigit (*pos))
            return fail (Problem::syntax);
        while (pos != end && isDigit (*pos))
            ++pos;
    }

    // The limit covers the whole lexeme, sign and exponent included; pos is moved back so the
    // recorded offset is the number's first byte.
    if (static_cast<std::size_t> (pos - start) > kMaxNumberChars)
    {
        pos = start;
        return fail (Problem::numberTooLong);
    }

    // from_chars never consults a locale, so a comma-decimal process reads the same.
    double parsed = 0.0;
    // The grammar above has already been checked, so from_chars normally consumes exactly [start,
    // pos). For example, "1e-400" becomes 0, "1e400" becomes +infinity and "-1e400" becomes
    // -infinity.
    const auto result = std::from_chars (start, pos, parsed);
    if (result.ec == std::errc::result_out_of_range)
    {
        // Too small underflows to zero; too large becomes an infinity of the
        // number's own sign, which every consumer then treats as unusable.
        if (negativeExponent)
            parsed = 0.0;
        else
            parsed = *start == '-' ? -std::numeric_limits<double>::infinity()
                                   : std::numeric_limits<double>::infinity();
    }
    else if (result.ec != std::errc() || result.ptr != pos)
    {
        // Any other error, or a stop short of pos, counts as syntax.
        return fail (Problem::syntax);
    }

    out = parsed;
    return true;
}

bool Reader::hex4 (std::uint32_t& out) noexcept
{
    if (end - pos < 4)
        return fail (Problem::syntax);

    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
    {
        const int d = hexDigit (*pos++);
        if (d < 0)
            return fail (Problem::syntax);
        // Digits fold in big-endian order, so "00e9" gives 0xE9.
        v = (v << 4) | static_cast<std::uint32_t> (d);
    }
    out = v;
    return true;
}

// Encodes one code point as 1 to 4 bytes. For example, 0xE9 is below 0x800, so it becomes 0xC0|3 =
// 0xC3 followed by 0x80|0x29 = 0xA9.
void Reader::appendUtf8 (std::string& out, std::uint32_t cp)
{
    auto byte = [&out] (std::uint32_t b) { out.push_back (static_cast<char> (static_cast<unsigned char> (b))); };

    if (cp < 0x80)
    {
        byte (cp);
    }
    else if (cp < 0x800)
    {
        byte (0xC0 | (cp >> 6));
        byte (0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        byte (0xE0 | (cp >> 12));
        byte (0x80 | ((cp >> 6) & 0x3F));
        byte (0x80 | (cp & 0x3F));
    }
    else
    {
        byte (0xF0 | (cp >> 18));
        byte (0x80 | ((cp >> 12) & 0x3F));
        byte (0x80 | ((cp >> 6) & 0x3F));
        byte (0x80 | (cp & 0x3F));
    }
}

bool Reader::string (std::string& out)
{
    if (pos == end || *pos != '"')
        return fail (Problem::syntax);
    ++pos;

    out.clear();
    for (;;)
    {
        if (pos == end)
            return fail (Problem::syntax);

        // The byte is read as unsigned, so bytes from 0x80 up pass the control-character test
        // below rather than going negative.
        const auto c = static_cast<unsigned char> (*pos++);
        if (c == '"')
            return true;
        // Raw control bytes, a literal newline included, must appear escaped.
        if (c < 0x20)
            return fail (Problem::syntax);

        if (c != '\\')
        {
            out.push_back (static_cast<char> (c)); // bytes from 0x80 up pass unvalidated
        }
        else
        {
            if (pos == end)
                return fail (Problem::syntax);

            switch (*pos++)
            {
                case '"':  out.push_back ('"'); break;
                case '\\': out.push_back ('\\'); break;
                case '/':  out.push_back ('/'); break;
                case 'b':  out.push_back ('\b'); break;
                case 'f':  out.push_back ('\f'); break;
                case 'n':  out.push_back ('\n'); break;
                case 'r':  out.push_back ('\r'); break;
                case 't':  out.push_back ('\t'); break;
                case 'u':
                {
                    std::uint32_t cp = 0;
                    if (! hex4 (cp))
                        return false;

                    // A low surrogate with no high surrogate before it is refused.
                    if (cp >= 0xDC00 && cp <= 0xDFFF)
                        return fail (Problem::syntax);

                    if (cp >= 0xD800 && cp <= 0xDBFF)
                    {
                        std::uint32_t low = 0;
                        if (end - pos < 2 || pos[0] != '\\' || pos[1] != 'u')
                            return fail (Problem::syntax);
                        pos += 2;
                        if (! hex4 (low) || low < 0xDC00 || low > 0xDFFF)
                            return fail (Problem::syntax);
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }

                    appendUtf8 (out, cp);
                    break;
                }
                default:
                    return fail (Problem::syntax);
            }
        }

        // The limit is checked after each byte or escape is added, so a string may hold exactly
        // kMaxStringBytes bytes.
        if (out.size() > kMaxStringBytes)
            return fail (Problem::stringTooLong);
    }
}

bool Reader::array (int depth)
{
    ++pos; // '['
    skipWhitespace();
    if (pos != end && *pos == ']')
    {
        ++pos;
        return true;
    }

    // Each element is parsed into a throwaway Value only to be validated, so an array costs no
    // lasting memory.
    for (std::size_t count = 0;; )
    {
        // The count is checked before each element is read, so 4097 elements are accepted and a
        // 4098th fails.
        if (count == kMaxElements)
            return fail (Problem::tooManyElements);

        Value element;
        if (! value (element, depth + 1))
            return false;
        ++count;

        const auto next = afterItem (']');
        // afterItem records nothing itself, so this fail records syntax at the byte that was
        // neither a comma nor the bracket, or at the end of input.
        if (next != Next::more)
            return next == Next::done || fail (Problem::syntax);
    }
}

bool Reader::object (Value& out, int depth)
{
    ++pos; // '{'
    // The members are cleared so that a reused Value holds only this object's members.
    out.members.clear();
    skipWhitespace();
    if (pos != end && *pos == '}')
    {
        ++pos;
        return true;
    }

    for (;;)
    {
        // The count is checked before each key, so 256 members pass and a 257th key fails.
        if (out.members.size() == kMaxMembers)
            return fail (Problem::tooManyMembers);

        std::string key;
        // string() requires an opening quote, so an unquoted key fails as syntax.
        if (! string (key))
            return false;

        skipWhitespace();
        if (pos == end || *pos != ':')
            return fail (Problem::syntax);
        ++pos;
        skipWhitespace();

        Value member;
        if (! value (member, depth + 1))
            return false;
        // A duplicate key is appended again rather than replacing the first; find() resolves
        // duplicates.
        out.members.emplace_back (std::move (key), std::move (member));

        const auto next = afterItem ('}');
        if (next != Next::more)
            return next == Next::done || fail (Problem::syntax);
    }
}

Reader::Next Reader::afterItem (char close) noexcept
{
    skipWhitespace();
    if (pos == end)
        return Next::fail;
    if (*pos == close)
    {
        ++pos;
        return Next::done;
    }
    if (*pos != ',')
        return Next::fail;
    ++pos;
    skipWhitespace();
    return Next::more;
}

const Value* find (const Value& object, const std::string& key) noexcept
{
    if (object.type != Type::Object)
        return nullptr;

    // The search runs backwards so that the last duplicate wins: in {"a":1,"a":2}, "a" finds 2.
    for (auto it = object.members.rbegin(); it != object.members.rend(); ++it)
        if (it->first == key)
            return &it->second;

    return nullptr;
}

bool parseDocument (const char* data, std::size_t length, Value& out, Failure* why) noexcept
{
    auto refuse = [why] (Failure f)
    {
        if (why != nullptr)
            *why = f;
        return false;
    };

    // Whenever `why` is given, a null or zero-length input is reported as empty at offset 0.
    if (data == nullptr || length == 0)
        return refuse ({ Problem::empty, 0 });
    if (length > kMaxDocumentBytes)
        return refuse ({ Problem::tooLarge, kMaxDocumentBytes });

    try
    {
        Reader reader (data, data + length);
        reader.skipWhitespace();
        if (! reader.value (out, 0))
            return refuse (reader.failure());
        reader.skipWhitespace();
        // After the root value, only whitespace may remain; in "{} x" the 'x' is recorded as a
        // syntax failure at its offset.
        if (! reader.atEnd())
        {
            reader.fail (Problem::syntax);
            return refuse (reader.failure());
        }
        return true;
    }
    catch (...)
    {
        return refuse ({ Problem::outOfMemory, 0 });
    }
}

} // namespace orlo::json
