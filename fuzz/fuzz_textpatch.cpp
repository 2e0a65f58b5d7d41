// Arbitrary bytes as a text patch, loaded into walked scripts of none, one and several records;
// the loaded texts are written to a patch again and read back, and the script is written with
// them and walked again.
#include "FuzzSupport.h"

#include "ScriptBuilder.h"
#include "script/FileIO.h"
#include "script/Messages.h"

#include <QTemporaryDir>

using namespace FuzzSupport;

namespace {

struct Template {
    QByteArray data;
    Walk walk;
};

QVector<Template> &templates()
{
    static QVector<Template> list;
    return list;
}

void addTemplate(const QByteArray &script)
{
    Template entry;
    entry.data = script;
    entry.walk.run(entry.data, nullptr, false, true);
    FUZZ_CHECK(entry.walk.result.status == WalkStatus::Completed, "a template script walks");
    entry.walk.model.sourceCodec = codecNamed("Shift-JIS");
    templates().append(entry);
}

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// The patch read the plain way: the header string, the unsigned count, then zero-ended texts,
// each valid UTF-8 as the toolkit's decoder sees it. Returns false where the file cannot be
// taken whole.
bool referenceTexts(const QByteArray &patch, QVector<QString> *texts)
{
    int pos = patch.indexOf('\0');
    const QByteArray header = pos == -1 ? patch : patch.left(pos);
    if (!header.startsWith("ZTP"))
        return false;
    pos = pos == -1 ? patch.size() : pos + 1;
    if (pos + 2 > patch.size())
        return false;
    const int count = int(quint16(uint8_t(patch.at(pos)) | uint8_t(patch.at(pos + 1)) << 8));
    pos += 2;
    for (int i = 0; i < count; ++i) {
        const int end = patch.indexOf('\0', pos);
        if (end == -1)
            return false;
        // A byte-order mark in front of a text is a character of the text.
        QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
        texts->append(codecNamed("UTF-8")->toUnicode(patch.constData() + pos, end - pos, &state));
        if (state.invalidChars > 0 || state.remainingChars > 0)
            return false;
        pos = end + 1;
    }
    // Bytes behind the last counted text make the count a lie.
    return pos >= patch.size();
}

// Whether text n holds a control character (tab, line feed and carriage return aside) that the
// source of its record lacks: the mark of UTF-16 read as UTF-8, which a load refuses.
bool holdsStrayControl(const DatObject &model, const QVector<int> &recordList,
                       const QVector<QString> &texts)
{
    for (int n = 0; n < texts.size() && n < recordList.size(); ++n) {
        const QString source = model.sourceText(recordList.at(n));
        for (const QChar c : texts.at(n)) {
            if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') &&
                c != QLatin1Char('\r') && !source.contains(c))
                return true;
        }
    }
    return false;
}

QVector<int> records(const DatObject &model)
{
    QVector<int> list;
    for (int i = 0; i < model.commands.size(); ++i) {
        if (model.isTextCommand(i))
            list.append(i);
    }
    return list;
}

bool sameTexts(const QVector<LocalizedText> &a, const QVector<LocalizedText> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i).commandIndex != b.at(i).commandIndex || a.at(i).text != b.at(i).text)
            return false;
    }
    return true;
}

