#pragma once

#include "script/CommandBytes.h"
#include "script/ScriptBytes.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <utility>
#include <vector>

class QTextCodec;

// One walked command: its file offset and its bytes as read and as last written. The bytes as
// read share the walked script's bytes; those as written share the last script built.
struct DatCommand {
    int offset = 0;
    CommandBytes bytes;
    CommandBytes outBytes;
};
Q_DECLARE_TYPEINFO(DatCommand, Q_MOVABLE_TYPE);
// A walk stores one per command of the script, some four bytes of it.
static_assert(sizeof(DatCommand) == 20, "a command takes 20 bytes");

// The 16-bit relative distance of one jump or call command.
struct DatLink {
    int fromCommand = -1;
    int toCommand = -1;
    int toAddress = 0;
    int fieldPos = 1;
    int fieldWidth = 2;
};

// The translator's text of one record.
struct LocalizedText {
    int commandIndex = -1;
    QString text;
};
Q_DECLARE_TYPEINFO(LocalizedText, Q_MOVABLE_TYPE);

// How a text patch whose count of texts differs from the script's count of records is loaded.
enum class PatchCountMismatch {
    Refuse,       // nothing is stored; the error names both counts
    LoadWhatFits, // text n goes to record n; texts beyond the last record are left out, counted
};

// What loading a text patch found and did.
struct TextPatchLoad {
    int texts = 0;               // texts in the patch
    int records = 0;             // records of the script
    int ignoredTexts = 0;        // texts beyond the last record, not stored
    QVector<int> recordCommands; // the records' command indices, in command order
};

// What becomes of bytes behind the last text a patch's count names.
enum class PatchTrailingBytes {
    Refuse, // the patch is refused as damaged
    Ignore, // the counted texts are read; the caller reports the bytes left (trailingBytes)
};

// Reads the texts of a text patch file's bytes: the magic, the unsigned 16-bit count, then that
// many UTF-8 texts. False plus an error for a file that is no text patch ("This is not 'Zelvar
// Text Patch' file!"), one cut short, a text that is not valid UTF-8 (the error names the byte
// offset in the file) and, unless trailing is Ignore, bytes behind the last counted text.
// trailingBytes, when given, receives the number of those bytes.
bool readTextPatchTexts(const QByteArray &patch, QStringList *texts, QString *error,
                        PatchTrailingBytes trailing = PatchTrailingBytes::Refuse,
                        int *trailingBytes = nullptr);
// "This text patch is damaged: 12 bytes follow the last of the 3 texts its count names."
QString trailingPatchBytesText(int bytes, int texts);

// "The text patch holds 5 texts, but the script has 2 records."
QString patchCountMismatchText(int texts, int records);
// "3 texts of the text patch beyond the script's 2 records were ignored."
QString ignoredPatchTextsText(const TextPatchLoad &load);

class ReviewMarks;

// How the desktop tool's saves differ from the plain user-facing writers. Only a regular file (or
// a new one) is written, never the kept file; a failure names the file and the system's reason;
// "length=N" is reported once the script is written, not before. A patch holds a text for every
// record (an untranslated one as its source), and the review marks, when given, go beside it.
struct UserFileWrite {
    QString keptFile;
    bool everyRecord = true;
    const ReviewMarks *marks = nullptr;
};

// The model of the last interpreter run: every command walked, the links of its jumps, and the
// localized texts of its records. Plain data plus index look-ups; it never touches a widget.
class DatObject {
public:
    DatObject();

    void clear();
    // Makes room for this many commands at once, so that a walk's list is not copied as it
    // grows; room never used is never touched and costs no memory.
    void reserveCommands(int count);
    void addCommand(int offset, CommandBytes bytes);
    // The same for the bytes [offset, offset + length) of the script that script cuts, as a walk
    // adds its commands.
    void addCommand(int offset, CommandRanges &script, int length);
    void addLink(int fromCommand, int toAddress, int fieldPos, int fieldWidth);
    int findCommandByOffset(int offset) const;

    // Indices outside the commands are ignored: false, -1, an empty text, and no entry stored.
    // Texts decode with sourceCodec, or Shift-JIS while it is unset.
    bool isTextCommand(int index) const;
    int nextTextCommand(int index) const;
    int prevTextCommand(int index) const;
    QString sourceText(int index) const;
    QString audioFileName(int index) const;

    // Entries exist only for text commands: any other index stores nothing and gives -1.
    int findLocalizedText(int index) const;
    int setLocalizedText(int index, const QString &text);
    QString localizedText(int index);

