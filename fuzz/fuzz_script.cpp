// Arbitrary bytes as a script file: the load report, the walk with goto off and on, the model,
// the dump, the localized writer with texts chosen from the input, and the written file walked
// again.
#include "FuzzSupport.h"
#include "VirtualBytes.h"

#include "parser/ByteReader.h"
#include "parser/ScriptLoader.h"
#include "script/DatDump.h"

#include <QCoreApplication>

using namespace FuzzSupport;

namespace {

// Record navigation over the whole model: it must stay on records and never leave the list.
void checkNavigation(const DatObject &model)
{
    const int count = model.commands.size();
    FUZZ_CHECK(model.nextTextCommand(count) == -1 || model.nextTextCommand(count) == count,
               "next of an index past the list does not invent a record");
    int record = model.nextTextCommand(-1);
    int visited = 0;
    while (record != -1) {
        FUZZ_CHECK(model.isTextCommand(record), "next lands on records");
        model.sourceText(record);
        model.audioFileName(record);
        const int next = model.nextTextCommand(record);
        if (next == record)
            break;
        FUZZ_CHECK(next > record, "next moves forward");
        FUZZ_CHECK(model.prevTextCommand(next) == record, "prev undoes next");
        record = next;
        FUZZ_CHECK(++visited <= count, "record navigation ends");
    }
    for (int i = 0; i < count; ++i) {
        if (!model.isTextCommand(i)) {
            FUZZ_CHECK(model.sourceText(i).isEmpty(), "no text outside text commands");
            FUZZ_CHECK(model.audioFileName(i).isEmpty(), "no voice outside dialogue commands");
        }
    }
}

// Localized texts the way the record editor stores them, and some it must refuse.
void translate(DatObject &model, Rng &rng)
{
    bool longTextLeft = true;
    const int count = model.commands.size();
    for (int record = model.nextTextCommand(-1); record != -1;) {
        switch (rng.below(5)) {
        case 0:
            break; // left untranslated, written as read
        case 1:
            model.localizedText(record); // shown, so it holds its source text
            break;
        default: {
            const QString text = randomText(rng, longTextLeft);
            if (text.size() > 1000)
                longTextLeft = false;
            const int position = model.setLocalizedText(record, text);
            FUZZ_CHECK(position >= 0 && model.localizedTexts.at(position).text == text,
                       "a record takes its text");
            FUZZ_CHECK(model.localizedText(record) == text, "a record gives its text back");
        }
        }
        const int next = model.nextTextCommand(record);
        if (next == record)
            break;
        record = next;
    }
    // The editor's text-changed handler may fire with no record on screen.
    const int entries = model.localizedTexts.size();
    const int wrongIndexes[] = {-1, count, count + 1, rng.below(count + 1) - 1};
    for (int index : wrongIndexes) {
        if (!model.isTextCommand(index))
            FUZZ_CHECK(model.setLocalizedText(index, QStringLiteral("x")) == -1,
                       "no text for a command that is no record");
    }
    FUZZ_CHECK(model.localizedTexts.size() == entries, "refused texts leave no entry");
}

// The reader as the parser window's buttons use it, at cursors and counts anywhere: each read
// either fits and gives the bytes of its range, decoded afresh, or throws and changes nothing.
void checkReader(const QByteArray &data, QTextCodec *codec, Rng &rng)
{
    QTextCodec *const decoder = codec ? codec : codecNamed("Shift-JIS");
    const int size = data.size();
    for (int round = 0; round < 8; ++round) {
        const int cursors[] = {rng.below(size + 8) - 4, INT32_MAX - rng.below(4),
                               INT32_MIN + rng.below(4), size - rng.below(3)};
        int cursor = cursors[rng.chance(8) ? rng.below(4) : 0];
        const int count = rng.chance(8) ? INT32_MAX - rng.below(2) : rng.below(size + 8) - 2;
        QString output;
        ByteReader reader(data, cursor, codec, output);
        const int before = cursor;

        // Cursor plus count past the end fails, whatever their signs; a negative count reaches
        // to the end, and the part of the range before offset 0 is left out.
        const bool fits = qint64(cursor) + count <= size;
        const qint64 last = count < 0 ? size : qint64(cursor) + count;
        const qint64 begin = std::clamp<qint64>(cursor, 0, size);
        const QByteArray bytes =
            fits && last > begin ? data.mid(int(begin), int(last - begin)) : QByteArray();
        QString hex;
        for (const char byte : bytes)
            hex += QStringLiteral("%1 ").arg(uint(uint8_t(byte)), 2, 16, QLatin1Char('0'));
        const bool asHex = rng.chance(2);
        bool thrown = false;
        try {
            if (asHex)
                reader.readHex(count);
            else
                reader.readText(count);
        } catch (const ReadError &error) {
            FUZZ_CHECK(error.kind == ReadErrorKind::OutOfRange,
                       "the reader throws only out of range");
            FUZZ_CHECK(error.cursor == before, "the error carries the cursor of the read");
            thrown = true;
        }
        FUZZ_CHECK(thrown == !fits, "a text or hex read fails exactly when it runs past the end");
        FUZZ_CHECK(cursor == before, "text and hex reads do not move the cursor");
        if (thrown)
            FUZZ_CHECK(output.isEmpty(), "a failed read prints nothing");
        else if (asHex)
            FUZZ_CHECK_EQUAL(output, hex.toUpper(), "hex pairs, each followed by a blank");
        else
            FUZZ_CHECK_EQUAL(output, decoder->toUnicode(bytes),
                             "a text read decodes its bytes on their own");

        const int widths[] = {4, 2, 2};
        const int which = rng.below(3);
        const bool intFits = cursor >= 0 && qint64(cursor) + widths[which] <= size;
        thrown = false;
        qint64 value = 0;
        try {
            value = which == 0   ? reader.readInt32()
                    : which == 1 ? reader.readUInt16()
                                 : reader.readInt16();
        } catch (const ReadError &error) {
            FUZZ_CHECK(error.kind == ReadErrorKind::OutOfRange && error.cursor == before,
                       "an integer read fails out of range at its cursor");
            thrown = true;
        }
        FUZZ_CHECK(thrown == !intFits, "an integer read fails exactly when it runs past the end");
        FUZZ_CHECK(cursor == (thrown ? before : before + widths[which]),
                   "an integer read moves the cursor past it, or not at all");
        if (!thrown) {
            quint32 expected = 0;
            for (int i = widths[which] - 1; i >= 0; --i)
                expected = expected << 8 | uint8_t(data.at(before + i));
            const qint64 reference = which == 0   ? qint64(qint32(expected))
                                     : which == 1 ? qint64(expected)
                                                  : qint64(qint16(quint16(expected)));
            FUZZ_CHECK(value == reference, "little-endian values, signed where asked");
        }
    }
}

// Text and hex reads of a file larger than the longest text, with counts near the limits of the
// size arithmetic: a read either runs past the end, or its text would pass the bound and it fails
// before allocating, or it is small and prints zeros. The file is a zero mapping, so the run
// needs no memory for it.
void checkLargeReads(Rng &rng)
{
    static const VirtualBytes file(1100000000);
    if (!file.isValid())
        return;
    const QByteArray &data = file.data();
    const int size = data.size();
    const int hexBound = int(MaxTextLength / 3);
    for (int round = 0; round < 4; ++round) {
        const int cursors[] = {rng.below(64), size - rng.below(64), size / 2 + rng.below(64),
                               -rng.below(64)};
        const int counts[] = {-1 - rng.below(4), hexBound + rng.below(1000) - 1,
                              int(MaxTextLength) + rng.below(1000) - 1, INT32_MAX - rng.below(2),
                              rng.below(64)};
        int cursor = cursors[rng.below(4)];
        const int count = counts[rng.below(5)];
        const bool asHex = rng.chance(2);
        QString output;
        ByteReader reader(data, cursor, codecNamed("Shift-JIS"), output);
        const int before = cursor;

        const bool inside = qint64(cursor) + count <= size;
        const qint64 last = count < 0 ? size : qint64(cursor) + count;
        const qint64 begin = std::clamp<qint64>(cursor, 0, size);
        const qint64 length = std::max<qint64>(last - begin, 0) * (asHex ? 3 : 1);
        const bool fits = inside && length <= MaxTextLength;
        if (fits && length > 4096)
            continue; // a read that fits this large would only allocate; the bound is the point
        bool thrown = false;
        try {
            if (asHex)
                reader.readHex(count);
            else
                reader.readText(count);
        } catch (const ReadError &error) {
            thrown = true;
            FUZZ_CHECK(error.kind ==
                           (inside ? ReadErrorKind::TextTooLong : ReadErrorKind::OutOfRange),
                       "a large read fails out of range, else for its text's length");
            FUZZ_CHECK(error.cursor == before, "the error carries the cursor of the read");
        }
        FUZZ_CHECK(thrown == !fits, "a large read fails exactly when it cannot be shown");
        FUZZ_CHECK(cursor == before, "text and hex reads do not move the cursor");
        if (thrown)
            FUZZ_CHECK(output.isEmpty(), "a failed large read prints nothing");
        else
            FUZZ_CHECK(output.size() == length, "a small read of zeros prints its length");
    }

    // The bound test itself against wide arithmetic, at lengths and counts near the limits.
    for (int round = 0; round < 16; ++round) {
        const qint64 lengths[] = {0, MaxTextLength - rng.below(8), qint64(rng.below(1 << 30))};
        const qint64 counts[] = {qint64(INT32_MAX) - rng.below(8),
                                 MaxTextLength / 3 + rng.below(3) - 1,
                                 qint64(rng.below(1 << 30)) << rng.below(30), -rng.below(2)};
        const qint64 length = lengths[rng.below(3)];
        const qint64 count = counts[rng.below(4)];
        const int width = 1 + rng.below(3);
        const __int128 wide = __int128(length) + __int128(count) * width;
        FUZZ_CHECK(OutputFormat::fitsInText(length, count, width) ==
                       (count >= 0 && wide <= MaxTextLength),
                   "a text fits exactly when its length stays within the bound");
    }
}

// The longest dialogue text of a walk: the largest text length of its dialogue commands, or
// more when the walk stopped inside a dialogue command whose length it had read.
void checkMaxMessageLength(const Walk &walk)
{
    using namespace ScriptBytes;
    int longest = 0;
    for (const DatCommand &command : walk.model.commands) {
        if (isDialogueOpcode(opcodeOf(command.bytes)))
            longest =
                std::max(longest, uint16At(command.bytes,
                                           dialogueTextLengthPos(uint16At(command.bytes, 1))));
    }
    if (walk.result.status == WalkStatus::Completed)
        FUZZ_CHECK(walk.result.maxMessageLength == longest,
                   "the longest dialogue text is that of the walked dialogue commands");
    else
        FUZZ_CHECK(walk.result.maxMessageLength >= longest,
                   "the longest dialogue text counts every walked dialogue command");
    QString line = QStringLiteral("Максимальная длина сообщения: ") +
                   QString::number(walk.result.maxMessageLength) + QLatin1Char('\n');
    FUZZ_CHECK(walk.output.endsWith(line), "a walk ends with the longest text's line");
}

void checkDump(const DatObject &model)
{
    QString dump;
    appendDatDump(model, dump);
    FUZZ_CHECK(countLines(dump) ==
                   10 + model.commands.size() + model.links.size() + model.unresolvedLinks.size(),
               "the dump prints one line per command, link and pending link");
    Utf8Text utf8;
    appendDatDump(model, utf8);
    FUZZ_CHECK(utf8.toByteArray() == dump.toUtf8(), "the UTF-8 dump is the dump in UTF-8");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Codecs are looked up once here, so no first-use allocation looks like a leak later.
    codecNamed("Shift-JIS");
    codecNamed("CP1251");
    codecNamed("UTF-8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    Rng codecChoice(bytes, size, 1);
    Rng readerChoice(bytes, size, 2);
    Rng cursorChoice(bytes, size, 3);
    Rng translation(bytes, size, 4);
    Rng returnStackChoice(bytes, size, 5);
    const QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), int(size));
    QTextCodec *const readCodec = randomScriptCodec(codecChoice);

