/*
 * Builds the results pane: a hidden problem label above a horizontal splitter, with the results
 * table on the left and, on the right, a vertical splitter holding the outcomes table over the
 * read-only lab comments. ShowSample runs the configuration's pane query for one UUID. It decodes
 * the results and reads the outcomes in separate try blocks and gathers every failure into the
 * problem label instead of throwing, so whatever could be read is still shown. The constructor,
 * Clear and ShowSample all fill both models with tables of the right fields, even when empty.
 * showTables re-applies the configured columns after each table is set.
 */
#include "samples/ui/browser/SampleBrowserResultsPane.h"

#include "base/VarnexError.h"
#include "data/ResultBlobs.h"
#include "gui/DataTableModel.h"
#include "store/SqlUtil.h"

#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// A bold label used as the title above each grid.
QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

// The columns of the table the view shows, in their order and with their captions; every other
// column of the model is hidden.
void showTableColumns(QTableView *view, DataTableModel *model, const QList<GridColumnDef> &columns)
{
    QHeaderView *h = view->horizontalHeader();
    // Every column starts hidden, so a field of the model that the configuration does not name
    // stays out of sight.
    for (int c = 0; c < model->columnCount(); ++c)
        view->setColumnHidden(c, true);
    int position = 0;
    // Each configured field that the model has takes the next visual position. A field the model
    // lacks takes none: with defs A (absent), B and C, B goes to position 0 and C to position 1.
    for (const GridColumnDef &def : columns) {
        const int c = model->table().indexOf(def.field);
        if (c < 0)
            continue;
        model->setHeaderCaption(def.field, def.caption);
        // moveSection works on visual indexes, and each earlier move shifts the others, so the
        // column's current visual index is looked up anew each time.
        h->moveSection(h->visualIndex(c), position++);
        // A def marked not visible still takes its visual slot and is then hidden.
        view->setColumnHidden(c, !def.visible);
        if (def.visible)
            view->resizeColumnToContents(c);
    }
}

} // namespace

