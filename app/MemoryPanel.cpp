/*
 * Feeds a document's translations into a translation memory and turns that memory back into
 * suggestions, fills and pre-translations written to the document. Edits arrive through the
 * document's signals, are stored under a per-record origin and may schedule a refresh. showRecord
 * sets the current record, may raise a fill offer for the one just left, and has refresh rebuild
 * the view. The match list and the table rows share one index, which the shortcuts also use, so
 * both must be rebuilt together. The free functions at the end work without a panel; those that
 * change several records gather a list of changes first and hand it over in one changeRecords
 * call.
 */
#include "app/MemoryPanel.h"

#include "app/MessageBox.h"
#include "app/Questions.h"
#include "script/Encodability.h"
#include "script/Messages.h"
#include "script/TranslationDocument.h"

#include <QAction>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextCodec>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// HTML would collapse a line feed into a space, so it is drawn as a visible sign and the text
// stays on one line.
QString escaped(const QString &text)
{
    QString html = text.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QStringLiteral("⏎"));
    return html;
}

// The text with the spans on a yellow ground.
QString highlighted(const QString &text, const QVector<TextSpan> &spans)
{
    // Spans count characters of the raw text, so each piece is cut first and escaped afterwards.
    // With "a<b" and a span at 1 of length 1, the pieces are "a", a yellow "&lt;" and "b". The
    // spans must be in ascending order and must not overlap, since "at" only moves forward.
    QString html;
    int at = 0;
    for (const TextSpan &span : spans) {
        html += escaped(text.mid(at, span.start - at));
        html += QStringLiteral("<span style=\"background-color:#ffe066\">") +
                escaped(text.mid(span.start, span.length)) + QStringLiteral("</span>");
        at = span.start + span.length;
    }
    return html + escaped(text.mid(at));
}

// QSettings can be neither copied nor moved, so returning one by value relies on C++17 building it
// directly in the caller. The temporary writes pending changes out when it is destroyed at the end
// of the caller's statement.
QSettings userSettings()
{
    return QSettings(QStringLiteral("Zelvar"), QStringLiteral("zelvar-tool"));
}

} // namespace