    // Loading: the header report, and the cursor where the walk begins.
    QString loadReport;
    int loadCursor = 0;
    appendLoadReport(QStringLiteral("fuzz.dat"), data, loadCursor, readCodec, loadReport);
    FUZZ_CHECK(loadReport.startsWith(QStringLiteral("Файл \"fuzz.dat\"\n\n")),
               "the report names the file");
    if (data.size() >= 8)
        FUZZ_CHECK(loadCursor == 8, "a loaded script is walked from behind its header");

    checkReader(data, readCodec, readerChoice);
    checkLargeReads(readerChoice);

    // The walk with goto off, as the main window runs it after opening a script.
    Walk linear;
    linear.startCursor = loadCursor;
    linear.run(data, readCodec, false, true);
    checkModel(linear.model);
    checkLinearWalk(linear, data);
    checkNavigation(linear.model);
    checkDump(linear.model);
    checkMaxMessageLength(linear);
    checkQuietAndStreamedTwins(linear, {}, data, readCodec, false, true);

    // A walk from wherever the parser window's buttons left the cursor, before the data too.
    Walk anywhere;
    anywhere.startCursor = cursorChoice.below(int(size) + 6) - 3;
    if (cursorChoice.chance(4))
        anywhere.outputLimit = cursorChoice.below(40 * int(size) + 64);
    anywhere.run(data, readCodec, false, true);
    checkModel(anywhere.model);
    checkLinearWalk(anywhere, data);
    checkMaxMessageLength(anywhere);
    checkQuietAndStreamedTwins(anywhere, {}, data, readCodec, false, true);

