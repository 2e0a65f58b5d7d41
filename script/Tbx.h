#pragma once

#include <QByteArray>
#include <QString>

class Glossary;

// Terms from a TBX termbase (TBX 2 "martif" with termEntry/langSet/tig or ntig, and TBX 3
// "tbx" with conceptEntry/langSec/termSec). The source language is the one wanted when the file
// has it, else the file's own xml:lang, else the first language of the first entry; the target
// is the one wanted, else the first other language of each entry (languages compare by their
// primary tag, "ja" matches "ja-JP"). Each source term of an entry becomes a glossary term whose
// translation names the entry's target terms as forms ("Алан|Алана"); the entry's notes and
// definitions become the note. Entries without a source term are skipped; those without a
// target term keep an empty translation. The terms are added to the glossary (a term it already
// has is replaced); added receives how many. False plus an error naming the line when the file
// is not well-formed XML or not a termbase; the glossary is then unchanged.
bool readGlossaryTbx(const QByteArray &data, Glossary *glossary, QString *error,
                     const QString &sourceLanguage = QString(),
                     const QString &targetLanguage = QString(), int *added = nullptr);
