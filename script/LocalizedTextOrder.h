#pragma once

class DatObject;

// A text patch stores the localized texts in the order of their entries and reads them back in
// record order, so the entries must cover the records from the first one without a gap. Stepping
// one record at a time keeps it so; a jump or a change further down first gives every record
// before it its entry (a copy of its source, as showing it would).
void fillLocalizedTextsThrough(DatObject &datObject, int command);
