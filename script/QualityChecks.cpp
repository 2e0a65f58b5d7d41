/*
 * Compares each record's translation with its source and reports what looks wrong, from byte
 * length and codec losses to digits and leftover Japanese script. One routine judges a single
 * record; the game-wide run lays the records of the scripts in one row, shares them among threads,
 * and then looks for sources translated in more than one way. That second pass needs the whole
 * game, so checking a lone record does not report inconsistency, nor does it apply the silencing
 * marks. The game-wide results are sorted by script, record and check, and silenced ones are
 * flagged or dropped last.
 */
#include "script/QualityChecks.h"

#include "script/CharacterSubstitutes.h"
#include "script/Encodability.h"
#include "script/Glossary.h"
#include "script/RecordStatus.h"
#include "script/TextCodecs.h"

#include <QHash>
#include <QStringList>
#include <QTextCodec>

#include <algorithm>
#include <thread>

namespace QualityChecks {

namespace {

// Each value is the position of its check in the list that checks() returns, so the two must keep
// the same order. The value also decides the order of issues within one record.
enum CheckId {
    Untranslated,
    TooLong,
    Unencodable,
    Inconsistent,
    GlossaryTermMissing,
    LineBreaks,
    Spaces,
    Punctuation,
    DoubledWord,
    Digits,
    JapaneseScript,
};

// The result is a view into text, which must outlive it. A single line feed goes: "a\n\n" becomes
// "a\n".
QStringView withoutClosingLineFeed(const QString &text)
{
    QStringView view(text);
    if (view.endsWith(QLatin1Char('\n')))
        view.chop(1);
    return view;
}

// Line feeds are not among these, so finalPunctuation() tests for them itself, and a text that
// starts with a line feed does not count as starting with a space.
bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QChar(0x3000) ||
           c == QChar(0x00A0);
}

int lineBreaks(QStringView text)
{
    return int(text.count(QLatin1Char('\n')));
}

// The kind of the sentence-final punctuation: '.', '!', '?', 'e' (ellipsis), 'q' (! and ?
// together), or 0 for none. Closing brackets and quotes after it are looked through.
char finalPunctuation(QStringView text)
{
    int end = int(text.size());
    while (end > 0 && (isSpace(text[end - 1]) || text[end - 1] == QLatin1Char('\n') ||
                       text[end - 1] == QLatin1Char('\r')))
        --end;
    // Looked through so that 「はい。」 and "Yes." in quotes are both judged by the full stop inside.
    static const QString closers = QStringLiteral("」』）)\"'”’»›】〉》］]");
    while (end > 0 && closers.contains(text[end - 1]))
        --end;
    const auto kindOf = [](QChar c) -> char {
        switch (c.unicode()) {
        case u'.':
        case u'。':
        case u'．':
            return '.';
        case u'!':
        case u'！':
            return '!';
        case u'?':
        case u'？':
            return '?';
        case u'…':
        case u'‥':
            return 'e';
        default:
            return 0;
        }
    };
    // Marks standing together are taken as one run from start to end, so that "?!" and "..." can
    // be judged as a whole.
    int start = end;
    while (start > 0 && kindOf(text[start - 1]))
        --start;
    if (start == end)
        return 0;
    // The order does not matter: "?!" and "!?" both give 'q'.
    bool exclamation = false, question = false;
    for (int i = start; i < end; ++i) {
        exclamation = exclamation || kindOf(text[i]) == '!';
        question = question || kindOf(text[i]) == '?';
    }
    if (exclamation && question)
        return 'q';
    // Without that pair the last mark decides, so "!…" is an ellipsis. Two ASCII dots already
    // become 'e' below, while "。。" stays a full stop.
    const char last = kindOf(text[end - 1]);
    // Three dots are an ellipsis, as is ・・・.
    if (last == '.' && end - start >= 2 && text[end - 1] == QLatin1Char('.'))
        return 'e';
    return last;
}

// Kind 0 reaches the default. In a report it can stand for the translation alone, since checkOne()
// asks for a mark in the source first.
QString punctuationName(char kind)
{
    switch (kind) {
    case '.':
        return QStringLiteral("a full stop");
    case '!':
        return QStringLiteral("an exclamation mark");
    case '?':
        return QStringLiteral("a question mark");
    case 'e':
        return QStringLiteral("an ellipsis");
    case 'q':
        return QStringLiteral("?! together");
    default:
        return QStringLiteral("no punctuation");
    }
}

// Returns the numbers as sorted text, so that two lists are equal when the same numbers occur
// equally often, in whatever order the sentence puts them. "3 of 12" gives "12", "3". Separators
// split a number: "1,000" gives "000" and "1".
QStringList numbersOf(QStringView text)
{
    QStringList numbers;
    QString current;
    for (const QChar c : text) {
        if (c.isDigit() && c.digitValue() >= 0) {
            // Rewritten as an ASCII digit, so that a full-width １２ in the source equals 12 in the
            // translation.
            current += QChar(u'0' + c.digitValue());
        } else if (!current.isEmpty()) {
            numbers << current;
            current.clear();
        }
    }
    // A number that ends the text has no following character to close it in the loop.
    if (!current.isEmpty())
        numbers << current;
    // Text order, not numeric order; that is enough for comparing two lists.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Tests one UTF-16 unit, so kanji stored as surrogate pairs are not matched. Punctuation such as 。
// and 「 lies outside the ranges and passes.
bool isJapanese(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 0x3040 && u <= 0x309F) ||                // hiragana
           (u >= 0x30A0 && u <= 0x30FF && u != 0x30FB) || // katakana, but its middle dot
           (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF) ||
           (u >= 0xF900 && u <= 0xFAFF) || u == 0x3005 || // kanji and 々
           (u >= 0xFF66 && u <= 0xFF9F);                  // half-width katakana
}

// The first word said twice in a row (case ignored), or an empty text.
QString doubledWord(QStringView text)
{
    QStringView previous;
    // True while nothing but white space has followed the previous word. "the the" is reported,
    // "no, no" is not, because the comma clears it. White space here includes the line feed, so a
    // word repeated across a line break is found too.
    bool onlySpaceBetween = false;
    int i = 0;
    const int size = int(text.size());
    while (i < size) {
        if (!text[i].isLetter()) {
            if (!text[i].isSpace())
                onlySpaceBetween = false;
            ++i;
            continue;
        }
        // A word begins with a letter and runs on over letters and combining marks; digits,
        // hyphens and apostrophes end it.
        int end = i;
        while (end < size && (text[end].isLetter() || text[end].isMark()))
            ++end;
        const QStringView word = text.mid(i, end - i);
        if (onlySpaceBetween && !previous.isEmpty() &&
            previous.compare(word, Qt::CaseInsensitive) == 0)
            return word.toString();
        previous = word;
        onlySpaceBetween = true;
        i = end;
    }
    return QString();
}

// Line feeds are written as a visible \n to keep the detail on one line. This happens before the
// length test, so each counts as two characters; a longer text is cut to 57 plus three dots, 60 in
// all.
QString quoted(QStringView text)
{
    QString shown = text.toString();
    shown.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    if (shown.size() > 60)
        shown = shown.left(57) + QStringLiteral("...");
    return QStringLiteral("“") + shown + QStringLiteral("”");
}

// An edited record counts as translated even when its text equals the source, so a text
// deliberately kept the same goes through the full set of checks.
bool isUntranslated(const RecordText &record)
{
    return !record.edited && RecordStatus::isUntranslatedText(record.source, record.translation);
}

// Runs the checks that need nothing but this record. The script and record numbers of the issues
// are left for the caller to fill in.
QVector<Issue> checkOne(const Settings &settings, QTextCodec *codec, const RecordText &record)
{
    QVector<Issue> issues;
    const auto add = [&issues](int check, const QString &detail) {
        Issue issue;
        issue.check = check;
        issue.detail = detail;
        issues << issue;
    };
    const bool untranslated = isUntranslated(record);
    const RecordStatus::Measure measure =
        RecordStatus::measure(codec, record.source, record.translation, record.edited);
    if (untranslated)
        add(Untranslated, QString());
    // With a limit of 156, a translation of 160 bytes reads "160 bytes, 4 over 156".
    if (measure.flags & RecordStatus::TooLong)
        add(TooLong, QStringLiteral("%1 bytes, %2 over %3")
                         .arg(measure.bytes)
                         .arg(measure.bytes - RecordByteLimit)
                         .arg(RecordByteLimit));
    if (measure.flags & RecordStatus::Unencodable) {
        // The closing line feed is added first, so that the search sees the text in the form the
        // script will hold.
        const UnencodableCharacters lost =
            findUnencodableCharacters(codec, withClosingLineFeed(record.translation));
        add(Unencodable, settings.substitutes
                             ? settings.substitutes->describeAll(lost.characters)
                                   .replace(QLatin1Char('\n'), QStringLiteral("; "))
                             : describeCharacters(lost.characters));
    }
    // The size and codec checks above apply to any text, but the rest compare source with
    // translation. On an untranslated record they would compare the source with itself and report
    // its own Japanese script.
    if (untranslated)
        return issues;

    const QStringView source = withoutClosingLineFeed(record.source);
    const QStringView translation = withoutClosingLineFeed(record.translation);
    if (settings.glossary) {
        // A term that occurs several times in the source is reported once.
        QVector<int> reported;
        for (const TermHit &hit : settings.glossary->find(record.source)) {
            const GlossaryTerm &term = settings.glossary->terms().at(hit.term);
            if (reported.contains(hit.term) || translationHoldsTerm(record.translation, term))
                continue;
            reported << hit.term;
            add(GlossaryTermMissing,
                term.term + QStringLiteral(" → ") + termForms(term).join(QStringLiteral(" | ")));
        }
    }
    const int sourceBreaks = lineBreaks(source);
    const int translationBreaks = lineBreaks(translation);
    if (sourceBreaks != translationBreaks)
        add(LineBreaks, QStringLiteral("%1 in the source, %2 in the translation")
                            .arg(sourceBreaks)
                            .arg(translationBreaks));
    // The emptiness test comes first because an empty view has no front or back character; an
    // empty text counts as having no space.
    const bool leadDiffers = (!source.isEmpty() && isSpace(source.front())) !=
                             (!translation.isEmpty() && isSpace(translation.front()));
    const bool trailDiffers = (!source.isEmpty() && isSpace(source.back())) !=
                              (!translation.isEmpty() && isSpace(translation.back()));
    if (leadDiffers || trailDiffers)
        add(Spaces, leadDiffers && trailDiffers ? QStringLiteral("at the beginning and the end")
                    : leadDiffers               ? QStringLiteral("at the beginning")
                                                : QStringLiteral("at the end"));
    // A source without final punctuation asks for nothing, so a translation may add a mark freely.
    // 。 against "." is the same kind; ！ against "." is reported.
    const char sourceKind = finalPunctuation(source);
    const char translationKind = finalPunctuation(translation);
    if (sourceKind && sourceKind != translationKind)
        add(Punctuation, QStringLiteral("the source ends in %1, the translation in %2")
                             .arg(punctuationName(sourceKind), punctuationName(translationKind)));
    const QString doubled = doubledWord(translation);
    if (!doubled.isEmpty())
        add(DoubledWord, QStringLiteral("“%1 %1”").arg(doubled));
    const QStringList sourceNumbers = numbersOf(source);
    const QStringList translationNumbers = numbersOf(translation);
    if (sourceNumbers != translationNumbers)
        add(Digits,
            QStringLiteral("%1 in the source, %2 in the translation")
                .arg(sourceNumbers.isEmpty() ? QStringLiteral("none")
                                             : sourceNumbers.join(QStringLiteral(" ")),
                     translationNumbers.isEmpty() ? QStringLiteral("none")
                                                  : translationNumbers.join(QStringLiteral(" "))));
    // Reports the first such character alone, with its position counted from 1 in UTF-16 units.
    const auto japanese = std::find_if(translation.begin(), translation.end(), isJapanese);
    if (japanese != translation.end())
        add(JapaneseScript, QStringLiteral("“%1” at %2")
                                .arg(*japanese)
                                .arg(int(japanese - translation.begin()) + 1));
    return issues;
}

QTextCodec *codecOf(const Settings &settings)
{
    return settings.codec ? settings.codec : QTextCodec::codecForName("Shift-JIS");
}

} // namespace

