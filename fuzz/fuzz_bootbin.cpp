// Arbitrary bytes as a boot executable, searched and written over through the core's boot
// executable functions, which the boot bin editor and zelvar-cli boot-replace call. The input is
// laid out as:
//   byte 0      how the search text is chosen: even, the text is given as UTF-8; odd, it is a
//               piece of the file decoded as Shift-JIS, so that it is found
//   byte 1      n, the length of the search text (bytes of UTF-8, or of the piece of the file)
//   byte 2-3    where the piece of the file starts (odd byte 0 only)
//   n bytes     the UTF-8 text (even byte 0 only)
//   byte        m, then m bytes: an offset as typed
//   byte        k, then k bytes: the replacement text, UTF-8
//   the rest    the file
// Missing bytes count as 0.
#include "FuzzSupport.h"

#include "script/BootText.h"
#include "script/Encodability.h"

#include <cctype>
#include <limits>

using namespace FuzzSupport;

namespace {

class InputReader {
public:
    InputReader(const uint8_t *bytes, size_t size) : bytes(bytes), size(size) {}
    int byte() { return pos < size ? bytes[pos++] : 0; }
    QByteArray take(size_t count)
    {
        const size_t n = std::min(count, size - pos);
        QByteArray piece(reinterpret_cast<const char *>(bytes + pos), int(n));
        pos += n;
        return piece;
    }
    QByteArray rest() { return take(size - pos); }

private:
    const uint8_t *bytes;
    size_t size;
    size_t pos = 0;
};

// Every match by a plain scan: non-overlapping, each with the end of its string.
BootTextMatches naiveFind(const QByteArray &data, const QByteArray &pattern, int maxListed)
{
    BootTextMatches matches;
    if (pattern.isEmpty())
        return matches;
    for (int at = 0; at + pattern.size() <= data.size();) {
        if (std::memcmp(data.constData() + at, pattern.constData(), size_t(pattern.size())) != 0) {
            ++at;
            continue;
        }
        if (++matches.total <= maxListed) {
            int end = at;
            while (end < data.size() && data.at(end) != '\0')
                ++end;
            matches.listed.append({at, end});
        }
        at += pattern.size();
    }
    return matches;
}

// An offset as typed: hexadecimal digits, "0x" allowed, nothing else.
bool naiveOffset(const QByteArray &typed, int *offset)
{
    QByteArray digits = typed.trimmed();
    if (digits.startsWith("0x") || digits.startsWith("0X"))
        digits = digits.mid(2);
    if (digits.isEmpty())
        return false;
    qint64 value = 0;
    for (const char c : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        value = value * 16 + (std::isdigit(static_cast<unsigned char>(c))
                                  ? c - '0'
                                  : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
        if (value > std::numeric_limits<int>::max())
            return false;
    }
    *offset = int(value);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The codec is looked up once, before the first input.
    codecNamed("Shift-JIS");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    InputReader input(bytes, size);
    const int mode = input.byte();
    const int searchLength = input.byte();
    int pieceStart = 0;
    QByteArray utf8Text;
    if (mode % 2 == 1) {
        pieceStart = input.byte();
        pieceStart |= input.byte() << 8;
    } else {
        utf8Text = input.take(size_t(searchLength));
    }
    const QByteArray offsetTyped = input.take(size_t(input.byte()));
    const QString replacement = QString::fromUtf8(input.take(size_t(input.byte())));
    const QByteArray data = input.rest();
    QTextCodec *const shiftJis = codecNamed("Shift-JIS");

    const QString searchText = mode % 2 == 1
                                   ? shiftJis->toUnicode(data.mid(pieceStart, searchLength))
                                   : QString::fromUtf8(utf8Text);
    const QByteArray pattern = shiftJis->fromUnicode(searchText);
    constexpr int MaxListed = 100;
    const BootTextMatches found = findBootText(data, pattern, MaxListed);
    const BootTextMatches expected = naiveFind(data, pattern, MaxListed);
    FUZZ_CHECK(found.total == expected.total, "every match is counted");
    FUZZ_CHECK(found.listed.size() == expected.listed.size(), "the first matches are listed");
    for (int i = 0; i < found.listed.size(); ++i)
        FUZZ_CHECK(found.listed[i].offset == expected.listed[i].offset &&
                       found.listed[i].stringEnd == expected.listed[i].stringEnd,
                   "a match and the end of its string are where a plain scan finds them");

    int typedOffset = -1;
    // Every byte, a zero byte included, as the character of the same code.
    const bool parsed = parseBootOffset(
        QString::fromLatin1(offsetTyped.constData(), offsetTyped.size()), &typedOffset);
    int naive = -1;
    FUZZ_CHECK(parsed == naiveOffset(offsetTyped, &naive) && (!parsed || typedOffset == naive),
               "a typed offset is read as hexadecimal digits and nothing else");

    // Over the first match, else at the typed offset, as the window and the command-line tool do.
    const int offset = found.listed.isEmpty() ? typedOffset : found.listed.first().offset;
    QByteArray changed = data;
    BootReplacement done;
    QString error;
    const bool replaced = replaceBootString(changed, offset, replacement, shiftJis, &done, &error);
    const bool inside = offset >= 0 && offset < data.size();
    const bool encodable = findUnencodableCharacters(shiftJis, replacement).isEmpty();
    const QByteArray encoded = shiftJis->fromUnicode(replacement);
    const int room = inside ? bootStringEnd(data, offset) - offset : 0;
    // A match that begins with the second byte of a two-byte character is never written over.
    const bool whole = bootCharacterSplitAt(data, offset) < 0;
    const bool fits = inside && whole && encodable && encoded.size() <= room;
    FUZZ_CHECK(replaced == fits, "a replacement is made exactly when the text fits its string");
    if (!replaced) {
        FUZZ_CHECK(changed == data, "a refused replacement changes nothing");
        FUZZ_CHECK(!error.isEmpty(), "a refused replacement says why");
        return 0;
    }
    FUZZ_CHECK(done.offset == offset && done.length == encoded.size() && done.room == room,
               "the replacement reports where, how many bytes and the room");
    QByteArray expectedBytes = data;
    for (int i = 0; i < room; ++i)
        expectedBytes[offset + i] = i < encoded.size() ? encoded[i] : '\0';
    FUZZ_CHECK(changed == expectedBytes,
               "the text lands in its string, the rest of the string's room becomes zero bytes, "
               "and no other byte changes");
    FUZZ_CHECK(changed.size() == data.size(), "no offset of the file moves");
    return 0;
}