    // The user-facing operations: they report through showMessage.
    void writeLocalizedScript(const QString &fileName);
    void writeTextPatch(const QString &fileName);
    void readTextPatch(const QString &fileName);
    // The same as the desktop tool saves: see UserFileWrite. True when the file was written.
    bool writeLocalizedScript(const QString &fileName, const UserFileWrite &rules);
    bool writeTextPatch(const QString &fileName, const UserFileWrite &rules);
    // The patch of writeTextPatch with the rules, without a message: false plus the error.
    bool saveTextPatch(const QString &fileName, const UserFileWrite &rules, QString *error) const;
    // The reading of readTextPatch: the file's bytes and its texts, or false with the failure
    // shown. With the rules of a window (userFile) only a regular file is read, and the message
    // names the file and the system's reason.
    bool readTextPatchFile(const QString &fileName, bool userFile, QByteArray *bytes,
                           QStringList *texts);

    // The format operations under them: false plus an error text, no message shown.
    // Rebuilds every outBytes and returns the whole script file, header size included. Refuses,
    // changing nothing, a text longer than 65535 bytes or a jump distance outside 16 bits; an
    // unset localizedCodec encodes with Shift-JIS.
    bool buildLocalizedScript(QByteArray *out, QString *error);
    // Refuses more than 32767 entries and a text holding U+0000.
    bool buildTextPatch(QByteArray *out, QString *error) const;
    // Stores the texts of a patch file's bytes into the records; nothing is stored on failure (no
    // patch, a file cut short or with bytes behind its last text, invalid UTF-8, a script without
    // records, counts that differ when mismatch is Refuse). load, when given, receives the counts.
    bool applyTextPatch(const QByteArray &patch, QString *error);
    bool applyTextPatch(const QByteArray &patch, PatchCountMismatch mismatch, TextPatchLoad *load,
                        QString *error);
    // The same for texts already read. A text holding a control character other than tab, line
    // feed and carriage return that its record's source does not hold is refused as UTF-16 or
    // other bytes read as UTF-8.
    bool loadPatchTexts(const QStringList &texts, PatchCountMismatch mismatch, TextPatchLoad *load,
                        QString *error);
    // The number of records (text commands).
    int recordCount() const;
    // The records' command indices, in command order.
    QVector<int> recordCommands() const;

    QVector<DatCommand> commands;
    QVector<DatLink> links;
    QVector<int> unresolvedLinks;
    QVector<LocalizedText> localizedTexts;
    QTextCodec *sourceCodec = nullptr;
    QTextCodec *localizedCodec = nullptr;
    QTextCodec *patchCodec = nullptr;

private:
    // Looked at for every command of a script, so that it never costs a call.
    static Q_ALWAYS_INLINE bool isTextBytes(const CommandBytes &bytes)
    {
        return !bytes.isEmpty() && ScriptBytes::isTextOpcode(quint8(*bytes.constData()));
    }

    // The look-up tables follow the lists; when a caller has changed the lists directly, they
    // are built again and the pending links are examined once against every command.
    DatCommand &appendCommand(int offset);
    void linkAppendedCommand(int offset, const char *bytes, int size);
    bool indexesMatchLists() const
    {
        return commands.size() == indexedCommands && links.size() == indexedLinks &&
               unresolvedLinks.size() == indexedUnresolvedLinks;
    }
    void syncIndexes();
    void indexFirstCommands();
    void resolvePendingLinksAnywhere();
    void removeFromUnresolvedLinks(const QVector<int> &resolvedLinks);
    void removeFromUnresolvedLinks(int resolvedLink);
    void resolveLinksTo(int offset, int index);
    void resolveForwardLinksTo(int offset, int index);
    void moveForwardLinksToTable();

    // The first command at each offset, and the pending links by target address, so that adding
    // a command never rescans the lists. While the offsets only grow, as in a walk without goto,
    // every command is the first at its offset and a bisection of commands finds it, so the
    // table of first commands is only built once an offset repeats or goes back.
    bool offsetsAscending = true;
    QHash<int, int> firstCommandAt;
    QHash<int, QVector<int>> pendingLinksTo;
    // While the offsets grow, the pending links to targets past the last command, least target
    // (then least link) first: a walk's forward jumps wait here without a table entry each, and
    // the next commands take them off the top. Any other pending link waits in pendingLinksTo.
    std::vector<std::pair<int, int>> forwardLinks; // target address, link position
    mutable QHash<int, int> localizedTextOf;
    int indexedCommands = 0;
    int indexedLinks = 0;
    int indexedUnresolvedLinks = 0;
    mutable int indexedLocalizedTexts = 0;
    bool unresolvedLinksAscending = true;
    bool pendingLinksNeedFullPass = false;
};

inline bool DatObject::isTextCommand(int index) const
{
    return index >= 0 && index < commands.size() && isTextBytes(commands.constData()[index].bytes);
}
