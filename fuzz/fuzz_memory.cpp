// Arbitrary bytes as every file of the translation memory's side: a TMX file, a glossary (CSV,
// or a TBX termbase imported into it) and a table of character substitutes. What is read is written
// again and read back the same; the pairs read also go into a memory, whose matches for each source
// find it exactly.
#include "FuzzSupport.h"

#include "script/CharacterSubstitutes.h"
#include "script/Glossary.h"
#include "script/Tbx.h"
#include "script/Tmx.h"
#include "script/TranslationMemory.h"

using namespace FuzzSupport;

namespace {

// A refused input only has to carry an error text. An accepted one must survive a write and a
// second read with its pairs in the same order, since they are compared index by index.
void checkTmx(const QByteArray &data)
{
    TmxDocument document;
    QString error;
    if (!readTmx(data, &document, &error)) {
        FUZZ_CHECK(!error.isEmpty(), "a refused TMX file says why");
        return;
    }
    QByteArray written;
    FUZZ_CHECK(writeTmx(document, &written, &error), "what was read can be written");
    TmxDocument again;
    // The second read is given the target language held by the first document, so that both reads
    // take the same side of each pair as the translation.
    FUZZ_CHECK(readTmx(ExactBytes(written).view(), &again, &error, document.targetLanguage),
               "a written TMX file reads again");
    // This has to come before the loop, which indexes the second list with the first one's
    // positions.
    FUZZ_CHECK(again.entries.size() == document.entries.size(), "every pair written is read");
    for (int i = 0; i < document.entries.size(); ++i) {
        FUZZ_CHECK_EQUAL(again.entries[i].source, document.entries[i].source, "TMX source");
        FUZZ_CHECK_EQUAL(again.entries[i].translation, document.entries[i].translation,
                         "TMX translation");
        FUZZ_CHECK_EQUAL(again.entries[i].origin, document.entries[i].origin, "TMX origin");
    }
    TranslationMemory memory;
    // At most the first 64 pairs go in, which bounds the lookups below; a shorter list is taken
    // whole.
    memory.addEntries(document.entries.mid(0, 64));
    for (const MemoryEntry &entry : document.entries.mid(0, 64)) {
        // A pair with no translation, or whose two sides give the same key, is not required to be
        // found.
        if (entry.translation.isEmpty() ||
            TranslationMemory::key(entry.translation) == TranslationMemory::key(entry.source))
            continue;
        const QVector<MemoryMatch> found = memory.matches(entry.source);
        FUZZ_CHECK(!found.isEmpty() && found.first().exact, "a stored pair matches exactly");
        for (const MemoryMatch &match : found)
            FUZZ_CHECK(match.percent >= 0 && match.percent <= 100, "a percent stays a percent");
    }
}

void checkGlossary(const QByteArray &data)
{
    Glossary glossary;
    QString error;
    if (!readGlossaryCsv(data, &glossary, &error)) {
        FUZZ_CHECK(!error.isEmpty(), "a refused glossary says why");
        return;
    }
    Glossary again;
    // The temporary ExactBytes lives until the whole expression ends, so its view stays valid
    // throughout the read.
    FUZZ_CHECK(readGlossaryCsv(ExactBytes(writeGlossaryCsv(glossary)).view(), &again, &error),
               "a written glossary reads again");
    FUZZ_CHECK(again.terms() == glossary.terms(), "a glossary written and read keeps its terms");
    // A term's own text may contain other terms too: with "ab" and "abc" listed, a hit for "ab" in
    // "abc" has position 0 and length 2, and 0 + 2 <= 3 holds.
    for (const GlossaryTerm &term : glossary.terms().mid(0, 16)) {
        for (const TermHit &hit : glossary.find(term.term)) {
            FUZZ_CHECK(hit.position >= 0 && hit.position + hit.length <= term.term.size(),
                       "a term found lies inside the text");
            FUZZ_CHECK_EQUAL(term.term.mid(hit.position, hit.length),
                             glossary.terms().at(hit.term).term, "the term found is the term");
        }
    }
}

void checkTbx(const QByteArray &data)
{
    Glossary glossary;
    // One term is present beforehand, so a refused import that cleared or altered the glossary
    // would show.
    glossary.addTerm({QStringLiteral("kept"), QStringLiteral("x"), QString()});
    const QVector<GlossaryTerm> before = glossary.terms();
    QString error;
    int added = -1;
    if (!readGlossaryTbx(data, &glossary, &error, QStringLiteral("ja"), QStringLiteral("ru"),
                         &added)) {
        FUZZ_CHECK(!error.isEmpty(), "a refused termbase says why");
        FUZZ_CHECK(glossary.terms() == before, "a refused termbase leaves the glossary");
        return;
    }
    // The starting -1 fails here if a successful import never sets the count. With 1 term before
    // and 3 counted, any size up to 4 passes.
    FUZZ_CHECK(added >= 0 && glossary.size() <= before.size() + added,
               "a termbase adds at most the terms it counts");
    for (const GlossaryTerm &term : glossary.terms())
        FUZZ_CHECK(!term.term.isEmpty(), "no empty term is imported");
}

void checkSubstitutes(const QByteArray &data)
{
    CharacterSubstitutes table;
    QString error;
    if (!readSubstitutesCsv(data, &table, &error)) {
        FUZZ_CHECK(!error.isEmpty(), "a refused table says why");
        return;
    }
    CharacterSubstitutes again;
    FUZZ_CHECK(readSubstitutesCsv(ExactBytes(writeSubstitutesCsv(table)).view(), &again, &error),
               "a written table reads again");
    FUZZ_CHECK(again == table, "a table written and read keeps its substitutes");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    codecNamed("UTF-8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    // The array refers to the fuzzer's buffer without copying it, so it must not outlive this
    // call.
    const QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), int(size));
    // Each check gets the same bytes and returns only from itself when its format refuses them, so
    // the others still run.
    checkTmx(data);
    checkGlossary(data);
    checkTbx(data);
    checkSubstitutes(data);
    return 0;
}
