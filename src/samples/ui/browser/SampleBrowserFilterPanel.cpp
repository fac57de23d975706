/*
 * The filter bar above the sample list holds officer and premises drop-downs, each with an All
 * box, start and end date editors with Today buttons, and a Go button that emits goPressed. A
 * drop-down stays disabled while its All box is ticked. Unticking it before its names are loaded
 * emits namesWanted with that box. LoadNames fills the given box from the distinct SAMPLE values
 * of this personality and marks it loaded. Conditions turns the current settings into grid
 * conditions, and ShowAll ticks both All boxes again.
 */
#include "samples/ui/browser/SampleBrowserFilterPanel.h"

#include "base/Clock.h"
#include "base/VarnexError.h"
#include "gui/ZQCXEditControls.h"
#include "samples/ui/browser/SampleBrowserConfig.h"
#include "store/SqlUtil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>

// The database is held as a function and called at each LoadNames, so the panel keeps no
// connection of its own.
SampleBrowserFilterPanel::SampleBrowserFilterPanel(const QString &personality, bool limitsDates,
                                                   std::function<QSqlDatabase()> database, QWidget *parent)
    : QFrame(parent), m_personality(personality), m_database(std::move(database))
{
    setObjectName(QStringLiteral("pnlFilter"));
    setFrameShape(QFrame::StyledPanel);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);

    // Builds an editable drop-down whose completer matches anywhere in the text, ignoring case,
    // and which never adds typed text as an item. It starts disabled, beside a ticked All box
    // returned through all.
    const auto dropDown = [&](const char *name, const char *allName, QCheckBox **all) {
        auto *box = new QComboBox(this);
        box->setObjectName(QLatin1String(name));
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setMinimumContentsLength(12);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->completer()->setFilterMode(Qt::MatchContains);
        box->completer()->setCaseSensitivity(Qt::CaseInsensitive);
        box->completer()->setCompletionMode(QCompleter::PopupCompletion);
        box->setEnabled(false);
        *all = new QCheckBox(QStringLiteral("All"), this);
        (*all)->setObjectName(QLatin1String(allName));
        (*all)->setChecked(true);
        return box;
    };
    cmbOfficer = dropDown("cmbOfficer", "chkAllOfficers", &chkAllOfficers);
    cmbPremises = dropDown("cmbPremises", "chkAllPremises", &chkAllPremises);
    // The list of names is read the first time the user wants one.
    connect(chkAllOfficers, &QCheckBox::toggled, this, [this](bool all) {
        // Unticking All enables the box. Names are asked for only until they have loaded, so later
        // toggles reuse the list.
        cmbOfficer->setEnabled(!all);
        if (!all && !m_officersLoaded)
            emit namesWanted(cmbOfficer);
    });
    connect(chkAllPremises, &QCheckBox::toggled, this, [this](bool all) {
        cmbPremises->setEnabled(!all);
        if (!all && !m_premisesLoaded)
            emit namesWanted(cmbPremises);
    });

    // Each date editor refuses a blank and is sized to a date's text plus 40 pixels. It is limited
    // to 1980–2050 only when the make-up asks. Its Today button sets it to the clock's date.
    const auto dateEdit = [&](const char *name, const char *todayName, QPushButton **today) {
        auto *edit = new TzqcxDateEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->SetBlankAllowed(false);
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000")) + 40);
        if (limitsDates)
            edit->setDateRange(QDate(1980, 1, 1), QDate(2050, 1, 1));
        *today = new QPushButton(QStringLiteral("Today"), this);
        (*today)->setObjectName(QLatin1String(todayName));
        (*today)->setAutoDefault(false);
        (*today)->setMaximumWidth((*today)->fontMetrics().horizontalAdvance((*today)->text()) + 24);
        connect(*today, &QPushButton::clicked, edit, [edit]() { edit->setDate(Clock::instance().today()); });
        return edit;
    };
    dteStart = dateEdit("dteStart", "btnStartToday", &btnStartToday);
    dteEnd = dateEdit("dteEnd", "btnEndToday", &btnEndToday);

    // The first widget takes the stretch, while its partner keeps its natural width.
    const auto pair = [](QWidget *first, QWidget *second) {
        auto *box = new QHBoxLayout;
        box->setSpacing(6);
        box->addWidget(first, 1);
        box->addWidget(second);
        return box;
    };
    // Two rows of label and pair, with an empty 12-pixel column 2 between the halves. Columns 1, 4
    // and 5 share the spare width, and Go sits at column 6 of the second row.
    grid->addWidget(new QLabel(QStringLiteral("Sampling officer"), this), 0, 0);
    grid->addLayout(pair(cmbOfficer, chkAllOfficers), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Premises name"), this), 0, 3);
    grid->addLayout(pair(cmbPremises, chkAllPremises), 0, 4);
    grid->addWidget(new QLabel(QStringLiteral("Start date"), this), 1, 0);
    grid->addLayout(pair(dteStart, btnStartToday), 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("End date"), this), 1, 3);
    grid->addLayout(pair(dteEnd, btnEndToday), 1, 4);
    grid->setColumnMinimumWidth(2, 12);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(4, 1);
    grid->setColumnStretch(5, 1);
    btnGo = new QPushButton(QStringLiteral("Go..."), this);
    btnGo->setObjectName(QStringLiteral("btnGo"));
    btnGo->setAutoDefault(false);
    connect(btnGo, &QPushButton::clicked, this, &SampleBrowserFilterPanel::goPressed);
    grid->addWidget(btnGo, 1, 6);
}