// Builds the widgets first and connects them afterwards, so that setting initial values triggers
// nothing. Qt::Window makes the panel a separate window even when it has a parent. Records already
// in the document are not read here: they reach the memory at recordsReset or by a call of
// takeDocumentIntoMemory.
MemoryPanel::MemoryPanel(TranslationDocument *document, TranslationMemory *memory,
                         Glossary *glossary, QWidget *parent)
    : QWidget(parent, Qt::Window), document(document), memory(memory), glossary(glossary)
{
    setObjectName(QStringLiteral("memoryPanel"));
    setWindowTitle(tr("Translation memory"));
    auto *layout = new QVBoxLayout(this);
    source = new QTextEdit(this);
    source->setObjectName(QStringLiteral("memorySource"));
    source->setReadOnly(true);
    source->setMaximumHeight(70);
    layout->addWidget(source);
    terms = new QLabel(this);
    terms->setObjectName(QStringLiteral("memoryTerms"));
    terms->setWordWrap(true);
    layout->addWidget(terms);
    auto *termRow = new QHBoxLayout;
    termTranslation = new QLineEdit(this);
    termTranslation->setObjectName(QStringLiteral("termTranslation"));
    termTranslation->setPlaceholderText(tr("translation of the selected term"));
    addTerm = new QPushButton(tr("Add term"), this);
    addTerm->setObjectName(QStringLiteral("addTerm"));
    termRow->addWidget(termTranslation, 1);
    termRow->addWidget(addTerm);
    auto *thresholdLabel = new QLabel(tr("Fuzzy matches from"), this);
    thresholdBox = new QSpinBox(this);
    thresholdBox->setObjectName(QStringLiteral("memoryThreshold"));
    thresholdBox->setRange(1, 99);
    thresholdBox->setSuffix(QStringLiteral(" %"));
    // Falls back to 75 when nothing is stored. The range set above clamps a stored value, so 150
    // becomes 99. The valueChanged connection is made further down, so loading neither saves the
    // value again nor calls refresh before the table exists.
    thresholdBox->setValue(userSettings().value(QStringLiteral("memory/threshold"), 75).toInt());
    termRow->addSpacing(12);
    termRow->addWidget(thresholdLabel);
    termRow->addWidget(thresholdBox);
    layout->addLayout(termRow);

    fillBar = new QWidget(this);
    fillBar->setObjectName(QStringLiteral("fillBar"));
    auto *fillRow = new QHBoxLayout(fillBar);
    fillRow->setContentsMargins(0, 0, 0, 0);
    fillLabel = new QLabel(fillBar);
    fillLabel->setObjectName(QStringLiteral("fillLabel"));
    auto *fill = new QPushButton(tr("Fill them (needs review)"), fillBar);
    fill->setObjectName(QStringLiteral("fillNeedsReview"));
    auto *fillFinal = new QPushButton(tr("Fill them as final"), fillBar);
    fillFinal->setObjectName(QStringLiteral("fillFinal"));
    auto *dismiss = new QPushButton(tr("No"), fillBar);
    dismiss->setObjectName(QStringLiteral("fillDismiss"));
    fillRow->addWidget(fillLabel, 1);
    fillRow->addWidget(fill);
    fillRow->addWidget(fillFinal);
    fillRow->addWidget(dismiss);
    fillBar->hide();
    layout->addWidget(fillBar);

    table = new QTableWidget(0, 5, this);
    table->setObjectName(QStringLiteral("memoryMatches"));
    table->setHorizontalHeaderLabels(
        {tr("Key"), tr("Match"), tr("Source"), tr("Translation"), tr("Uses")});
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Source and translation share the spare width; refresh fits the three narrow columns to their
    // contents.
    table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    layout->addWidget(table, 1);
    resize(760, 420);

    // The shortcuts count from 1 and the rows from 0: Ctrl+3 calls insertMatch(2). The lambda
    // copies n because the loop variable is gone by the time the action fires.
    for (int n = 1; n <= 9; ++n) {
        auto *action = new QAction(tr("Insert match %1").arg(n), this);
        action->setShortcut(QKeySequence(Qt::CTRL | (Qt::Key_0 + n)));
        // The shortcut acts only while the focus is in this panel or one of its children, so the
        // same keys stay free in other windows.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, [this, n] { insertMatch(n - 1); });
        addAction(action);
    }
    connect(table, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { insertMatch(row); });
    // setThreshold changes the same spin box, so a value set from code is saved and refreshed just
    // like one the user picks.
    connect(thresholdBox, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int value) {
        userSettings().setValue(QStringLiteral("memory/threshold"), value);
        refresh();
    });
    connect(addTerm, &QPushButton::clicked, this, &MemoryPanel::addTermFromSelection);
    connect(fill, &QPushButton::clicked, this, [this] { fillOthers(false); });
    connect(fillFinal, &QPushButton::clicked, this, [this] { fillOthers(true); });
    // Both lists must be emptied along with hiding the bar, because isFillOffered looks at the
    // lists and not at the bar.
    connect(dismiss, &QPushButton::clicked, this, [this] {
        fillTargets.clear();
        gameTargets.clear();
        fillBar->hide();
    });
    // With an interval of zero the timer fires once control is back in the event loop. Many record
    // changes made in one go restart the same timer and so cost a single refresh.
    refreshLater.setSingleShot(true);
    refreshLater.setInterval(0);
    connect(&refreshLater, &QTimer::timeout, this, &MemoryPanel::refresh);
    connect(document, &TranslationDocument::recordTextChanged, this, &MemoryPanel::recordChanged);
    // Command indices kept from before the reset may name other records now, so the current record
    // and the offer are dropped before anything reads them. The panel then stays empty until the
    // next showRecord.
    connect(document, &TranslationDocument::recordsReset, this, [this] {
        current = -1;
        fillTargets.clear();
        gameTargets.clear();
        fillBar->hide();
        takeDocumentIntoMemory();
        refresh();
    });
}

MemoryPanel::~MemoryPanel() = default;

