/*
 * Keeps the walked commands, the links between them and the translated texts, with look-up tables
 * beside the public lists. Adding a command appends it, links it if it is a jump, then resolves
 * earlier links that waited for its offset; a link whose target is not there yet waits in a heap
 * or a hash table. Stored counts show when a list has grown or shrunk outside these methods, and
 * the tables are then built again before the next addition. Text look-ups decode straight from a
 * command's bytes.
 */
#include "script/DatObject.h"

#include "script/ModelSupport.h"
#include "script/ScriptBytes.h"

#include <QSet>
#include <QTextCodec>

#include <algorithm>
#include <functional>

#ifdef __linux__
#include <sys/mman.h>
#endif

using namespace ScriptBytes;
using ModelSupport::codecOr;
using ModelSupport::shiftJisCodec;

namespace {

// The length-prefixed text at pos; a length running past the command takes what is there.
QString textAt(const CommandBytes &bytes, int pos, QTextCodec *codec)
{
    if (pos < 0 || pos + 2 > bytes.size())
        return QString();
    // With 10 bytes, pos 4 and a stored length of 9, just 4 bytes remain behind the length field,
    // so 4 are decoded.
    const int length = qMin(uint16At(bytes, pos), bytes.size() - pos - 2);
    if (!codec)
        return QString::fromLatin1(bytes.constData() + pos + 2, length);
    return codec->toUnicode(bytes.constData() + pos + 2, length);
}

// A command's bytes where they lie, for the byte readers.
struct BytesAt {
    const char *bytes;
    int length;
    int size() const { return length; }
    bool isEmpty() const { return length == 0; }
    char at(int i) const { return bytes[i]; }
};

// A jump shorter than its distance field cannot be relocated, so it gets no link.
bool isCompleteLinkCommand(BytesAt command)
{
    return command.size() >= JumpCommandSize && isLinkOpcode(opcodeOf(command));
}

// The distance counts from the end of the command: 3 bytes at offset 100 with a distance of -13
// lead to 90.
int jumpTarget(int offset, BytesAt command)
{
    return offset + command.size() + int16At(command, JumpFieldPos);
}

} // namespace

DatObject::DatObject() : patchCodec(ModelSupport::utf8Codec()) {}

// The counts return to zero along with the lists, so the next command needs no rebuild. The codecs
// stay as set.
void DatObject::clear()
{
    commands.clear();
    links.clear();
    unresolvedLinks.clear();
    localizedTexts.clear();
    firstCommandAt.clear();
    pendingLinksTo.clear();
    forwardLinks.clear();
    localizedTextOf.clear();
    offsetsAscending = true;
    indexedCommands = 0;
    indexedLinks = 0;
    indexedUnresolvedLinks = 0;
    indexedLocalizedTexts = 0;
    unresolvedLinksAscending = true;
    pendingLinksNeedFullPass = false;
}

void DatObject::reserveCommands(int count)
{
    if (count <= commands.capacity())
        return;
    commands.reserve(count);
#ifdef __linux__
    // The list of a large script fills tens of megabytes in one go; taken in pages of 2 MiB
    // instead of 4 KiB, it costs a five-hundredth of the page faults, a third of a walk's time.
    constexpr quintptr HugePage = 2 * 1024 * 1024;
    const quintptr begin = quintptr(commands.data());
    const quintptr end = begin + quintptr(commands.capacity()) * sizeof(DatCommand);
    // Rounded inwards, so the advice covers whole huge pages inside the buffer: 3 MiB to 9 MiB
    // becomes 4 MiB to 8 MiB. A buffer holding no such page is left alone.
    const quintptr first = (begin + HugePage - 1) & ~(HugePage - 1);
    const quintptr last = end & ~(HugePage - 1);
    if (last > first)
        madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#endif
}

void DatObject::indexFirstCommands()
{
    firstCommandAt.clear();
    firstCommandAt.reserve(commands.size());
    for (int i = 0; i < commands.size(); ++i) {
        // insert would overwrite, and links must lead to the first command at a repeated offset.
        if (!firstCommandAt.contains(commands.at(i).offset))
            firstCommandAt.insert(commands.at(i).offset, i);
    }
}