QString severityName(Severity severity)
{
    switch (severity) {
    case Severity::Error:
        return QStringLiteral("error");
    case Severity::Warning:
        return QStringLiteral("warning");
    default:
        return QStringLiteral("info");
    }
}

const QVector<Check> &checks()
{
    // A new check goes in here and in CheckId at the same position, or issues would carry another
    // check's name and severity.
    static const QVector<Check> list = {
        {QStringLiteral("untranslated"), Severity::Info,
         QStringLiteral("The record still shows its source text.")},
        {QStringLiteral("too-long"), Severity::Error,
         QStringLiteral("The translation takes more than 156 bytes in the codec as the script "
                        "will hold it, the line feed the record editor adds included.")},
        {QStringLiteral("unencodable"), Severity::Error,
         QStringLiteral("The translation holds characters the codec cannot encode (they would be "
                        "saved as \"?\"); the substitute of each is named.")},
        {QStringLiteral("inconsistent"), Severity::Warning,
         QStringLiteral("The same source is translated differently elsewhere in the game.")},
        {QStringLiteral("glossary"), Severity::Warning,
         QStringLiteral("A glossary term stands in the source, but none of its translations "
                        "stands in the translation.")},
        {QStringLiteral("line-breaks"), Severity::Warning,
         QStringLiteral("The translation has another number of line breaks than the source, the "
                        "closing line feed aside.")},
        {QStringLiteral("spaces"), Severity::Warning,
         QStringLiteral("The translation begins or ends with a space where the source does not, "
                        "or the other way round.")},
        {QStringLiteral("punctuation"), Severity::Warning,
         QStringLiteral("The source ends in 。, ！, ？ or … and the translation does not end in "
                        "the same kind (., !, ?, … or ...).")},
        {QStringLiteral("doubled-word"), Severity::Warning,
         QStringLiteral("The same word stands twice in a row in the translation.")},
        {QStringLiteral("digits"), Severity::Warning,
         QStringLiteral("The numbers written in digits differ between the source and the "
                        "translation.")},
        {QStringLiteral("japanese"), Severity::Warning,
         QStringLiteral("The translation still holds Japanese script (kana or kanji).")},
    };
    return list;
}