// Only stores the function. Translations already handed to the memory are not sent again under the
// new name, so set it before the document is taken in.
void MemoryPanel::setScriptNamer(const std::function<QString(const QString &)> &namer)
{
    scriptNamer = namer;
}

// Builds the identity under which a record's translation is stored. refresh excludes the shown
// record by the same string, so both sides must get it from here. The path stands in when there is
// no namer or the namer returns an empty name.
QString MemoryPanel::origin(int command) const
{
    const QString path = document->scriptPath();
    const QString named = scriptNamer ? scriptNamer(path) : QString();
    const QString name = named.isEmpty() ? path : named;
    return recordOrigin(name, document->recordNumber(command));
}

void MemoryPanel::takeDocumentIntoMemory()
{
    // One time is taken for the whole batch, so records taken in together carry the same
    // timestamp.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const int command : document->recordCommands()) {
        if (document->isTranslated(command))
            memory->setRecordTranslation(origin(command), document->sourceText(command),
                                         document->text(command), now);
    }
}

void MemoryPanel::recordChanged(int command)
{
    // The signal may name a command that is not a record. For a record the text is passed on
    // without asking isTranslated, unlike in takeDocumentIntoMemory, so an edit that takes a
    // translation back reaches the memory too.
    if (!document->isRecord(command))
        return;
    memory->setRecordTranslation(origin(command), document->sourceText(command),
                                 document->text(command), QDateTime::currentDateTimeUtc());
    // The record's own matches do not change by its typing; another's translation may change
    // them. A step of many records (a pre-translation) shows them anew once.
    if (command != current)
        refreshLater.start();
}

int MemoryPanel::threshold() const
{
    return thresholdBox->value();
}

// The spin box clamps the value to 1 to 99, and its change signal does the saving and the refresh.
// Setting the value it already has emits nothing.
void MemoryPanel::setThreshold(int percent)
{
    thresholdBox->setValue(percent);
}

void MemoryPanel::showRecord(int command)
{
    // The old index is kept because the offer concerns the record being left, while refresh needs
    // the new one. A command that is not a record counts as -1. Showing the same record again
    // leaves a standing offer alone, and so does a move from no record to one.
    const int left = current;
    current = document->isRecord(command) ? command : -1;
    if (left != current && left >= 0 && document->isRecord(left))
        offerFill(left);
    refresh();
}

// Rebuilds matches, table, source view and term list from the current record. Row n of the table
// must stay matches[n], since insertMatch takes the row as its index; sorting the table would
// break that.
void MemoryPanel::refresh()
{
    // A refresh still waiting on the timer would only repeat this one.
    refreshLater.stop();
    matches.clear();
    table->setRowCount(0);
    if (current < 0) {
        source->clear();
        terms->clear();
        return;
    }
    const QString text = document->sourceText(current);
    MatchOptions options;
    options.threshold = threshold();
    // Without this the record's own stored translation would come back as a match for itself.
    options.excludeOrigin = origin(current);
    matches = memory->matches(text, options);
    table->setRowCount(matches.size());
    for (int row = 0; row < matches.size(); ++row) {
        const MemoryMatch &match = matches.at(row);
        const auto item = [](const QString &value) {
            auto *cell = new QTableWidgetItem(value);
            cell->setToolTip(value);
            return cell;
        };
        // Rows from the tenth on have no shortcut and are reached by double click.
        table->setItem(row, 0, item(row < 9 ? QStringLiteral("Ctrl+%1").arg(row + 1) : QString()));
        table->setItem(row, 1,
                       item(match.exact ? tr("exact") : QStringLiteral("%1 %").arg(match.percent)));
        auto *sourceLabel = new QLabel(highlighted(match.source, match.sourceDifferences));
        // The format is set outright because automatic detection could take a source without
        // highlights for plain text and show "A & B" as "A &amp; B".
        sourceLabel->setTextFormat(Qt::RichText);
        sourceLabel->setToolTip(match.origin);
        table->setItem(row, 2, item(QString()));
        table->setCellWidget(row, 2, sourceLabel);
        table->setItem(row, 3, item(match.translation));
        table->setItem(row, 4, item(QString::number(match.uses)));
    }
    table->resizeColumnToContents(0);
    table->resizeColumnToContents(1);
    table->resizeColumnToContents(4);

    // The source with its glossary terms.
    QString html;
    // "at" marks the end of the part already written. As in highlighted, hits must come in
    // ascending order without overlap, and their positions count characters of the raw source.
    int at = 0;
    QStringList beside;
    for (const TermHit &hit : glossary->find(text)) {
        html += escaped(text.mid(at, hit.position - at));
        html += QStringLiteral("<span style=\"background-color:#c8e6ff\">") +
                escaped(text.mid(hit.position, hit.length)) + QStringLiteral("</span>");
        at = hit.position + hit.length;
        // hit.term is an index into the glossary's term list, valid only while the glossary stays
        // as it was when find ran.
        const GlossaryTerm &term = glossary->terms().at(hit.term);
        const QString line =
            term.term + QStringLiteral(" → ") +
            (term.translation.isEmpty() ? tr("(no translation yet)") : term.translation) +
            (term.note.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(term.note));
        // A term that occurs twice in the source is highlighted twice but listed once.
        if (!beside.contains(line))
            beside << line;
    }
    html += escaped(text.mid(at));
    source->setHtml(html);
    terms->setText(beside.join(QLatin1Char('\n')));
}