void DatObject::syncIndexes()
{
    if (indexesMatchLists())
        return;
    // Looks for a neighbour that does not grow: 0, 4, 9 is ascending, but 0, 4, 4 is not, since a
    // repeated offset needs the table to name its first command.
    offsetsAscending = std::adjacent_find(commands.cbegin(), commands.cend(),
                                          [](const DatCommand &a, const DatCommand &b) {
                                              return a.offset >= b.offset;
                                          }) == commands.cend();
    if (offsetsAscending)
        firstCommandAt.clear();
    else
        indexFirstCommands();
    pendingLinksTo.clear();
    forwardLinks.clear();
    // Pending links go to the hash table here, even those with targets past the last command.
    // Positions outside links, which a direct edit can leave, get no entry.
    for (int position : qAsConst(unresolvedLinks)) {
        if (position >= 0 && position < links.size())
            pendingLinksTo[links.at(position).toAddress].append(position);
    }
    unresolvedLinksAscending = std::is_sorted(unresolvedLinks.cbegin(), unresolvedLinks.cend());
    indexedCommands = commands.size();
    indexedLinks = links.size();
    indexedUnresolvedLinks = unresolvedLinks.size();
    // Edited lists may hold pending links whose targets are there already.
    pendingLinksNeedFullPass = true;
}

// Needs synced tables, as it looks up each target through them. forwardLinks is left out because
// its targets lie past the last command and cannot be found yet.
void DatObject::resolvePendingLinksAnywhere()
{
    QVector<int> resolved;
    for (auto pending = pendingLinksTo.begin(); pending != pendingLinksTo.end();) {
        const int target = findCommandByOffset(pending.key());
        for (int position : qAsConst(pending.value()))
            links[position].toCommand = target;
        if (target == -1) {
            ++pending;
            continue;
        }
        resolved += pending.value();
        pending = pendingLinksTo.erase(pending);
    }
    std::sort(resolved.begin(), resolved.end());
    removeFromUnresolvedLinks(resolved);
    pendingLinksNeedFullPass = false;
}

// Adds a command with just its offset; the caller must store the bytes and then call
// linkAppendedCommand, which enters it in the tables. The reference holds until commands changes
// again.
Q_ALWAYS_INLINE DatCommand &DatObject::appendCommand(int offset)
{
    if (!indexesMatchLists())
        syncIndexes();
    if (pendingLinksNeedFullPass)
        resolvePendingLinksAnywhere();

    const int index = commands.size();
    // After 0, 4, 9 a command at 4 ends the bisection: the table of first commands is built, and
    // the links in the heap move to the hash table because the heap relies on growing offsets.
    if (offsetsAscending && index > 0 && offset <= commands.constLast().offset) {
        offsetsAscending = false;
        indexFirstCommands();
        moveForwardLinksToTable();
    }
    // The command is made where it stays: one built aside and moved in costs a walk more than
    // the rest of its work on the command.
    commands.resize(index + 1);
    // Set before any link is added; addLink would otherwise take the new command for a direct edit
    // and build the tables anew.
    indexedCommands = index + 1;
    DatCommand &added = commands.data()[index];
    added.offset = offset;
    return added;
}

Q_ALWAYS_INLINE void DatObject::linkAppendedCommand(int offset, const char *bytes, int size)
{
    const int index = commands.size() - 1;
    // Only the first command at an offset can resolve anything: links to a later one at the
    // same offset were resolved when the first arrived.
    bool firstAtOffset = true;
    // Entered before the command's own link is looked up, so that a jump to itself finds its
    // target.
    if (!offsetsAscending) {
        firstAtOffset = !firstCommandAt.contains(offset);
        if (firstAtOffset)
            firstCommandAt.insert(offset, index);
    }

    const BytesAt command{bytes, size};
    if (isCompleteLinkCommand(command))
        addLink(index, jumpTarget(offset, command), JumpFieldPos, JumpFieldWidth);

    if (!firstAtOffset)
        return;
    if (!forwardLinks.empty())
        resolveForwardLinksTo(offset, index);
    // After a rebuild the hash table can hold targets ahead too, so both places are asked.
    if (!pendingLinksTo.isEmpty())
        resolveLinksTo(offset, index);
}

void DatObject::addCommand(int offset, CommandBytes bytes)
{
    DatCommand &added = appendCommand(offset);
    added.bytes = std::move(bytes);
    linkAppendedCommand(offset, added.bytes.constData(), added.bytes.size());
}

void DatObject::addCommand(int offset, CommandRanges &script, int length)
{
    DatCommand &added = appendCommand(offset);
    added.bytes = script.range(offset, length);
    // The bytes as the range cuts them, read where they lie.
    const int begin = qBound(0, offset, script.size());
    // In a script of 100 bytes, offset 98 and length 5 leave 2 bytes to look at.
    linkAppendedCommand(offset, script.constData() + begin,
                        qBound(0, length, script.size() - begin));
}

void DatObject::resolveLinksTo(int offset, int index)
{
    const auto pending = pendingLinksTo.find(offset);
    if (pending == pendingLinksTo.end())
        return;
    const QVector<int> resolved = pending.value();
    pendingLinksTo.erase(pending);
    for (int position : resolved)
        links[position].toCommand = index;
    removeFromUnresolvedLinks(resolved);
}

