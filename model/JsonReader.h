#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The strict, bounded JSON reader behind the state document. Its limits are part
// of the file format: a document that breaks one of them is not a state document,
// and they keep the reader's time, memory and recursion bounded on any input.
namespace orlo::json
{

constexpr std::size_t kMaxDocumentBytes = 1048576;
constexpr int kMaxDepth = 16;
constexpr std::size_t kMaxMembers = 256;
constexpr std::size_t kMaxElements = 4097;
constexpr std::size_t kMaxStringBytes = 4096;
constexpr std::size_t kMaxNumberChars = 64;

enum class Type : int { Null, Boolean, Number, String, Array, Object };

// Why a document was not read: the limit it broke or the first byte that is not JSON.
enum class Problem : int
{
    none,
    empty,
    tooLarge,        // over kMaxDocumentBytes
    syntax,
    tooDeep,         // over kMaxDepth
    tooManyMembers,  // over kMaxMembers in one object
    tooManyElements, // over kMaxElements in one array
    stringTooLong,   // over kMaxStringBytes
    numberTooLong,   // over kMaxNumberChars
    outOfMemory
};

struct Failure
{
    Problem problem = Problem::none;
    std::size_t offset = 0; // from the document's first byte
};

struct Value
{
    Type type = Type::Null;
    double number = 0.0;
    bool boolean = false;
    std::string text;
    // Document order, duplicates kept. Arrays keep no elements: nothing in the
    // document is an array, so they are only checked.
    std::vector<std::pair<std::string, Value>> members;
};

class Reader
{
public:
    Reader (const char* first, const char* last) noexcept : begin (first), pos (first), end (last) {}

    // Reads one value at nesting depth `depth` (the root is 0). False on any
    // malformed or over-limit input; the position is then meaningless.
    bool value (Value& out, int depth);

    // Expects the opening quote at the current position.
    bool string (std::string& out);

    // Four hex digits of either case after a \u.
    bool hex4 (std::uint32_t& out) noexcept;

    static void appendUtf8 (std::string& out, std::uint32_t codePoint);

    void skipWhitespace() noexcept;
    bool atEnd() const noexcept { return pos == end; }

    // The first failure met, where it was met; a reader that failed only on what follows
    // the root value has none, and the caller records that.
    const Failure& failure() const noexcept { return why; }
    bool fail (Problem p) noexcept;

private:
    bool literal (const char* word) noexcept;
    bool number (double& out) noexcept;
    bool array (int depth);
    bool object (Value& out, int depth);

    enum class Next { more, done, fail };
    // After an element or member: its container's closing bracket ends it, a comma asks
    // for another, anything else is malformed.
    Next afterItem (char close) noexcept;

    const char* begin;
    const char* pos;
    const char* end;
    Failure why;
};

// The value of the last member of `object` named `key`, or null when there is none
// or `object` is not an object.
const Value* find (const Value& object, const std::string& key) noexcept;

// A whole document: one value with optional whitespace around it and nothing else.
// Never throws; false on any failure, including running out of memory, with the reason
// in `why` when given.
bool parseDocument (const char* data, std::size_t length, Value& out, Failure* why = nullptr) noexcept;

} // namespace orlo::json
