#include "parser/CommandTable.h"

#include "parser/ByteReader.h"
#include "script/SpeakerNameTable.h"

#include <QString>

#include <algorithm>
#include <array>
#include <climits>
#include <initializer_list>
#include <vector>

namespace {

// One printed piece of a command's line, together with the field it reads, if any.
enum class PieceKind : unsigned char {
    Literal,       // the text as it stands
    Dump,          // {dump n}: the next n bytes in hex, then skipped
    Text,          // a string field: uint16 count, then {text count}
    DialogueText,  // the same, and the count raises the longest dialogue text of the walk
    ByteHex,       // one byte taken without the reader, in upper-case hex
    ByteHexLower,  // the same in lower-case
    UInt16Decimal, // {dec a} of a uint16 field
    Speaker,       // {speaker c} of a uint16 field
    OffsetHex,     // the int16 distance of a jump or call, in hex
    OffsetDecimal, // the distance read before, in decimal
    StartHex,      // start + n in hex
    TargetHex,     // the offset a return goes back to, in hex
};

struct Piece {
    PieceKind kind;
    int count = 0;
    OutputFormat::Literal text;
};

Piece lit(const char *utf8)
{
    return {PieceKind::Literal, 0, OutputFormat::Literal(utf8)};
}
Piece dump(int count)
{
    return {PieceKind::Dump, count, {}};
}
Piece startHex(int delta)
{
    return {PieceKind::StartHex, delta, {}};
}
Piece field(PieceKind kind)
{
    return {kind, 0, {}};
}
const Piece text = field(PieceKind::Text);
const Piece dialogueText = field(PieceKind::DialogueText);
const Piece byteHex = field(PieceKind::ByteHex);
const Piece byteHexLower = field(PieceKind::ByteHexLower);
const Piece uint16Decimal = field(PieceKind::UInt16Decimal);
const Piece speaker = field(PieceKind::Speaker);
const Piece offsetHex = field(PieceKind::OffsetHex);
const Piece offsetDecimal = field(PieceKind::OffsetDecimal);
const Piece targetHex = field(PieceKind::TargetHex);

// Matches whatever byte stands after the opcode; a plain command is one such part.
constexpr int AnySubKind = -1;

// What a walk that prints nothing does with a part's fields, worked out once from its pieces:
// a run of fields of a fixed size is one skip, checked against the data at once.
enum class QuietKind : unsigned char {
    Skip,         // count bytes
    Text,         // a uint16 count, then that many bytes
    DialogueText, // the same, and the count raises the longest dialogue text of the walk
    Offset,       // the int16 distance of a jump or call
};

struct QuietStep {
    QuietKind kind;
    int count = 0;
};

// One part of a command: chosen by its sub-kind byte (which belongs to it), and possibly
// followed, inside the same command, by one of the parts listed in followers. A follow-up's
// sub-kind is looked for followSkip bytes past the end of the part, and those bytes then belong
// to the command without being printed.
struct Part {
    int subKind;
    std::vector<Piece> pieces;
    std::vector<int> followers = {};
    int followSkip = 0;
    // Made from the pieces when the table is built.
    std::vector<QuietStep> quietSteps = {};
};

enum class Flow : unsigned char { None, Jump, Call, Return };

struct Command {
    int opcode;
    std::vector<Part> parts;
    Flow flow = Flow::None;
    // The end byte: a command only as the very last byte of the data.
    bool lastByteOnly = false;

