#pragma once

#include <QByteArray>

// The byte layout of the commands the model reads and rewrites. Every 16-bit field is
// little-endian; jump distances are signed, lengths inside a command are unsigned. The readers
// take a QByteArray or a command's CommandBytes alike.
namespace ScriptBytes {

constexpr unsigned char DialogueOpcode = 0x03;
constexpr unsigned char DialogueAltOpcode = 0x69;
constexpr unsigned char SceneNameOpcode = 0x75;
constexpr unsigned char JumpOpcode = 0x13;
constexpr unsigned char CallOpcode = 0x14;

// A jump command: opcode, then the distance counted from the first byte after the command.
constexpr int JumpFieldPos = 1;
constexpr int JumpFieldWidth = 2;
constexpr int JumpCommandSize = 3;

// A dialogue command: opcode, audio name length A, A name bytes, one carried byte, text length.
constexpr int DialogueAudioLengthPos = 1;
constexpr int dialogueTextLengthPos(int audioNameLength)
{
    return audioNameLength + 4;
}
// A scene name: opcode, then the text length.
constexpr int SceneNameTextLengthPos = 1;

// A 0x40 command of sub-kind 2 is 4 bytes long, unless the byte one past its end is 0: then the
// walk takes the command behind it in as its location part. A text rebuilt right behind it
// must not bring a 0 into that place.
constexpr unsigned char LocationOpcode = 0x40;
constexpr unsigned char LocationShortSubKind = 0x02;
constexpr int LocationShortSize = 4;
constexpr int LocationLookAheadPos = 1; // in the command behind the 0x40

template <typename Location, typename Next>
bool takesNextCommandIn(const Location &shortLocation, const Next &next)
{
    return shortLocation.size() == LocationShortSize &&
           static_cast<unsigned char>(shortLocation.at(0)) == LocationOpcode &&
           static_cast<unsigned char>(shortLocation.at(1)) == LocationShortSubKind &&
           next.size() > LocationLookAheadPos && next.at(LocationLookAheadPos) == 0;
}

// A name plate command: opcode, then parts that each begin with their sub-kind. Sub-kinds 0
// (change the name) and 1 (show the plate) carry a 16-bit speaker code and two more bytes, 3
// (take the plate away) two bytes.
constexpr unsigned char NamePlateOpcode = 0x3D;
constexpr unsigned char NamePlateRename = 0x00;
constexpr unsigned char NamePlateShow = 0x01;
constexpr unsigned char NamePlateRemove = 0x03;
constexpr int NamePlateSpeakerPartSize = 5;
constexpr int NamePlateRemovePartSize = 3;

constexpr int MaxFieldLength = 0xFFFF;
constexpr int MinDistance = -32768;
constexpr int MaxDistance = 32767;

template <typename Bytes> int opcodeOf(const Bytes &bytes)
{
    return bytes.isEmpty() ? -1 : int(static_cast<unsigned char>(bytes.at(0)));
}

inline bool isDialogueOpcode(int opcode)
{
    return opcode == DialogueOpcode || opcode == DialogueAltOpcode;
}

inline bool isTextOpcode(int opcode)
{
    return isDialogueOpcode(opcode) || opcode == SceneNameOpcode;
}

inline bool isLinkOpcode(int opcode)
{
    return opcode == JumpOpcode || opcode == CallOpcode;
}

// Bytes missing at the end of a short command read as 0, so no read leaves the command.
template <typename Bytes> int byteAt(const Bytes &bytes, int pos)
{
    return pos >= 0 && pos < bytes.size() ? int(static_cast<unsigned char>(bytes.at(pos))) : 0;
}

template <typename Bytes> int uint16At(const Bytes &bytes, int pos)
{
    return byteAt(bytes, pos) | (byteAt(bytes, pos + 1) << 8);
}

template <typename Bytes> int int16At(const Bytes &bytes, int pos)
{
    const int value = uint16At(bytes, pos);
    return value >= 0x8000 ? value - 0x10000 : value;
}

inline void appendInt16(QByteArray &bytes, int value)
{
    bytes.append(char(value & 0xFF));
    bytes.append(char((value >> 8) & 0xFF));
}

inline void putInt16(QByteArray &bytes, int pos, int value)
{
    bytes[pos] = char(value & 0xFF);
    bytes[pos + 1] = char((value >> 8) & 0xFF);
}

} // namespace ScriptBytes