    // The same walk without filling: the same output, an empty model.
    Walk unfilled;
    unfilled.startCursor = loadCursor;
    unfilled.run(data, readCodec, false, false);
    FUZZ_CHECK(unfilled.output == linear.output, "filling the model does not change the output");
    FUZZ_CHECK(unfilled.model.commands.isEmpty() && unfilled.model.links.isEmpty(),
               "a walk without filling leaves the model empty");
    FUZZ_CHECK(unfilled.result.status == linear.result.status, "and ends the same way");

    // Writing: every record emptied, the shortest text there is, then texts of the input's
    // choice, each in a codec of the input's choice.
    const bool rewalkable = loadCursor == 8 && linear.result.status == WalkStatus::Completed;
    for (int plan = 0; plan < 2; ++plan) {
        Walk translated = linear;
        DatObject &model = translated.model;
        if (plan == 0) {
            for (int record = model.nextTextCommand(-1); record != -1;) {
                model.setLocalizedText(record, QString());
                const int next = model.nextTextCommand(record);
                record = next == record ? -1 : next;
            }
        } else {
            translate(model, translation);
        }
        model.localizedCodec = randomScriptCodec(codecChoice);
        model.sourceCodec = readCodec;
        QByteArray script;
        if (writeAndCheck(model, &script)) {
            QByteArray again;
            FUZZ_CHECK(writeAndCheck(model, &again) && again == script,
                       "a second save writes the same file");
            if (rewalkable)
                checkRewalk(translated, data, script, readCodec);
        }
    }

