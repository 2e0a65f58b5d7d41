#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

class QTextCodec;

// One walked command: its file offset and its bytes as read and as last written.
struct DatCommand {
    int offset = 0;
    QByteArray bytes;
    QByteArray outBytes;
};
Q_DECLARE_TYPEINFO(DatCommand, Q_MOVABLE_TYPE);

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

// The model of the last interpreter run: every command walked, the links of its jumps, and the
// localized texts of its records. Plain data plus index look-ups; it never touches a widget.
class DatObject {
public:
    DatObject();

    void clear();
    void addCommand(int offset, const QByteArray &bytes);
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

    // The format operations under them: false plus an error text, no message shown.
    // Rebuilds every outBytes and returns the whole script file, header size included. Refuses,
    // changing nothing, a text longer than 65535 bytes or a jump distance outside 16 bits; an
    // unset localizedCodec encodes with Shift-JIS.
    bool buildLocalizedScript(QByteArray *out, QString *error);
    // Refuses more than 32767 entries and a text holding U+0000.
    bool buildTextPatch(QByteArray *out, QString *error) const;
    // Stores the texts of a patch file's bytes into the records; nothing is stored on failure (no
    // patch, a file cut short, a script without records).
    bool applyTextPatch(const QByteArray &patch, QString *error);

    QVector<DatCommand> commands;
    QVector<DatLink> links;
    QVector<int> unresolvedLinks;
    QVector<LocalizedText> localizedTexts;
    QTextCodec *sourceCodec = nullptr;
    QTextCodec *localizedCodec = nullptr;
    QTextCodec *patchCodec = nullptr;

private:
    // The look-up tables follow the lists; when a caller has changed the lists directly, they
    // are built again and the pending links are examined once against every command.
    bool indexesMatchLists() const;
    void syncIndexes();
    void indexFirstCommands();
    void resolvePendingLinksAnywhere();
    void removeFromUnresolvedLinks(const QVector<int> &resolvedLinks);

    // The first command at each offset, and the pending links by target address, so that adding
    // a command never rescans the lists. While the offsets only grow, as in a walk without goto,
    // every command is the first at its offset and a bisection of commands finds it, so the
    // table of first commands is only built once an offset repeats or goes back.
    bool offsetsAscending = true;
    QHash<int, int> firstCommandAt;
    QHash<int, QVector<int>> pendingLinksTo;
    mutable QHash<int, int> localizedTextOf;
    int indexedCommands = 0;
    int indexedLinks = 0;
    int indexedUnresolvedLinks = 0;
    mutable int indexedLocalizedTexts = 0;
    bool unresolvedLinksAscending = true;
    bool pendingLinksNeedFullPass = false;
};