    const Part *part(int subKind) const
    {
        for (const Part &p : parts)
            if (p.subKind == subKind)
                return &p;
        for (const Part &p : parts)
            if (p.subKind == AnySubKind)
                return &p;
        return nullptr;
    }
};

Command plain(int opcode, std::initializer_list<Piece> pieces, Flow flow = Flow::None)
{
    return {opcode, {Part{AnySubKind, pieces}}, flow};
}

// 0x03 and 0x69 differ only in their label: voice file name, the byte p, dialogue text.
Command dialogue(int opcode, const char *label)
{
    return plain(opcode, {lit(label), text, lit("\" 0x"), byteHexLower, lit(" текст: \"\n"),
                          dialogueText, lit("\"\n")});
}

Command withSubKinds(int opcode, std::initializer_list<Part> parts)
{
    return {opcode, parts};
}

std::vector<QuietStep> quietStepsOf(const std::vector<Piece> &pieces)
{
    std::vector<QuietStep> steps;
    const auto skip = [&steps](int count) {
        if (!steps.empty() && steps.back().kind == QuietKind::Skip)
            steps.back().count += count;
        else
            steps.push_back({QuietKind::Skip, count});
    };
    for (const Piece &piece : pieces) {
        switch (piece.kind) {
        case PieceKind::Literal:
        case PieceKind::OffsetDecimal:
        case PieceKind::StartHex:
        case PieceKind::TargetHex:
            break;
        case PieceKind::Dump:
            skip(piece.count);
            break;
        case PieceKind::ByteHex:
        case PieceKind::ByteHexLower:
            skip(1);
            break;
        case PieceKind::UInt16Decimal:
        case PieceKind::Speaker:
            skip(2);
            break;
        case PieceKind::Text:
            steps.push_back({QuietKind::Text});
            break;
        case PieceKind::DialogueText:
            steps.push_back({QuietKind::DialogueText});
            break;
        case PieceKind::OffsetHex:
            steps.push_back({QuietKind::Offset});
            break;
        }
    }
    return steps;
}

std::vector<Command> withQuietSteps(std::vector<Command> rows)
{
    for (Command &command : rows)
        for (Part &part : command.parts)
            part.quietSteps = quietStepsOf(part.pieces);
    return rows;
}

// The bytecode: one row per opcode. Every opcode without a row is an unknown combination.
const std::vector<Command> &commandRows()
{
    // clang-format off
    static const std::vector<Command> rows = withQuietSteps({
        // opcode, the pieces of its line in the order its fields are read, what it does to the
        // cursor when goto is on
        {0x00, {Part{AnySubKind, {}}}, Flow::None, true},
        dialogue(0x03, "Комманда 0x03| Часть диалога, звук.файл: \""),
        plain(0x12, {lit("Комманда 0x12| Назначение не известно, Параметры: "), dump(7),
                     lit("\n")}),
        plain(0x13, {lit("Комманда 0x13| cursor+=0x"), offsetHex, lit(" ("), offsetDecimal,
                     lit(")\n")}, Flow::Jump),
        plain(0x14, {lit("Комманда 0x14|0x"), startHex(3), lit(" cursor+=0x"), offsetHex,
                     lit(" ("), offsetDecimal, lit(")\n")}, Flow::Call),
        plain(0x15, {lit("Комманда 0x15|0x"), startHex(1),
                     lit(" Возврат из подпрограммы, cursor=0x"), targetHex,
                     lit(", параметры: "), dump(4), lit("\n")}, Flow::Return),
        plain(0x17, {lit("Комманда 0x17| Возврат к выбору темы разговора\n")}),
        plain(0x18, {lit("Комманда 0x18| Запуск скрипта \""), text, lit("\" "), dump(1),
                     lit("\n")}),
        plain(0x1A, {lit("Комманда 0x1A| Начало загрузки\n")}),
        plain(0x1B, {lit("Комманда 0x1B| Конец загрузки\n")}),
        plain(0x20, {lit("Комманда 0x20| Запуск интерактивного диалога, параметры: "), dump(2),
                     lit("\n")}),
        plain(0x30, {lit("Комманда 0x30| Изменение выражения лица, параметры: "), dump(4),
                     lit("\n")}),
        plain(0x37, {lit("Комманда 0x37| Скрыть изображение 0x"), dump(1), lit(" \""), text,
                     lit("\"\n")}),
        plain(0x3C, {lit("Комманда 0x3C| Загрузка изображения, (obj) 0x"), byteHex, lit(" \""),
                     text, lit("\" "), dump(3), lit("\n")}),
        plain(0x5B, {lit("Комманда 0x5B| Запустить видео \""), text, lit("\" "), dump(2),
                     lit("\n")}),
        plain(0x5D, {lit("Комманда 0x5D| Звуковой эффект, параметры: "), dump(7), lit("\n")}),
        plain(0x60, {lit("Комманда 0x60| Назначение неизвестно параметры: "), dump(5), lit("\n")}),
        plain(0x61, {lit("Комманда 0x61| Назначение неизвестно параметры: "), dump(3), lit("\n")}),
        plain(0x63, {lit("Комманда 0x63| Назначение неизвестно параметры: "), dump(2), lit("\n")}),
        plain(0x65, {lit("Комманда 0x65| Назначение неизвестно\n")}),
        plain(0x66, {lit("Комманда 0x66| Назначение неизвестно параметры: "), dump(4), lit("\n")}),
        plain(0x67, {lit("Комманда 0x67| Назначение неизвестно параметры: "), dump(1), lit("\n")}),
        plain(0x68, {lit("Комманда 0x68| Назначение неизвестно параметры: "), dump(1), lit("\n")}),
        dialogue(0x69, "Комманда 0x69| Часть диалога, звук.файл: \""),
        plain(0x6B, {lit("Комманда 0x6B| Назначение неизвестно параметры: "), dump(3), lit("\n")}),
        plain(0x6C, {lit("Комманда 0x6C| Немного приблизить персонажа\n")}),
        plain(0x73, {lit("Комманда 0x73| Назначение неизвестно, параметр 0x"), dump(1), lit("\n")}),
        plain(0x75, {lit("Комманда 0x75| Установить название сцены в \""), text, lit("\"\n")}),
        plain(0x77, {lit("Комманда 0x77| Назначение неизвестно, номер сцены: "), uint16Decimal,
                     lit(", номер записи: "), uint16Decimal, lit("\n")}),
        plain(0x78, {lit("Комманда 0x78| Установить номер сцены в "), uint16Decimal, lit("\n")}),
        plain(0x7A, {lit("Комманда 0x7A| Диалог показывать ли субтитры?\n")}),
        // The gap between the two katakana words is an ideographic space.
        plain(0x7B, {lit("Комманда 0x7B| Табличка Quick Save (クイック\u3000セーブ)\n")}),
        plain(0x7D, {lit("Комманда 0x7D| Назначение неизвестно\n")}),
        plain(0x7E, {lit("Комманда 0x7E| Назначение неизвестно\n")}),

        // opcode, then per part: the sub-kind that starts it, its pieces, the sub-kinds of the
        // parts that may follow it inside the same command
        withSubKinds(0x32, {
            {0x00, {lit("Комманда 0x32| Воспроизвести анимацию, параметры: "), dump(9), lit("\n")},
             {0x01}},
            {0x01, {lit("Комманда 0x32| Показать персонажа, параметры: "), dump(11), lit("\n")}},
        }),
        withSubKinds(0x33, {
            {0x00, {lit("Комманда 0x33| Скрыть персонажа, параметры: "), dump(3), lit("\n")},
             {0x01}},
            {0x01, {lit("Комманда 0x33| Плавно скрыть персонажа, параметры: "), dump(7),
                    lit("\n")}},
        }),
        withSubKinds(0x35, {
            {0x00, {lit("Комманда 0x35| Загрузка персонажа, параметры: "), dump(4), lit("\n")},
             {0x02}},
            {0x02, {lit("Комманда 0x35| Выгрузить персонажей (0x"), dump(1), lit(")\n")}},
        }),
        // The byte after the opcode picks the length of the trailing parameters.
        withSubKinds(0x36, {
            {0x00,       {lit("Комманда 0x36| Показать изображение 0x"), byteHex, lit(" \""),
                          text, lit("\" "), dump(9), lit("\n")}},
            {AnySubKind, {lit("Комманда 0x36| Показать изображение 0x"), byteHex, lit(" \""),
                          text, lit("\" "), dump(5), lit("\n")}},
        }),
        withSubKinds(0x38, {
            {0x00, {lit("Комманда 0x38| Загрузка изображения, (bg) 0x"), byteHex, lit(" \""), text,
                    lit("\" "), dump(2), lit("\n")},
             {0x02}},
            {0x02, {lit("Комманда 0x38| Очистка изображений (bg) 0x"), byteHex, lit("\n")}},
        }),
        withSubKinds(0x39, {
            {0x01, {lit("Комманда 0x39| 0x"), byteHex, lit(" Плавное появление объекта \""), text,
                    lit("\" "), dump(9), lit("\n")}},
        }),
        withSubKinds(0x3A, {
            {0x01, {lit("Комманда 0x3A| 0x"), byteHex, lit(" Плавное исчезновение объекта \""),
                    text, lit("\" "), dump(4), lit("\n")}},
        }),
        withSubKinds(0x3D, {
            {0x00, {lit("Комманда 0x3D| Поменять текст на табличке с именем, 0x"), byteHex,
                    lit(" \""), speaker, lit("\" "), dump(2), lit("\n")},
             {0x01, 0x03}},
            {0x01, {lit("Комманда 0x3D| Вывести табличку с именем, 0x"), byteHex, lit(" \""),
                    speaker, lit("\" "), dump(2), lit("\n")},
             {0x03}},
            {0x03, {lit("Комманда 0x3D| Убрать табличку с именем, параметры: "), dump(3),
                    lit("\n")}},
        }),
        // The sub-kind only picks the label; the command is four bytes whatever it is.
        withSubKinds(0x3E, {
            {0x00,       {lit("Комманда 0x3E| Вывести табличку для вывода диалога, параметры: "),
                          dump(3), lit("\n")}},
            {0x01,       {lit("Комманда 0x3E| Убрать табличку для вывода диалога, параметры: "),
                          dump(3), lit("\n")}},
            {AnySubKind, {lit("Комманда 0x3E| Неизвестно, параметры: "), dump(3), lit("\n")}},
        }),
        // Sub-kind 2 takes a location part after one byte that is neither read nor printed.
        withSubKinds(0x40, {
            {0x00, {lit("Комманда 0x40| Показать инфу о местоположении, параметры "), dump(5),
                    lit("\n")}},
            {0x02, {lit("Комманда 0x40| Назначение неизвестно параметры: "), dump(3), lit("\n")},
             {0x00}, 1},
        }),
        withSubKinds(0x56, {
            {0x00, {lit("Комманда 0x56| Выход из темноты, параметры: "), dump(3), lit("\n")},
             {0x01, 0x06, 0x08}},
            {0x01, {lit("Комманда 0x56| Выход из темноты (Вспышка?), параметры: "), dump(3),
                    lit("\n")},
             {0x06, 0x08}},
            {0x06, {lit("Комманда 0x56| Выход из темноты с переходом \"шторка\" слева на право, "
                        "параметры: "), dump(3), lit("\n")},
             {0x08}},
            {0x08, {lit("Комманда 0x56| Выход из белого света, кружок, 0x"), dump(1), lit("\n")}},
        }),
        withSubKinds(0x57, {
            {0x00, {lit("Комманда 0x57| Уход в темноту, параметры: "), dump(3), lit("\n")},
             {0x01, 0x07, 0x0C}},
            {0x01, {lit("Комманда 0x57| Уход в белый свет, параметры: "), dump(3), lit("\n")},
             {0x07, 0x0C}},
            {0x07, {lit("Комманда 0x57| Уход в темноту с переходом \"шторка\" слева на право, "
                        "параметры: "), dump(3), lit("\n")},
             {0x0C}},
            // The "c" before the mask is a Latin letter in the game's notes; kept as it is.
            {0x0C, {lit("Комманда 0x57| Уход в темноту c маской, параметры: "), dump(7),
                    lit("\n")}},
        }),
        withSubKinds(0x5E, {
            {0x00, {lit("Комманда 0x5E| Запустить музыку 0x"), dump(1), lit(" \""), text,
                    lit("\" "), dump(4), lit("\n")},
             {0x01}},
            {0x01, {lit("Комманда 0x5E| Остановить музыку 0x"), dump(1), lit(", параметры: "),
                    dump(4), lit("\n")}},
        }),
    });
    // clang-format on
    return rows;
}

const std::array<const Command *, 256> &commandsByOpcode()
{
    static const std::array<const Command *, 256> byOpcode = [] {
        std::array<const Command *, 256> table{};
        for (const Command &command : commandRows())
            table[size_t(command.opcode)] = &command;
        return table;
    }();
    return byOpcode;
}

// The size of every command that a walk printing nothing can step over at once: whatever byte
// follows its opcode, the part it takes has fields of fixed sizes only, the same for every part
// it may take, and nothing following. A walk with goto on also needs it to do nothing to the
// cursor but pass it. 0 for any other.
struct QuietFixedSizes {
    std::array<int, 256> withGoto{};
    std::array<int, 256> withoutGoto{};
};

// The bytes of a part of fixed size, a jump's distance counted in when wanted; -1 for another.
int quietPartSize(const Part &part, bool withDistance)
{
    if (!part.followers.empty())
        return -1;
    int size = 0;
    for (const QuietStep &step : part.quietSteps) {
        if (step.kind == QuietKind::Skip)
            size += step.count;
        else if (step.kind == QuietKind::Offset && withDistance)
            size += 2;
        else
            return -1;
    }
    return size;
}

int quietCommandSize(const Command &command, bool withDistance)
{
    if (command.lastByteOnly || !command.part(AnySubKind))
        return 0;
    const int size = quietPartSize(command.parts.front(), withDistance);
    for (const Part &part : command.parts) {
        if (quietPartSize(part, withDistance) != size)
            return 0;
    }
    return size < 0 ? 0 : 1 + size;
}

const QuietFixedSizes &quietFixedSizes()
{
    static const QuietFixedSizes sizes = [] {
        QuietFixedSizes table;
        for (const Command &command : commandRows()) {
            const size_t opcode = size_t(command.opcode);
            table.withoutGoto[opcode] = quietCommandSize(command, true);
            if (command.flow == Flow::None)
                table.withGoto[opcode] = quietCommandSize(command, false);
        }
        return table;
    }();
    return sizes;
}

// A byte taken without the reader: the data reads as if one 0 byte followed it, and nothing
// lies further out (-1 matches no sub-kind).
inline int peekByte(const QByteArray &data, qint64 pos)
{
    if (pos < 0 || pos > data.size())
        return -1;
    if (pos == data.size())
        return 0;
    return static_cast<unsigned char>(data.constData()[pos]);
}

// The fields and values of the command being decoded.
struct CommandState {
    int start = 0;
    int offset = 0; // the distance of a jump or call
    int target = 0; // where a return goes
};

int takeByte(ByteReader &reader)
{
    const int value = peekByte(reader.data, reader.cursor);
    if (value < 0)
        throw ReadError{ReadErrorKind::OutOfRange, reader.cursor};
    ++reader.cursor;
    return value;
}

// Prints the part into out (the reader's QString, or the walk's UTF-8 text) as its fields are
// read.
template <class Text>
void runPieces(const Part &part, CommandContext &context, CommandState &state, Text &out)
{
    using namespace OutputFormat;
    ByteReader &reader = context.reader;
    for (const Piece &piece : part.pieces) {
        switch (piece.kind) {
        case PieceKind::Literal:
            appendLiteral(out, piece.text);
            break;
        case PieceKind::Dump:
            reader.readHex(piece.count, out);
            reader.cursor += piece.count;
            break;
        case PieceKind::Text: {
            const int count = reader.readUInt16();
            reader.readText(count, out);
            reader.cursor += count;
            break;
        }
        case PieceKind::DialogueText: {
            const int count = reader.readUInt16();
            context.maxMessageLength = std::max(context.maxMessageLength, count);
            reader.readText(count, out);
            reader.cursor += count;
            break;
        }
        case PieceKind::ByteHex:
            appendHex(out, takeByte(reader), true);
            break;
        case PieceKind::ByteHexLower:
            appendHex(out, takeByte(reader), false);
            break;
        case PieceKind::UInt16Decimal:
            appendDecimal(out, reader.readUInt16());
            break;
        case PieceKind::Speaker:
            appendText(out, speakerName(reader.readUInt16()));
            break;
        case PieceKind::OffsetHex:
            state.offset = reader.readInt16();
            appendHex(out, state.offset);
            break;
        case PieceKind::OffsetDecimal:
            appendDecimal(out, state.offset);
            break;
        case PieceKind::StartHex:
            appendHex(out, qint64(state.start) + piece.count);
            break;
        case PieceKind::TargetHex:
            appendHex(out, state.target);
            break;
        }
    }
}

// The bound test of a text or hex read, for a walk that prints nothing: the bytes must lie
// inside the data, as the reader's own reads demand.
void checkRange(const ByteReader &reader, int count)
{
    if (qint64(reader.cursor) + count > reader.data.size())
        throw ReadError{ReadErrorKind::OutOfRange, reader.cursor};
}

// The same reads as runPieces, in the same order and with the same bounds, printing nothing.
void readPiecesQuietly(const Part &part, CommandContext &context, CommandState &state)
{
    ByteReader &reader = context.reader;
    for (const Piece &piece : part.pieces) {
        switch (piece.kind) {
        case PieceKind::Literal:
        case PieceKind::OffsetDecimal:
        case PieceKind::StartHex:
        case PieceKind::TargetHex:
            break;
        case PieceKind::Dump:
            checkRange(reader, piece.count);
            reader.cursor += piece.count;
            break;
        case PieceKind::Text:
        case PieceKind::DialogueText: {
            const int count = reader.readUInt16();
            if (piece.kind == PieceKind::DialogueText)
                context.maxMessageLength = std::max(context.maxMessageLength, count);
            checkRange(reader, count);
            reader.cursor += count;
            break;
        }
        case PieceKind::ByteHex:
        case PieceKind::ByteHexLower:
            takeByte(reader);
            break;
        case PieceKind::UInt16Decimal:
        case PieceKind::Speaker:
            reader.readUInt16();
            break;
        case PieceKind::OffsetHex:
            state.offset = reader.readInt16();
            break;
        }
    }
}

// The quiet reads of a part, its fields checked in runs. False, with the cursor where the part
// began, at the first check that fails: the part is then read field by field, so that the error
// and its cursor are the printing walk's.
bool readPartQuickly(const Part &part, CommandContext &context, CommandState &state)
{
    ByteReader &reader = context.reader;
    const qint64 size = reader.data.size();
    const unsigned char *data = reinterpret_cast<const unsigned char *>(reader.data.constData());
    qint64 cursor = reader.cursor;
    for (const QuietStep &step : part.quietSteps) {
        switch (step.kind) {
        case QuietKind::Skip:
            cursor += step.count;
            if (cursor > size)
                return false;
            break;
        case QuietKind::Text:
        case QuietKind::DialogueText: {
            if (cursor + 2 > size)
                return false;
            const int count = data[cursor] | (data[cursor + 1] << 8);
            if (step.kind == QuietKind::DialogueText)
                context.maxMessageLength = std::max(context.maxMessageLength, count);
            cursor += 2 + count;
            if (cursor > size)
                return false;
            break;
        }
        case QuietKind::Offset:
            if (cursor + 2 > size)
                return false;
            state.offset = int(qint16(quint16(data[cursor] | (data[cursor + 1] << 8))));
            cursor += 2;
            break;
        }
    }
    reader.cursor = int(cursor);
    return true;
}

void readPartQuietly(const Part &part, CommandContext &context, CommandState &state)
{
    if (!readPartQuickly(part, context, state))
        readPiecesQuietly(part, context, state);
}

// end + distance, kept inside int: a target past the largest offset ends the walk all the same.
int jumpTarget(int end, int distance)
{
    const qint64 target = qint64(end) + distance;
    return int(std::clamp<qint64>(target, INT_MIN, INT_MAX));
}

} // namespace