void loadInto(const Template &entry, const QByteArray &patch, Rng &rng, bool throughFiles)
{
    DatObject model = entry.walk.model;
    // Texts the translator entered before loading: the first records, shown in order.
    const QVector<int> recordList = records(model);
    const int shown = rng.below(recordList.size() + 1);
    for (int i = 0; i < shown; ++i) {
        if (rng.chance(2))
            model.localizedText(recordList.at(i));
        else
            model.setLocalizedText(recordList.at(i), randomText(rng, false).remove(QChar(0)));
    }
    const QVector<LocalizedText> before = model.localizedTexts;

    QString error;
    const bool loaded = model.applyTextPatch(patch, &error);
    checkModel(model);
    QVector<QString> texts;
    const bool readable = referenceTexts(patch, &texts);
    if (!loaded) {
        FUZZ_CHECK(!error.isEmpty(), "a refused patch says why");
        FUZZ_CHECK(sameTexts(model.localizedTexts, before), "a refused patch stores nothing");
        FUZZ_CHECK(!readable || (recordList.isEmpty() && !texts.isEmpty()) ||
                       holdsStrayControl(model, recordList, texts),
                   "only a damaged patch, or one for a script without records, is refused");
        return;
    }
    FUZZ_CHECK(readable, "a loaded patch is a whole patch");
    FUZZ_CHECK(!holdsStrayControl(model, recordList, texts),
               "a patch whose texts hold control characters their sources lack is refused");
    // Text n goes to record n; a surplus beyond the last record is left out.
    for (int n = 0; n < texts.size() && n < recordList.size(); ++n) {
        const int position = model.findLocalizedText(recordList.at(n));
        FUZZ_CHECK(position != -1 && model.localizedTexts.at(position).text == texts.at(n),
                   "each text lands in its record");
    }
    for (int n = texts.size(); n < recordList.size(); ++n) {
        const int position = model.findLocalizedText(recordList.at(n));
        FUZZ_CHECK(position == -1 ||
                       (n < shown && model.localizedTexts.at(position).text == before.at(n).text),
                   "a record the patch does not reach keeps its text");
    }
    for (int i = 0; i < before.size(); ++i)
        FUZZ_CHECK(model.localizedTexts.at(i).commandIndex == before.at(i).commandIndex,
                   "entries keep their places");

    // Written to a patch and read back into the same script: the same texts.
    QByteArray written;
    FUZZ_CHECK(model.buildTextPatch(&written, &error), "loaded texts can be written");
    DatObject reread = entry.walk.model;
    for (int i = 0; i < shown; ++i)
        reread.setLocalizedText(recordList.at(i), before.at(i).text);
    if (throughFiles) {
        const QString path = scratch().filePath(QStringLiteral("patch.ztp"));
        QStringList messages;
        const MessageHandler previous =
            setMessageHandler([&messages](const QString &text) { messages.append(text); });
        model.writeTextPatch(path);
        reread.readTextPatch(path);
        setMessageHandler(previous);
        FUZZ_CHECK(messages.isEmpty() || recordList.isEmpty(),
                   "writing and reading a patch report nothing");
        QByteArray onDisk;
        FUZZ_CHECK(readWholeFile(path, &onDisk, &error) && onDisk == written,
                   "the patch on disk is the patch built");
    } else {
        FUZZ_CHECK(reread.applyTextPatch(written, &error) || recordList.isEmpty(),
                   "a written patch loads");
    }
    FUZZ_CHECK(sameTexts(reread.localizedTexts, model.localizedTexts),
               "a patch written and read back gives the same texts");
    QByteArray rewritten;
    FUZZ_CHECK(reread.buildTextPatch(&rewritten, &error) && rewritten == written,
               "writing the patch again gives the same bytes");

    // The script written with the loaded texts walks again into the same commands.
    model.localizedCodec = randomScriptCodec(rng);
    Walk source;
    source.model = model;
    source.result = entry.walk.result;
    QByteArray script;
    if (writeAndCheck(source.model, &script))
        checkRewalk(source, entry.data, script, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    codecNamed("Shift-JIS");
    codecNamed("CP1251");
    codecNamed("UTF-8");
    scratch();
    const QByteArray jp = ScriptBuilder::sjis(QStringLiteral("こんにちは"));
    // No records at all.
    addTemplate(ScriptBuilder().byte(0x1A).byte(0x1B).byte(0x17).end().script());
    // One scene title.
    addTemplate(ScriptBuilder().sceneTitle(jp).end().script());
    // Several records of every kind, with jumps across them both ways and a call and return.
    ScriptBuilder many;
    many.jumpTo(QStringLiteral("body"))
        .label(QStringLiteral("back"))
        .dialogue("v001", jp, 1)
        .ret()
        .label(QStringLiteral("body"))
        .sceneTitle("Title")
        .dialogue("", "", 0, 0x69)
        .jumpTo(QStringLiteral("back"), 0x14)
        .dialogue("v002", ScriptBuilder::sjis(QStringLiteral("世界")), 2)
        .jumpTo(QStringLiteral("body"))
        .sceneTitle("")
        .end();
    addTemplate(many.script());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    Rng rng(bytes, size, 1);
    const QByteArray patch =
        QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), int(size));
    const bool throughFiles = rng.chance(16);
    for (const Template &entry : qAsConst(templates()))
        loadInto(entry, patch, rng, throughFiles);
    return 0;
}