    // The walk with goto on, from a return stack that earlier runs may have left in any state.
    Walk jumping;
    jumping.startCursor = loadCursor;
    const int leftOver = returnStackChoice.below(3);
    for (int i = 0; i < leftOver; ++i) {
        const int choices[] = {returnStackChoice.below(int(size) + 16),
                               -1 - returnStackChoice.below(16), INT32_MAX, INT32_MIN, int(size)};
        jumping.returnStack.append(choices[returnStackChoice.below(5)]);
    }
    // A looping walk would run for a million commands, seconds under the sanitizers: a short
    // output ends it after some hundred.
    jumping.outputLimit = 64 * int(size) + 20000;
    const QVector<int> returnStackBefore = jumping.returnStack;
    jumping.run(data, readCodec, true, true);
    checkModel(jumping.model);
    // A quiet walk has no output limit: it is compared where the limit did not end the walk.
    if (jumping.result.status != WalkStatus::OutputTooLong)
        checkQuietAndStreamedTwins(jumping, returnStackBefore, data, readCodec, true, true);
    FUZZ_CHECK(jumping.result.commandsWalked == jumping.model.commands.size(),
               "every walked command reached the model");
    checkDump(jumping.model);
    translate(jumping.model, translation);
    jumping.model.localizedCodec = randomScriptCodec(codecChoice);
    QByteArray script;
    writeAndCheck(jumping.model, &script);
    return 0;
}
