#pragma once

#include <QByteArray>
#include <QString>

class DatObject;

// A text patch stores the localized texts in the order of their entries and reads them back in
// record order, so the entries must cover the records from the first one without a gap. Stepping
// one record at a time keeps it so; a jump or a change further down first gives every record
// before it its entry (a copy of its source, as showing it would).
void fillLocalizedTextsThrough(DatObject &datObject, int command);

// The text patch of the model with a text for every record, in record order: a record without an
// entry, or whose text is its source apart from the closing line feed, gets its source text
// exactly, which reads as untranslated. Loading it back into the same script finds one text for
// each record. The model itself keeps its entries, so that a
// script saved from it still copies the records nobody touched from their bytes as read.
bool buildTextPatchOfEveryRecord(const DatObject &datObject, QByteArray *out, QString *error);