bool MemoryPanel::insertMatch(int index)
{
    // A shortcut beyond the last match ends here: Ctrl+5 with three matches changes nothing.
    if (current < 0 || index < 0 || index >= matches.size())
        return false;
    QString text = matches.at(index).translation;
    // The record keeps its own closing line feed, as the editor stores it.
    if (document->text(current).endsWith(QLatin1Char('\n')) && !text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    return document->setText(current, text, tr("Insert match"));
}

void MemoryPanel::offerFill(int leftCommand)
{
    // The former offer is withdrawn before any test, so leaving an untranslated record also ends
    // an offer made for an earlier one.
    fillTargets.clear();
    gameTargets.clear();
    fillBar->hide();
    if (!document->isTranslated(leftCommand))
        return;
    // Sources are compared by their memory key and not as raw text, and gameFill.find expects the
    // same key.
    const QString sourceKey = TranslationMemory::key(document->sourceText(leftCommand));
    for (const int command : document->recordCommands()) {
        if (command != leftCommand && !document->isTranslated(command) &&
            TranslationMemory::key(document->sourceText(command)) == sourceKey)
            fillTargets << command;
    }
    // The function is empty unless setGameFill supplied one, and calling an empty std::function
    // throws.
    if (gameFill.find)
        gameTargets = gameFill.find(sourceKey);
    if (fillTargets.isEmpty() && gameTargets.isEmpty())
        return;
    // Only the index is kept. fillOthers reads the translation when the button is pressed, so an
    // edit made after the offer counts, while the label keeps the wording of the moment it was
    // shown.
    fillSource = leftCommand;
    // The offer stays while the next record is on screen, so it names the line it is about.
    const auto shortened = [](const QString &text) {
        // simplified() folds line feeds and runs of spaces into single spaces. A line of 40
        // characters stays whole; one of 41 becomes its first 39 and an ellipsis, again 40.
        constexpr int Shown = 40;
        const QString line = TranslationMemory::key(text).simplified();
        return line.size() > Shown ? line.left(Shown - 1) + QChar(0x2026) : line;
    };
    // All three values go into one arg call, which replaces the markers in a single pass, so a
    // "%2" inside a game text is not taken for a marker.
    fillLabel->setText(QStringLiteral("%1: «%2» → «%3»")
                           .arg(fillOfferText(), shortened(document->sourceText(leftCommand)),
                                shortened(document->text(leftCommand))));
    fillBar->show();
}

bool MemoryPanel::isFillOffered() const
{
    return !fillTargets.isEmpty() || !gameTargets.isEmpty();
}

QString MemoryPanel::fillOfferText() const
{
    // Counts this document and the other scripts together: two records here and three elsewhere
    // read as "5 other records".
    const int others = fillTargets.size() + gameTargets.size();
    if (others == 0)
        return QString();
    return others == 1 ? tr("1 other record has this source")
                       : tr("%1 other records have this source").arg(others);
}

// Takes the offer up in two parts: targets in this document go through changeRecords, those in
// other scripts through gameFill.write. The result is the sum of what both report. Returns 0 when
// nothing is offered or the source command is no longer a record.
int MemoryPanel::fillOthers(bool final)
{
    if (!isFillOffered() || !document->isRecord(fillSource))
        return 0;
    // The closing line feed is added below for each target that needs one, without testing whether
    // the text already has it, so this relies on the key form ending without one.
    const QString translation = TranslationMemory::key(document->text(fillSource));
    QVector<GameReplacement> inGame;
    // Swapping empties the member list at once, so the offer in the other scripts is already gone
    // when the writing starts.
    inGame.swap(gameTargets);
    for (GameReplacement &change : inGame) {
        change.after = translation;
        if (change.before.endsWith(QLatin1Char('\n')))
            change.after += QLatin1Char('\n');
        change.needsReview = !final;
    }
    QVector<RecordChange> changes;
    for (const int command : qAsConst(fillTargets)) {
        RecordChange change;
        change.command = command;
        change.text = translation;
        // The target is untranslated, so either its source or its present text can show that it
        // closes with a line feed.
        if (document->sourceText(command).endsWith(QLatin1Char('\n')) ||
            document->text(command).endsWith(QLatin1Char('\n')))
            change.text += QLatin1Char('\n');
        if (!final) {
            change.changesReview = true;
            // Starts from the record's present review so that only the needsReview mark changes. A
            // final fill skips this block and requests no change of the review.
            change.review = document->review(command);
            change.review.needsReview = true;
        }
        changes << change;
    }
    // Cleared before the document changes, so code reacting to the change signals no longer sees
    // an offer.
    fillTargets.clear();
    fillBar->hide();
    int filled = 0;
    // An empty list is not passed on; this happens when all the targets lie in other scripts.
    if (!changes.isEmpty())
        filled = document->changeRecords(final ? tr("Fill records of the same source")
                                               : tr("Fill records of the same source, to review"),
                                         changes);
    // The other scripts' patches are written at once, each script as a step of its own.
    if (!inGame.isEmpty() && gameFill.write)
        filled += gameFill.write(inGame, final);
    return filled;
}

// Searches the glossary anew instead of keeping the hits of the last refresh, so it reflects terms
// added since.
QVector<TermHit> MemoryPanel::shownTerms() const
{
    return current < 0 ? QVector<TermHit>() : glossary->find(document->sourceText(current));
}

QString MemoryPanel::termsText() const
{
    return terms->text();
}

bool MemoryPanel::addTermFromSelection()
{
    // The selection has to be read before refresh, which replaces the content of the view and the
    // selection with it.
    const QString term = source->textCursor().selectedText().trimmed();
    if (term.isEmpty()) {
        showMessage(tr("Select the term in the source first."));
        return false;
    }
    // The translation may be empty; the term list then shows the term as having none yet. The
    // third field is the note.
    glossary->addTerm({term, termTranslation->text().trimmed(), QString()});
    termTranslation->clear();
    emit glossaryChanged();
    refresh();
    return true;
}

// records[i] is built from commands[i], and a fill names its record by that position. With
// commands 4, 9 and 12, a fill for record 1 goes to command 9. Translated records are therefore
// passed along with a false flag; leaving them out would shift the positions.
int preTranslateDocument(TranslationDocument &document, const TranslationMemory &memory,
                         const PreTranslateOptions &options, PreTranslateSummary *summary)
{
    const QVector<int> &commands = document.recordCommands();
    QVector<PreTranslateRecord> records;
    records.reserve(commands.size());
    for (const int command : commands)
        records << PreTranslateRecord{document.sourceText(command),
                                      !document.isTranslated(command)};
    const QVector<PreTranslateFill> fills = preTranslate(memory, records, options, summary);
    QVector<RecordChange> changes;
    for (const PreTranslateFill &fill : fills) {
        RecordChange change;
        change.command = commands.at(fill.record);
        change.text = fill.translation;
        // The record keeps the closing line feed the editor gives every text.
        if (document.text(change.command).endsWith(QLatin1Char('\n')) &&
            !change.text.endsWith(QLatin1Char('\n')))
            change.text += QLatin1Char('\n');
        // Copies the present review and sets one mark, so the other review data of the record is
        // kept.
        change.changesReview = true;
        change.review = document.review(change.command);
        change.review.needsReview = true;
        changes << change;
    }
    // Returns before changeRecords, so a run that finds nothing asks the document for no step.
    if (changes.isEmpty())
        return 0;
    return document.changeRecords(QObject::tr("Pre-translate"), changes);
}

QString substitutesTooltip(const QString &text, QTextCodec *codec,
                           const CharacterSubstitutes &substitutes)
{
    // A text the codec can hold completely gives an empty tooltip.
    const UnencodableCharacters lost = findUnencodableCharacters(codec, text);
    if (lost.isEmpty())
        return QString();
    return substitutes.describeAll(lost.characters);
}

bool applySubstitutes(TranslationDocument &document, int command, QTextCodec *codec,
                      const CharacterSubstitutes &substitutes)
{
    if (!document.isRecord(command))
        return false;
    const QString before = document.text(command);
    int replaced = 0;
    const QString after = substitutes.apply(before, codec, &replaced);
    // Zero covers two cases: the codec can hold the whole text, or none of the characters it
    // cannot hold has a substitute. Either way the user gets a message instead of a question.
    if (replaced == 0) {
        showMessage(QObject::tr("The translation holds no character that has a substitute."));
        return false;
    }
    // The number goes in first and the three texts together in one call, so a percent sign in a
    // translation is not read as a marker. Trimming affects only the question; setText receives
    // the full text.
    const QString question =
        QObject::tr("Replace %1 characters?\n\n%2\n\nBefore: %3\nAfter: %4")
            .arg(replaced)
            .arg(substitutesTooltip(before, codec, substitutes), before.trimmed(), after.trimmed());
    if (!Questions::confirm(question))
        return false;
    return document.setText(command, after, QObject::tr("Substitute characters"));
}

// Works in two passes: the first only collects changes and counts, the second writes them after
// the user agrees. Until then the document is untouched, so a "no" needs nothing undone.
int applySubstitutesToAll(TranslationDocument &document, QTextCodec *codec,
                          const CharacterSubstitutes &substitutes)
{
    QVector<RecordChange> changes;
    QVector<char32_t> replacedCharacters;
    int replacedTotal = 0;
    for (const int command : document.recordCommands()) {
        if (!document.isTranslated(command))
            continue;
        const QString before = document.text(command);
        int replaced = 0;
        const QString after = substitutes.apply(before, codec, &replaced);
        if (replaced == 0)
            continue;
        // Gathers each replaced character once, in the order first met, for the list in the
        // question. Characters without a substitute stay in the text and are left out of that
        // list.
        for (const char32_t lost : findUnencodableCharacters(codec, before).characters) {
            if (substitutes.has(lost) && !replacedCharacters.contains(lost))
                replacedCharacters << lost;
        }
        // Counts occurrences, not distinct characters: three in one record and two in another ask
        // to replace 5 characters in 2 records.
        replacedTotal += replaced;
        RecordChange change;
        change.command = command;
        // Only the text is set, so no change of the record's review is requested.
        change.text = after;
        changes << change;
    }
    if (changes.isEmpty()) {
        showMessage(QObject::tr("No translation holds a character that has a substitute."));
        return 0;
    }
    // The description goes in last, after both numbers, so that a percent sign among the listed
    // characters cannot be taken for a marker.
    const QString question = QObject::tr("Replace %1 characters in %2 records?\n\n%3")
                                 .arg(replacedTotal)
                                 .arg(changes.size())
                                 .arg(substitutes.describeAll(replacedCharacters));
    if (!Questions::confirm(question))
        return 0;
    return document.changeRecords(QObject::tr("Substitute characters"), changes);
}