// A name condition is added only when its All box is unticked and some text is present; it must
// equal that text exactly. The two date conditions are always added.
QList<GridCondition> SampleBrowserFilterPanel::Conditions() const
{
    QList<GridCondition> conditions;
    if (!chkAllOfficers->isChecked() && !cmbOfficer->currentText().isEmpty())
        conditions.append({QStringLiteral("SAMPLE_OFFICER_NAME"), GridCondition::Equal, cmbOfficer->currentText()});
    if (!chkAllPremises->isChecked() && !cmbPremises->currentText().isEmpty())
        conditions.append({QStringLiteral("PREMISES_NAME"), GridCondition::Equal, cmbPremises->currentText()});
    // Both ends count.
    conditions.append({QStringLiteral("SAMPLE_DATE"), GridCondition::GreaterOrEqual, dteStart->date()});
    conditions.append({QStringLiteral("SAMPLE_DATE"), GridCondition::LessOrEqual, dteEnd->date()});
    return conditions;
}

// Only the All boxes are reset. Typed names and dates stay, and the toggle handlers disable the
// boxes again.
void SampleBrowserFilterPanel::ShowAll()
{
    chkAllOfficers->setChecked(true);
    chkAllPremises->setChecked(true);
}

void SampleBrowserFilterPanel::RequireReadableDates() const
{
    dteStart->RequireReadableEntry();
    dteEnd->RequireReadableEntry();
}

// Any box other than cmbOfficer is treated as the premises box.
void SampleBrowserFilterPanel::LoadNames(QComboBox *box)
{
    const QString column = box == cmbOfficer ? QStringLiteral("SAMPLE_OFFICER_NAME") : QStringLiteral("PREMISES_NAME");
    // The column is checked as an identifier before it is quoted and spliced in; the personality
    // is bound as RECORD_TYPE.
    SqlUtil::requireIdentifier(column, "column");
    QSqlQuery q = SqlUtil::exec(m_database(), SampleBrowserConfig::filterNamesSql(SqlUtil::quoteIdentifier(column)),
                                {m_personality});
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    // A failed read throws before the box is touched or marked loaded, so the next untick asks for
    // the names again.
    if (q.lastError().isValid())
        throw VarnexError(q.lastError().text());
    // clear() empties the edit text too, so the typed text is saved first and put back after the
    // items, with no item selected.
    const QString typed = box->currentText();
    box->clear();
    box->addItems(names);
    box->setCurrentIndex(-1);
    box->setEditText(typed);
    (box == cmbOfficer ? m_officersLoaded : m_premisesLoaded) = true;
}