void DatObject::resolveForwardLinksTo(int offset, int index)
{
    // With greater, the least target is in front. With 20, 30 and 40 waiting, a command at 30
    // sends 20 to the hash table, resolves 30 and leaves 40.
    const auto later = std::greater<std::pair<int, int>>();
    while (!forwardLinks.empty() && forwardLinks.front().first <= offset) {
        std::pop_heap(forwardLinks.begin(), forwardLinks.end(), later);
        const std::pair<int, int> pending = forwardLinks.back();
        forwardLinks.pop_back();
        if (pending.first == offset) {
            links[pending.second].toCommand = index;
            removeFromUnresolvedLinks(pending.second);
        } else {
            // The walk passed its target inside a command: only a command that goes back to
            // it can resolve it now.
            pendingLinksTo[pending.first].append(pending.second);
        }
    }
}

void DatObject::moveForwardLinksToTable()
{
    // A heap is not fully sorted; sorting enters the links of one target in ascending order.
    std::sort(forwardLinks.begin(), forwardLinks.end());
    for (const auto &pending : forwardLinks)
        pendingLinksTo[pending.first].append(pending.second);
    forwardLinks.clear();
}

void DatObject::removeFromUnresolvedLinks(int resolvedLink)
{
    if (!unresolvedLinksAscending) {
        removeFromUnresolvedLinks(QVector<int>{resolvedLink});
        return;
    }
    const auto found =
        std::lower_bound(unresolvedLinks.cbegin(), unresolvedLinks.cend(), resolvedLink);
    if (found != unresolvedLinks.cend() && *found == resolvedLink)
        unresolvedLinks.remove(int(found - unresolvedLinks.cbegin()));
    // Keeps the count in step, so that the removal is not mistaken for a direct edit.
    indexedUnresolvedLinks = unresolvedLinks.size();
}

void DatObject::removeFromUnresolvedLinks(const QVector<int> &resolvedLinks)
{
    if (resolvedLinks.isEmpty())
        return;
    // The list is kept in the order links became pending, which is ascending link position,
    // so the first entry to go is found by bisection and only the tail behind it moves.
    int start = 0;
    if (unresolvedLinksAscending) {
        const int least = *std::min_element(resolvedLinks.cbegin(), resolvedLinks.cend());
        start = int(std::lower_bound(unresolvedLinks.cbegin(), unresolvedLinks.cend(), least) -
                    unresolvedLinks.cbegin());
    }
    if (resolvedLinks.size() == 1 && unresolvedLinksAscending) {
        if (start < unresolvedLinks.size() && unresolvedLinks.at(start) == resolvedLinks.first())
            unresolvedLinks.remove(start);
    } else {
        const QSet<int> gone(resolvedLinks.cbegin(), resolvedLinks.cend());
        // Entries that stay move down in order: removing 5 and 9 from 2, 5, 7, 9 starts at index 1
        // and leaves 2, 7.
        int kept = start;
        for (int i = start; i < unresolvedLinks.size(); ++i) {
            if (!gone.contains(unresolvedLinks.at(i)))
                unresolvedLinks[kept++] = unresolvedLinks.at(i);
        }
        unresolvedLinks.resize(kept);
    }
    indexedUnresolvedLinks = unresolvedLinks.size();
}

void DatObject::addLink(int fromCommand, int toAddress, int fieldPos, int fieldWidth)
{
    // Must come first: the counts set below would hide an earlier direct edit.
    syncIndexes();
    DatLink link;
    link.fromCommand = fromCommand;
    link.toCommand = findCommandByOffset(toAddress);
    link.toAddress = toAddress;
    link.fieldPos = fieldPos;
    link.fieldWidth = fieldWidth;
    links.append(link);
    indexedLinks = links.size();
    if (link.toCommand == -1) {
        const int position = links.size() - 1;
        // A new link has the highest position, so the list stays ascending unless a direct edit
        // left a higher number at its end.
        if (!unresolvedLinks.isEmpty() && unresolvedLinks.last() > position)
            unresolvedLinksAscending = false;
        unresolvedLinks.append(position);
        // Growing offsets reach targets past the last command in order, so these wait in the heap.
        // A target already passed, or any target once offsets have gone back, waits in the hash
        // table.
        if (offsetsAscending && (commands.isEmpty() || toAddress > commands.constLast().offset)) {
            forwardLinks.emplace_back(toAddress, position);
            std::push_heap(forwardLinks.begin(), forwardLinks.end(),
                           std::greater<std::pair<int, int>>());
        } else {
            pendingLinksTo[toAddress].append(position);
        }
        indexedUnresolvedLinks = unresolvedLinks.size();
    }
}