SampleBrowserResultsPane::SampleBrowserResultsPane(const SampleBrowserConfig &config,
                                                   std::function<QSqlDatabase()> database, QWidget *parent)
    : QWidget(parent), m_config(config), m_database(std::move(database))
{
    setObjectName(QStringLiteral("pnlResultsPane"));
    memResults = new DataTableModel(this);
    memResults->setObjectName(QStringLiteral("memResults"));
    memOutcomes = new DataTableModel(this);
    memOutcomes->setObjectName(QStringLiteral("memOutcomes"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(4);

    lblPaneProblem = new QLabel(this);
    lblPaneProblem->setObjectName(QStringLiteral("lblPaneProblem"));
    lblPaneProblem->setWordWrap(true);
    lblPaneProblem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblPaneProblem->setStyleSheet(QStringLiteral("QLabel { background: #fdecea; color: #8a1c12; border: 1px solid #e0a39c; "
                                                 "padding: 4px; }"));
    lblPaneProblem->hide();
    layout->addWidget(lblPaneProblem);

    pnlResults = new QSplitter(Qt::Horizontal, this);
    pnlResults->setObjectName(QStringLiteral("pnlResults"));
    pnlResults->setChildrenCollapsible(false);

    // The results box is added to pnlResults first, so it is index 0 for the stretch factors set
    // below.
    grdResults = titledTable(QStringLiteral("Results"), "grdResults", memResults, pnlResults);

    splOutcome = new QSplitter(Qt::Vertical, pnlResults);
    splOutcome->setObjectName(QStringLiteral("splOutcome"));
    splOutcome->setChildrenCollapsible(false);
    // The outcomes box is index 0 of splOutcome and the lab comments are index 1, matching the
    // 57:43 stretch set below.
    grdOutcomes = titledTable(QStringLiteral("Outcome"), "grdOutcomes", memOutcomes, splOutcome);
    memLabComments = new QPlainTextEdit(splOutcome);
    memLabComments->setObjectName(QStringLiteral("memLabComments"));
    memLabComments->setReadOnly(true);
    memLabComments->setPlaceholderText(QStringLiteral("Lab comments"));
    splOutcome->addWidget(memLabComments);
    splOutcome->setStretchFactor(0, 57);
    splOutcome->setStretchFactor(1, 43);
    pnlResults->addWidget(splOutcome);
    // The results side takes 61 parts of the width and the outcome side 39.
    pnlResults->setStretchFactor(0, 61);
    pnlResults->setStretchFactor(1, 39);
    layout->addWidget(pnlResults, 1);

    // Empty tables with the real fields let the grids show their configured columns and captions
    // before any sample is chosen.
    showTables(ResultBlobs::readResults(QByteArray()), DataTable(ResultBlobs::sampleOutcomeFields()));
}

QTableView *SampleBrowserResultsPane::titledTable(const QString &title, const char *name, DataTableModel *model,
                                                  QSplitter *splitter)
{
    auto *box = new QWidget(splitter);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setSpacing(2);
    boxLayout->addWidget(heading(title, box));
    auto *view = new QTableView(box);
    view->setObjectName(QLatin1String(name));
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAlternatingRowColors(true);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    // Each row is one line of the font plus 6 pixels.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setStretchLastSection(true);
    // A double-click on either grid is passed on as the pane's single rowActivated signal.
    connect(view, &QAbstractItemView::doubleClicked, this, &SampleBrowserResultsPane::rowActivated);
    boxLayout->addWidget(view, 1);
    splitter->addWidget(box);
    return view;
}

void SampleBrowserResultsPane::showTables(const DataTable &results, const DataTable &outcomes)
{
    memResults->setTable(results);
    memOutcomes->setTable(outcomes);
    // Columns are re-applied after each setTable, using the column lists of the configuration.
    showTableColumns(grdResults, memResults, m_config.resultColumns);
    showTableColumns(grdOutcomes, memOutcomes, m_config.outcomeColumns);
}

void SampleBrowserResultsPane::Clear()
{
    memResults->setTable(ResultBlobs::readResults(QByteArray()));
    memOutcomes->setTable(DataTable(ResultBlobs::sampleOutcomeFields()));
    memLabComments->clear();
    // An empty problem text hides the label.
    setProblem(QString());
}

void SampleBrowserResultsPane::setProblem(const QString &text)
{
    lblPaneProblem->setText(text);
    // The label shows only while there is text, so a successful reading removes any earlier fault.
    lblPaneProblem->setVisible(!text.isEmpty());
}

void SampleBrowserResultsPane::ShowSample(const QVariant &uuid)
{
    QStringList problems;
    // Each part starts empty, so a part that fails to read still shows as an empty grid or blank
    // comments.
    DataTable results = ResultBlobs::readResults(QByteArray());
    DataTable outcomes(ResultBlobs::sampleOutcomeFields());
    QString comments;
    try {
        // The pane query takes the UUID as its only parameter. Column 0 is the results blob, 1 and
        // 3 go to the outcome reader, and 2 is the comments.
        QSqlQuery q = SqlUtil::exec(m_database(), m_config.resultsPaneSql(), {uuid});
        // When no row comes back and there is no error, the pane shows empty grids and no problem.
        if (q.next()) {
            comments = q.value(2).toString();
            // Separate try blocks mean an unreadable results blob does not stop the outcomes from
            // being shown, and the reverse.
            try {
                results = ResultBlobs::readResults(q.value(0).toByteArray());
            } catch (const VarnexError &e) {
                problems << QStringLiteral("The laboratory results of this sample cannot be shown: ") + e.message();
            }
            try {
                outcomes = ResultBlobs::readSampleOutcomes(m_database(), q.value(3), q.value(1).toString());
            } catch (const VarnexError &e) {
                problems << QStringLiteral("The outcomes of this sample cannot be shown: ") + e.message();
            }
        } else if (q.lastError().isValid()) {
            problems << QStringLiteral("The results of this sample cannot be read: ") + q.lastError().text();
        }
    } catch (const VarnexError &e) {
        problems << QStringLiteral("The results of this sample cannot be read: ") + e.message();
    }
    // This runs after any failure too, so the pane never keeps the previous sample's results; the
    // problems go one per line.
    showTables(results, outcomes);
    memLabComments->setPlainText(comments);
    setProblem(problems.join(QLatin1Char('\n')));
}