bool hasCommand(int opcode)
{
    return opcode >= 0 && opcode < 256 && commandsByOpcode()[size_t(opcode)] != nullptr;
}

int runCommand(CommandContext &context)
{
    ByteReader &reader = context.reader;
    const QByteArray &data = reader.data;
    CommandState state;
    state.start = reader.cursor;
    if (state.start < 0 || state.start >= data.size())
        throw ReadError{ReadErrorKind::OutOfRange, state.start};

    const unsigned char opcode = static_cast<unsigned char>(data.constData()[state.start]);
    if (context.quiet) {
        static const QuietFixedSizes &fixedSizes = quietFixedSizes();
        const int fixedSize =
            context.executeGoto ? fixedSizes.withGoto[opcode] : fixedSizes.withoutGoto[opcode];
        if (fixedSize > 0 && qint64(state.start) + fixedSize <= data.size()) {
            reader.cursor = state.start + fixedSize;
            return reader.cursor;
        }
    }
    static const std::array<const Command *, 256> &byOpcode = commandsByOpcode();
    const Command *command = byOpcode[opcode];
    if (!command || (command->lastByteOnly && state.start != data.size() - 1))
        throw ReadError{ReadErrorKind::UnknownCombination, state.start};
    // A command of one part takes it whatever byte follows.
    const Part *part = command->parts.size() == 1 && command->parts.front().subKind == AnySubKind
                           ? &command->parts.front()
                           : command->part(peekByte(data, qint64(state.start) + 1));
    if (!part)
        throw ReadError{ReadErrorKind::UnknownCombination, state.start};

    // A taken return knows where it goes before its line is printed, since the line shows it.
    if (command->flow == Flow::Return) {
        if (context.executeGoto) {
            if (context.returnStack.isEmpty())
                throw ReadError{ReadErrorKind::ReturnWithoutCall, state.start};
            state.target = context.returnStack.takeLast();
        } else {
            state.target = state.start + 1;
        }
    }

    reader.cursor = state.start + 1;
    for (;;) {
        if (context.quiet)
            readPartQuietly(*part, context, state);
        else if (context.utf8Output)
            runPieces(*part, context, state, *context.utf8Output);
        else
            runPieces(*part, context, state, reader.output);
        if (part->followers.empty())
            break;
        const int next = peekByte(data, qint64(reader.cursor) + part->followSkip);
        if (std::find(part->followers.begin(), part->followers.end(), next) ==
            part->followers.end())
            break;
        reader.cursor += part->followSkip;
        part = command->part(next);
    }

    const int end = reader.cursor;
    if (context.executeGoto) {
        switch (command->flow) {
        case Flow::None:
            break;
        case Flow::Jump:
            reader.cursor = jumpTarget(end, state.offset);
            break;
        case Flow::Call:
            context.returnStack.append(end);
            reader.cursor = jumpTarget(end, state.offset);
            break;
        case Flow::Return:
            reader.cursor = state.target;
            break;
        }
    }
    return end;
}