// The name must match exactly, case included. An unknown name gives -1, which must be tested
// before it is used as an index.
int checkNumber(const QString &name)
{
    const QVector<Check> &list = checks();
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].name == name)
            return i;
    }
    return -1;
}

QVector<Issue> checkRecord(const Settings &settings, const RecordText &record)
{
    return checkOne(settings, codecOf(settings), record);
}

QVector<Issue> checkScripts(const Settings &settings, const QVector<ScriptTexts> &scripts)
{
    // Resolved once, before the threads start, so that they share one codec.
    QTextCodec *const codec = codecOf(settings);
    // The records of all scripts in one row, cut into one stretch per thread.
    QVector<int> scriptStart;
    int total = 0;
    for (const ScriptTexts &script : scripts) {
        // Holds the number of each script's first record in the row. Scripts of 3, 0 and 2 records
        // give 0, 3, 3, 5, the last being the closing total.
        scriptStart << total;
        total += script.records.size();
    }
    scriptStart << total;
    const auto place = [&](int flat) {
        // The last script starting at or before flat is the one sought. With 0, 3, 3, 5, record 3
        // lands in script 2 as its record 0; the empty script 1 is passed over.
        const int script = int(std::upper_bound(scriptStart.begin(), scriptStart.end(), flat) -
                               scriptStart.begin()) -
                           1;
        return qMakePair(script, flat - scriptStart[script]);
    };
    // One thread for each 2000 records begun, up to the number set and at least one: 5000 records
    // with 8 allowed use 3.
    const int threads = std::max(1, std::min(settings.threads, total / 2000 + 1));
    // Sized before the threads start; each writes to its own element alone. The vector must not be
    // copied or resized while they run, as that could move or detach the elements under them.
    QVector<QVector<Issue>> parts(threads);
    const auto work = [&](int part) {
        // Computed in 64 bits so that the product cannot overflow. One stretch ends where the next
        // begins: 5000 records in 3 parts are cut at 1666 and 3333.
        const int from = int(qint64(total) * part / threads);
        const int to = int(qint64(total) * (part + 1) / threads);
        QVector<Issue> &out = parts[part];
        for (int flat = from; flat < to; ++flat) {
            const auto at = place(flat);
            const ScriptTexts &script = scripts[at.first];
            for (Issue &issue : checkOne(settings, codec, script.records[at.second])) {
                issue.script = at.first;
                issue.record = at.second;
                out << issue;
            }
        }
    };
    if (threads == 1) {
        work(0);
    } else {
        std::vector<std::thread> workers;
        for (int part = 1; part < threads; ++part)
            workers.emplace_back(work, part);
        // The calling thread does part 0 itself, so one worker fewer is started. The joins must
        // come before parts is read below.
        work(0);
        for (std::thread &worker : workers)
            worker.join();
    }

    // The translations of each source across the game, with how often each is used.
    struct Variants {
        // Distinct translations in order of first appearance, each with its number of records.
        QVector<QPair<QString, int>> translations;
    };
    QHash<QString, Variants> bySource;
    for (const ScriptTexts &script : scripts) {
        for (const RecordText &record : script.records) {
            if (isUntranslated(record))
                continue;
            // Key and translation both lose their closing line feed, so that a text differing in
            // nothing else is not another variant.
            Variants &variants = bySource[withoutClosingLineFeed(record.source).toString()];
            const QStringView translation = withoutClosingLineFeed(record.translation);
            auto found =
                std::find_if(variants.translations.begin(), variants.translations.end(),
                             [&](const QPair<QString, int> &v) { return v.first == translation; });
            if (found == variants.translations.end())
                variants.translations << qMakePair(translation.toString(), 1);
            else
                ++found->second;
        }
    }
    QVector<Issue> inconsistent;
    // A second pass, because the variants and their counts are complete only after the first one
    // has seen every script.
    for (int s = 0; s < scripts.size(); ++s) {
        const ScriptTexts &script = scripts[s];
        for (int r = 0; r < script.records.size(); ++r) {
            const RecordText &record = script.records[r];
            if (isUntranslated(record))
                continue;
            const auto variants =
                bySource.constFind(withoutClosingLineFeed(record.source).toString());
            if (variants == bySource.constEnd() || variants->translations.size() < 2)
                continue;
            // This record's text is one of two or more distinct variants, so others cannot end up
            // empty. If "Yes" stands in three records and "Yeah" in one, the latter gets:
            // elsewhere “Yes” (3 records).
            const QStringView own = withoutClosingLineFeed(record.translation);
            QStringList others;
            for (const auto &variant : variants->translations) {
                if (variant.first != own)
                    others << quoted(variant.first) +
                                  (variant.second > 1
                                       ? QStringLiteral(" (%1 records)").arg(variant.second)
                                       : QString());
            }
            Issue issue;
            issue.script = s;
            issue.record = r;
            issue.check = Inconsistent;
            issue.detail = QStringLiteral("elsewhere ") +
                           others.mid(0, 3).join(QStringLiteral(", ")) +
                           (others.size() > 3 ? QStringLiteral(", ...") : QString());
            inconsistent << issue;
        }
    }

    QVector<Issue> issues;
    for (QVector<Issue> &part : parts)
        issues << part;
    issues << inconsistent;
    // Stable because one record can have several glossary issues that compare equal; they stay in
    // the order they were found.
    std::stable_sort(issues.begin(), issues.end(), [](const Issue &a, const Issue &b) {
        if (a.script != b.script)
            return a.script < b.script;
        if (a.record != b.record)
            return a.record < b.record;
        return a.check < b.check;
    });
    QVector<Issue> kept;
    kept.reserve(issues.size());
    for (Issue &issue : issues) {
        // The marks belong to the script, so each issue needs its script and record numbers set by
        // now. Silenced issues stay in the result, flagged, if the settings ask for them.
        issue.silenced =
            scripts[issue.script].marks.isCheckSilenced(issue.record, issue.checkName());
        if (!issue.silenced || settings.keepSilenced)
            kept << issue;
    }
    return kept;
}

// Silenced issues are left out of the counts even when checkScripts() was told to keep them, so
// the sum can be smaller than the list.
Tally tally(const QVector<Issue> &issues)
{
    Tally counts;
    for (const Issue &issue : issues) {
        if (issue.silenced)
            continue;
        switch (issue.severity()) {
        case Severity::Error:
            ++counts.errors;
            break;
        case Severity::Warning:
            ++counts.warnings;
            break;
        default:
            ++counts.infos;
        }
    }
    return counts;
}

} // namespace QualityChecks