// The three ways agree on the first command at the offset, or -1. The last is a plain scan for a
// list changed directly, since this const method cannot rebuild the tables.
int DatObject::findCommandByOffset(int offset) const
{
    if (commands.size() == indexedCommands && offsetsAscending) {
        // Most links of a walk point forward, past every command so far.
        if (commands.isEmpty() || offset > commands.last().offset)
            return -1;
        // Finds the first offset not below the wanted one, so equality is still checked: among 0,
        // 4, 9, a search for 4 gives index 1, while 6 stops at 9 and gives -1.
        const auto found = std::lower_bound(
            commands.cbegin(), commands.cend(), offset,
            [](const DatCommand &command, int value) { return command.offset < value; });
        return found != commands.cend() && found->offset == offset ? int(found - commands.cbegin())
                                                                   : -1;
    }
    if (commands.size() == indexedCommands)
        return firstCommandAt.value(offset, -1);
    for (int i = 0; i < commands.size(); ++i) {
        if (commands.at(i).offset == offset)
            return i;
    }
    return -1;
}

// An index of -1 searches from the first command. When no text follows, index itself comes back,
// so a caller stays where it is.
int DatObject::nextTextCommand(int index) const
{
    if (index < -1 || index >= commands.size())
        return -1;
    const DatCommand *const all = commands.constData();
    for (int i = index + 1; i < commands.size(); ++i) {
        if (isTextBytes(all[i].bytes))
            return i;
    }
    return index;
}

// Also gives index back when no text comes before it, but does not take -1 as a start.
int DatObject::prevTextCommand(int index) const
{
    if (index < 0 || index >= commands.size())
        return -1;
    for (int i = index - 1; i >= 0; --i) {
        if (isTextCommand(i))
            return i;
    }
    return index;
}

QString DatObject::sourceText(int index) const
{
    if (index < 0 || index >= commands.size())
        return QString();
    const CommandBytes &bytes = commands.at(index).bytes;
    const int opcode = opcodeOf(bytes);
    if (isDialogueOpcode(opcode)) {
        // The place of the text depends on the length of the audio name; a length leading past the
        // command makes textAt return an empty text.
        const int audioNameLength = uint16At(bytes, DialogueAudioLengthPos);
        return textAt(bytes, dialogueTextLengthPos(audioNameLength),
                      codecOr(sourceCodec, shiftJisCodec()));
    }
    if (opcode == SceneNameOpcode)
        return textAt(bytes, SceneNameTextLengthPos, codecOr(sourceCodec, shiftJisCodec()));
    return QString();
}

QString DatObject::audioFileName(int index) const
{
    if (index < 0 || index >= commands.size())
        return QString();
    const CommandBytes &bytes = commands.at(index).bytes;
    if (!isDialogueOpcode(opcodeOf(bytes)))
        return QString();
    return textAt(bytes, DialogueAudioLengthPos, codecOr(sourceCodec, shiftJisCodec()));
}

// Const to its callers, yet it may rebuild the mutable table.
int DatObject::findLocalizedText(int index) const
{
    if (index < 0 || index >= commands.size())
        return -1;
    if (localizedTexts.size() == indexedLocalizedTexts) {
        const int position = localizedTextOf.value(index, -1);
        if (position == -1)
            return -1;
        // An unchanged count is not enough: the entry must still belong to index, or the list is
        // indexed again.
        if (localizedTexts.at(position).commandIndex == index)
            return position;
    }
    // The list was changed directly: search it as it stands and index it again.
    localizedTextOf.clear();
    for (int i = 0; i < localizedTexts.size(); ++i) {
        if (!localizedTextOf.contains(localizedTexts.at(i).commandIndex))
            localizedTextOf.insert(localizedTexts.at(i).commandIndex, i);
    }
    indexedLocalizedTexts = localizedTexts.size();
    return localizedTextOf.value(index, -1);
}

int DatObject::setLocalizedText(int index, const QString &text)
{
    if (!isTextCommand(index))
        return -1;
    // This look-up also renews an outdated table, so entering the one new position below is
    // enough.
    const int existing = findLocalizedText(index);
    if (existing != -1) {
        localizedTexts[existing].text = text;
        return existing;
    }
    // New entries go to the end, so localizedTexts follows the order of first use, not that of the
    // commands.
    localizedTexts.append(LocalizedText{index, text});
    const int position = localizedTexts.size() - 1;
    localizedTextOf.insert(index, position);
    indexedLocalizedTexts = localizedTexts.size();
    return position;
}

// Not const, because the first request stores the decoded source text as the entry; a later change
// of sourceCodec does not alter that entry.
QString DatObject::localizedText(int index)
{
    if (!isTextCommand(index))
        return QString();
    int position = findLocalizedText(index);
    if (position == -1)
        position = setLocalizedText(index, sourceText(index));
    // position is valid here: isTextCommand has passed, so setLocalizedText did store an entry.
    return localizedTexts.at(position).text;
}
