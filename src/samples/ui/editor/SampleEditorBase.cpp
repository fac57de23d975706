/*
 * Builds the frame shared by the sample editors and opens a sample in it. The constructor sets up
 * a query over every column of SAMPLE keyed on UNIQUE_UUID, with hooks that bind the uuid, fill a
 * new row and wrap the write. It also makes the officer and office lists, the focus controller,
 * the actions with their function keys and the page control. OpenSample resets the query to the
 * uuid it is given, refuses a missing sample or one of another record type, opens the lists and
 * may append a new row. VerifyAll runs the rules on the current row, and showViewState applies the
 * result to the controls through the field rules, then through the editor's applyViewState. Query
 * events, page turns and focus leaving an input all lead back to VerifyAll or UpdateActions, and
 * most of these handlers run inside Guarded.
 */
#include "samples/ui/editor/SampleEditorBase.h"

#include "base/Clock.h"
#include "base/ProductNames.h"
#include "base/Prompter.h"
#include "base/VarnexError.h"
#include "core/Main_DM.h"
#include "data/GridModel.h"
#include "reference/LookupData_DM.h"
#include "reference/OptionalLookupData_DM.h"
#include "reference/ui/CategoryTree_FRM.h"
#include "samples/SampleChanges.h"
#include "samples/SampleLookups.h"
#include "samples/SampleRecordRules.h"
#include "samples/SampleRow.h"
#include "samples/ui/editor/SampleAttachmentsPanel.h"
#include "store/SqlUtil.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The focus colours of the sample editors.
void setSampleEditorColours(TzqcxFocusController &c)
{
    // Each focus state has its own colour: focused, inserting, editing and invalid, each with and
    // without focus. An unfocused control takes the window colour.
    c.FocusColor = QColor(0xB9, 0xCA, 0xE3);
    c.UnfocusColor = TzqcxFocusController::WindowColor();
    c.InsertFocusColor = QColor(0x9B, 0xD5, 0x9C);
    c.InsertColor = QColor(0xC5, 0xED, 0xCE);
    c.EditFocusColor = QColor(0xF4, 0xF5, 0xCB);
    c.EditColor = QColor(0xEF, 0xED, 0x8F);
    c.InvalidFocusColor = QColor(0xE6, 0x8E, 0x8E);
    c.InvalidValueColor = QColor(0xF8, 0x8F, 0x8F);
}

// Every column of SAMPLE but ID and UPDATE_ID, from the store's own description of the table.
QString sampleSelect(const QSqlDatabase &db)
{
    // The column list comes from the store's system table, in stored field order, so the select
    // follows the table's current columns. The names are trimmed because the system table pads
    // them.
    QSqlQuery q = SqlUtil::exec(db, u"SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                                    u"WHERE RDB$RELATION_NAME = 'SAMPLE' ORDER BY RDB$FIELD_POSITION"_s);
    QStringList columns;
    while (q.next()) {
        const QString column = q.value(0).toString();
        // ID and UPDATE_ID are left out because the sample is read and written by UNIQUE_UUID.
        // Each kept name is quoted with quoteIdentifier.
        if (column != QLatin1String("ID") && column != QLatin1String("UPDATE_ID"))
            columns << SqlUtil::quoteIdentifier(column);
    }
    // No rows means the store has no SAMPLE table, so the editor cannot be built and the
    // constructor throws.
    if (columns.isEmpty())
        throw VarnexError(u"The local store has no sample table."_s);
    // For example, the columns CODE and STATUS give "SELECT CODE, STATUS FROM SAMPLE WHERE
    // UNIQUE_UUID = :sampleUuid", with each name written as quoteIdentifier gives it.
    return u"SELECT %1 FROM SAMPLE WHERE UNIQUE_UUID = :sampleUuid"_s.arg(columns.join(u", "_s));
}

} // namespace

// ------------------------------------------------------------------------------------------------
// Creation and opening

SampleEditorBase::SampleEditorBase(QObject *AOwner, SampleEditorKindInfo kind)
    : TIBBaseAdvancedfrm(AOwner), m_kind(std::move(kind))
{
    // The editor is only hidden when it closes; whoever opened it frees it.
    SetCloseHandlerCleared(true);
    // Without the lookup module m_lookups stays null, and viewContext hands that null to the
    // rules.
    if (LookupDataDm)
        m_lookups = std::make_unique<LookupDataSampleLookups>(*LookupDataDm);

    qryData_ = new SqlDataSet(this);
    qryData_->setObjectName(u"qryData_"_s);
    qryData_->setDatabase(LocalDatabase());
    qryData_->setSql(sampleSelect(LocalDatabase()));
    // Updates are keyed on UNIQUE_UUID because ID is not among the selected columns.
    qryData_->setUpdateTable(u"SAMPLE"_s, {u"UNIQUE_UUID"_s});
    qryData_->setRequiredFields({u"CODE"_s, u"UNIQUE_UUID"_s});
    // Typing does not put the row into edit state; F6 or ensureEditing must do it.
    // premisesPickStartsEditing reads this same flag.
    qryData_->setAutoEdit(false);
    // The uuid is bound on every open, so OpenSample must set m_uuid before it reopens the query.
    qryData_->beforeOpen = [this](SqlDataSet &data) { data.setParam(u"sampleUuid"_s, m_uuid); };
    qryData_->onNewRecord = [this](SqlDataSet &data) { startNewSample(data); };
    // The dataset's own write is handed to writeSample, which decides when that write runs.
    qryData_->aroundWrite = [this](SqlDataSet &data, const std::function<void()> &write) { writeSample(data, write); };
    // Each query event goes through Guarded, so a VarnexError in a handler becomes a message
    // rather than escaping the signal.
    connect(qryData_, &SqlDataSet::afterEdit, this, [this]() { Guarded([this]() { qryData_AfterEdit(); }); });
    connect(qryData_, &SqlDataSet::afterInsert, this, [this]() { Guarded([this]() { qryData_AfterInsert(); }); });
    connect(qryData_, &SqlDataSet::afterPost, this, [this]() { Guarded([this]() { qryData_AfterPost(); }); });
    connect(qryData_, &SqlDataSet::afterCancel, this, [this]() { Guarded([this]() { qryData_AfterCancel(); }); });

    // The flag column is one of two names the editors give, never typed.
    qrySampleOfficer_ = new GridModel(LocalDatabase(),
                                      u"SELECT UNIQUE_UUID, CODE, NAME, NAME_AND_TELEPHONE FROM SAMPLE_OFFICER "
                                      u"WHERE %1 = 'T' AND FLAG_DELETED = 'F'"_s
                                          .arg(SqlUtil::quoteIdentifier(m_kind.officerFlagColumn)),
                                      u"UNIQUE_UUID"_s, this);
    qrySampleOfficer_->setObjectName(u"qrySampleOfficer_"_s);
    qrySampleOfficer_->setSort({{u"NAME"_s, Qt::AscendingOrder}});
    QString offices = u"SELECT UNIQUE_UUID, CODE, OFFICE_CODE, LOCAL_AUTHORITY__CODE, DESCRIPTION, "
                      u"FLAG_DELETED FROM LOCAL_AUTH_OFFICE WHERE FLAG_DELETED = 'F'"_s;
    // The :authority parameter is set by OpenSample before the list is opened.
    if (m_kind.officesOfSampleAuthority)
        offices += u" AND LOCAL_AUTHORITY__CODE = :authority"_s;
    qryLocalAuthOffice_ = new GridModel(LocalDatabase(), offices, u"UNIQUE_UUID"_s, this);
    qryLocalAuthOffice_->setObjectName(u"qryLocalAuthOffice_"_s);
    qryLocalAuthOffice_->setSort({{u"DESCRIPTION"_s, Qt::AscendingOrder}});
    addFormList(qrySampleOfficer_, u"CODE"_s, u"NAME"_s);
    addFormList(qryLocalAuthOffice_, u"CODE"_s, u"DESCRIPTION"_s);

    FocusController = new TzqcxFocusController(this);
    FocusController->setObjectName(u"FocusController"_s);
    setSampleEditorColours(*FocusController);
    FocusController->SetDatasource(qryData_);

    actEdit = makeAction("actEdit", u"Edit Sample (F6)"_s, QKeySequence(Qt::Key_F6));
    actPost = makeAction("actPost", u"Save  With Validation(F7)"_s, QKeySequence(Qt::Key_F7));
    actSaveWithoutValidation = makeAction("actSaveWithoutValidation", u"Save Without Validating (F8)"_s, QKeySequence(Qt::Key_F8));
    actCancel = makeAction("actCancel", u"Abandon And Close"_s);
    actPriorPage = makeAction("actPriorPage", u"(F9)"_s, QKeySequence(Qt::Key_F9));
    actNextPage = makeAction("actNextPage", u"(F10)"_s, QKeySequence(Qt::Key_F10));
    actCategoryTree = makeAction("actCategoryTree", u"Category Tree"_s);
    actAnalysisBuilder = makeAction("actAnalysisBuilder", u"Analysis Builder"_s);
    actPickPremises = makeAction("actPickPremises", u"…"_s);
    actPickPremises->setToolTip(u"Choose the premises from the premises list (F4)"_s);
    // Enabled by the view rules.
    actAnalysisBuilder->setEnabled(false);
    connect(actEdit, &QAction::triggered, this, [this]() { Guarded([this]() { actEditExecute(); }); });
    // The save actions call SaveSample directly: F7 asks for validation, F8 does not.
    connect(actPost, &QAction::triggered, this, [this]() { SaveSample(true); });
    connect(actSaveWithoutValidation, &QAction::triggered, this, [this]() { SaveSample(false); });
    connect(actCancel, &QAction::triggered, this, [this]() { Guarded([this]() { actCancelExecute(); }); });
    // F9 wraps from the first page to the last; for example, with six pages, index 0 goes to 5.
    connect(actPriorPage, &QAction::triggered, this, [this]() {
        const int index = PageControl->currentIndex();
        PageControl->setCurrentIndex(index > 0 ? index - 1 : PageControl->count() - 1);
        focusFirstOnPage(PageControl->currentWidget());
    });
    connect(actNextPage, &QAction::triggered, this, [this]() {
        const int index = PageControl->currentIndex();
        // F10 moves on only when the next page exists and its tab is visible; otherwise it returns
        // to page 0. For example, on page 3 with page 4 hidden, F10 goes to page 0.
        const bool toNext = index < PageControl->count() - 1 && PageControl->isTabVisible(index + 1);
        PageControl->setCurrentIndex(toNext ? index + 1 : 0);
        focusFirstOnPage(PageControl->currentWidget());
    });
    connect(actCategoryTree, &QAction::triggered, this, [this]() { Guarded([this]() { actCategoryTreeExecute(); }); });
    connect(actPickPremises, &QAction::triggered, this, [this]() { Guarded([this]() { actPickPremisesExecute(); }); });
    connect(actAnalysisBuilder, &QAction::triggered, this, [this]() { Guarded([this]() { actAnalysisBuilderExecute(); }); });

    auto *layout = new QVBoxLayout(ClientArea);
    layout->setContentsMargins(6, 6, 6, 6);
    PageControl = new QTabWidget(ClientArea);
    PageControl->setObjectName(u"PageControl"_s);
    // The page control carries TurnPageTag, so Tab on its tab bar also turns the page
    // (focusNextPrevChild).
    PageControl->setProperty("tag", TurnPageTag);
    layout->addWidget(PageControl);
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int) {
        // A date or time typed on the page just left is part of the sample before the rules look.
        TzqcxDBEditorBase::CommitEntries(this);
        Guarded([this]() { VerifyAll(); });
        // The attachments are opened only when their page is shown, not when the form opens.
        if (pnlAttachments && PageControl->currentWidget() == m_attachmentsPage)
            pnlAttachments->OpenAttachments();
    });

    // Focus changes anywhere in the application reach inputLeft, which runs the rules again when
    // focus leaves one of the form's inputs.
    connect(qApp, &QApplication::focusChanged, this, &SampleEditorBase::inputLeft);
}

SampleEditorBase::~SampleEditorBase()
{
    // Nothing of the half-destroyed form answers focus changes while its widgets go.
    disconnect(qApp, nullptr, this, nullptr);
    // The lists go before the connection of the form's transaction.
    delete qrySampleOfficer_;
    delete qryLocalAuthOffice_;
}

// The flags are set first so that beforeOpen binds the new uuid and CreateNewSample sees the new
// mode.
QString SampleEditorBase::OpenSample(bool create, const QString &uuid, const QString &noSuchSample)
{
    m_createSample = create;
    m_uuid = uuid;
    FocusController->ClearInvalidEntryList();
    PageControl->setCurrentIndex(0);
    // An existing sample needs a uuid; a new one does not.
    if (!m_createSample && m_uuid.isEmpty())
        throw VarnexError(u"No sample was given to the sample editor: neither a new one nor one to open."_s);

    // The sample, then the lists (the feed offices are those of the sample's authority); a form
    // opened again under its key starts afresh.
    qryData_->cancel();
    // Closing and opening again rereads the row for the current m_uuid, so a form reused under its
    // key does not show the old sample.
    qryData_->close();
    qryData_->open();
    // The column widths are known only once the query has been opened.
    applyColumnLimits();
    m_useLAEMSPremisesCodes = Maindm->UseLAEMSPremisesCodes();

    QString caption;
    if (m_createSample) {
        caption = u"New Sample."_s;
    } else {
        // A uuid with no row and a row of another record type are refused alike. The query is
        // closed first, so no row is left open behind the error.
        if (qryData_->isEmpty() || qryData_->text(u"RECORD_TYPE"_s) != m_kind.personality) {
            qryData_->close();
            throw VarnexError(noSuchSample);
        }
        caption = u"Sample Details."_s;
    }
    // A new sample takes the offices of the program's authority; an existing one takes those of
    // the authority stored on the sample.
    if (m_kind.officesOfSampleAuthority)
        qryLocalAuthOffice_->setParam(u"authority"_s, m_createSample ? Maindm->LocalAuthorityCode()
                                                                     : qryData_->text(u"LOCAL_AUTHORITY__CODE"_s));
    // A list already open (a reused form) is refreshed rather than reopened. fetchAll loads every
    // row so that the lookup boxes can find any code.
    for (GridModel *list : {qrySampleOfficer_, qryLocalAuthOffice_}) {
        if (list->isOpen())
            list->refresh();
        else
            list->open();
        list->fetchAll();
    }
    // The new row is appended only after the lists are open. append runs onNewRecord
    // (startNewSample) and then afterInsert.
    if (m_createSample)
        CreateNewSample();
    // VerifyAll receives this type as the old one to compare against.
    m_oldSampleType = qryData_->text(u"ANALYSIS_TYPE"_s);
    return CaptionWithRunMode(caption, Maindm->RunMode());
}

void SampleEditorBase::applyColumnLimits()
{
    // The limits depend only on the columns and the inputs, so they are applied once for the
    // form's life.
    if (m_limitsApplied)
        return;
    m_limitsApplied = true;
    for (QWidget *input : std::as_const(m_inputs)) {
        if (auto *edit = dynamic_cast<TzqcxDBTextEdit *>(input)) {
            // A length of 0 means the column gives no limit, and the widget keeps its own.
            if (const int length = qryData_->fieldMaxLength(edit->DataField()))
                edit->setMaxLength(length);
        } else if (auto *combo = dynamic_cast<TzqcxDBComboBox *>(input)) {
            if (const int length = qryData_->fieldMaxLength(combo->DataField()))
                combo->lineEdit()->setMaxLength(length);
        } else if (auto *memo = dynamic_cast<TzqcxDBMemo *>(input)) {
            if (const int length = qryData_->fieldMaxLength(memo->DataField()))
                memo->SetMaxLength(length);
        }
    }
}

void SampleEditorBase::setListSource(TzqcxDBLookupComboBox *combo, const QString &source, const QString &keyField,
                                     const QString &descriptionField)
{
    // QHash::value gives a default QString for a combo not yet recorded, so contains tells a first
    // call apart from a repeat. Only a real repeat is skipped.
    if (m_sources.value(combo) == source && m_sources.contains(combo))
        return;
    m_sources.insert(combo, source);
    // Without the lookup module (made after login) the box shows the stored code alone.
    combo->SetListSource(LookupDataDm ? LookupDataDm->DataSource(source) : nullptr, keyField, descriptionField);
}

void SampleEditorBase::fillPickLists()
{
    if (!OptionalLookupDataDM)
        return;
    // Signals are blocked while each list is cleared and refilled, so the refill does not count as
    // an entry. The text shown before is then put back.
    for (const auto &[combo, name] : std::as_const(m_pickLists)) {
        const QSignalBlocker block(combo);
        const QString text = combo->currentText();
        combo->clear();
        combo->addItems(OptionalLookupDataDM->GetLookupLines(name));
        combo->setEditText(text);
    }
}

// ------------------------------------------------------------------------------------------------
// Building the frame: actions, side panel, heading

QString SampleEditorBase::RequiredMark()
{
    return u"<span style=\"color:#b00000;\">&nbsp;*</span>"_s;
}

QAction *SampleEditorBase::makeAction(const char *name, const QString &text, const QKeySequence &key)
{
    auto *action = new QAction(text, this);
    action->setObjectName(QString::fromLatin1(name));
    // A shortcut is set only when a key is given. WindowShortcut makes it work from any control in
    // the window.
    if (!key.isEmpty()) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    addAction(action);
    return action;
}

void SampleEditorBase::buildSidePanel(const QList<QAction *> &actions)
{
    for (QAction *a : actions) {
        ActionButton *button = AddButton(a);
        button->setMinimumHeight(32);
    }
    RzPanel1->setMinimumWidth(220);
}

void SampleEditorBase::buildHeader()
{
    auto *band = qobject_cast<QHBoxLayout *>(RzPanel2->layout());
    band->setContentsMargins(8, 4, 8, 4);
    RzPanel2->setAutoFillBackground(true);
    QPalette p = RzPanel2->palette();
    p.setColor(QPalette::Window, m_kind.headingColour);
    RzPanel2->setPalette(p);

    lblHeader = new QLabel(m_kind.heading, RzPanel2);
    lblHeader->setObjectName(u"lblHeader"_s);
    QFont f = lblHeader->font();
    // The heading is bold and half again the default point size.
    f.setPointSizeF(f.pointSizeF() * 1.5);
    f.setBold(true);
    lblHeader->setFont(f);
    band->addWidget(lblHeader);
    band->addStretch(1);
}

QLabel *SampleEditorBase::addSampleTypePanel(QGroupBox *&panel)
{
    auto *band = qobject_cast<QHBoxLayout *>(RzPanel2->layout());
    panel = new QGroupBox(u"Sample type"_s, RzPanel2);
    panel->setObjectName(u"pnlSampleType"_s);
    auto *typeLayout = new QHBoxLayout(panel);
    typeLayout->setContentsMargins(12, 2, 12, 4);
    auto *label = new QLabel(panel);
    label->setObjectName(u"lblSampleType"_s);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setMinimumWidth(90);
    label->setAlignment(Qt::AlignCenter);
    typeLayout->addWidget(label);
    band->addWidget(panel);
    return label;
}

// ------------------------------------------------------------------------------------------------
// State and view

bool SampleEditorBase::Editing() const
{
    return qryData_->isEditing();
}

bool SampleEditorBase::Sent() const
{
    return ::Sent(DataSetRow(*qryData_));
}

QWidget *SampleEditorBase::TargetControl(const QString &target) const
{
    // An unknown target gives nullptr, the QHash default.
    return m_targets.value(target);
}

SampleRuleContext SampleEditorBase::viewContext() const
{
    SampleRuleContext context;
    context.lookups = m_lookups.get();
    // Today comes from the program's Clock, so the date rules follow that clock.
    context.today = Clock::instance().today();
    context.UseLAEMSPremisesCodes = m_useLAEMSPremisesCodes;
    context.sent = Sent();
    return context;
}

void SampleEditorBase::VerifyAll()
{
    // Showing the view state can move focus, which fires inputLeft. m_verifying stops that nested
    // run. Nothing runs when the query is closed.
    if (m_verifying || !qryData_->isActive())
        return;
    // The rollback clears the flag even when the rules throw.
    QScopedValueRollback<bool> guard(m_verifying, true);
    DataSetRow row(*qryData_);
    showViewState(::VerifyAll(row, Editing(), m_kind.verify, viewContext(), m_oldSampleType));
}

void SampleEditorBase::UpdateView()
{
    if (!qryData_->isActive())
        return;
    showViewState(::UpdateView(DataSetRow(*qryData_), m_kind.verify, viewContext()));
}

void SampleEditorBase::showViewState(const SampleViewState &state)
{
    // Each field rule reads one bool of the state through its member pointer. It either shows or
    // hides the control, or enables or disables it together with its label.
    for (const FieldRule &rule : std::as_const(m_fieldRules)) {
        if (rule.shows)
            rule.control->setVisible(state.*rule.state);
        else
            enableWithLabel(rule.control, state.*rule.state);
    }
    setListSource(cmbCountry, state.countrySource, u"Name"_s, QString());
    // The analysis memo is touched only when the state sets a value for it. The builder is enabled
    // only when the memo is enabled and the editor offers the builder.
    if (state.analysisText) {
        enableWithLabel(memAnalysisText, *state.analysisText);
        actAnalysisBuilder->setEnabled(*state.analysisText && analysisBuilderOffered());
    }
    applyViewState(state);
}

void SampleEditorBase::enableWithLabel(QWidget *control, bool enabled)
{
    control->setEnabled(enabled);
    if (QLabel *label = m_labels.value(control))
        label->setEnabled(enabled);
}

void SampleEditorBase::showCategoryState()
{
    QPalette p = pnlCategoryTree->palette();
    // The category panel takes the invalid colour while its button is marked invalid; otherwise it
    // takes the button colour of the application palette.
    p.setColor(QPalette::Window, FocusController->IsControlInvalid(btnCategoryTree)
                                     ? FocusController->InvalidFocusColor
                                     : QApplication::palette(pnlCategoryTree).color(QPalette::Button));
    pnlCategoryTree->setPalette(p);
}

// ------------------------------------------------------------------------------------------------
// The sample query's events

void SampleEditorBase::CreateNewSample()
{
    // A row being edited is never replaced by a second append.
    if (Editing())
        return;
    PageControl->setCurrentIndex(0);
    qryData_->append();
    VerifyAll();
}

void SampleEditorBase::qryData_AfterEdit()
{
    UpdateActions();
    VerifyAll();
}

void SampleEditorBase::qryData_AfterInsert()
{
    m_oldSampleType = qryData_->text(u"ANALYSIS_TYPE"_s);
    VerifyAll();
    UpdateActions();
}

void SampleEditorBase::qryData_AfterPost()
{
    // Others are told that samples changed before the form closes; a successful post ends the
    // editor.
    SampleChanges::announce();
    UpdateActions();
    close();
}

void SampleEditorBase::qryData_AfterCancel()
{
    UpdateActions();
    PageControl->setFocus(Qt::OtherFocusReason);
    close();
}

// ------------------------------------------------------------------------------------------------
// Actions

void SampleEditorBase::rgReasonChange()
{
    if (Editing()) {
        // A new reason clears the sample type only while editing; a viewed sample is left as
        // stored.
        DataSetRow row(*qryData_);
        clearSampleTypeForNewReason(row);
    }
    VerifyAll();
}

void SampleEditorBase::ensureEditing()
{
    if (!Editing())
        qryData_->edit();
}

void SampleEditorBase::actEditExecute()
{
    ensureEditing();
}

void SampleEditorBase::actCancelExecute()
{
    // When editing, the close is left to qryData_AfterCancel.
    if (Editing())
        qryData_->cancel(); // its handler closes the editor
    else
        close();
}

bool SampleEditorBase::focusNextPrevChild(bool next)
{
    // Tab on a page's last forward button (or on the page tabs) turns the page.
    QWidget *focused = focusWidget();
    // Only forward Tab without Shift turns the page; other moves go to the base handling.
    if (next && focused && !(QApplication::keyboardModifiers() & Qt::ShiftModifier)) {
        // The tab bar has no tag of its own, so it stands for the page control, which carries one.
        QWidget *tagged = focused == PageControl->tabBar() ? PageControl : focused;
        if (tagged->property("tag").toInt() == TurnPageTag) {
            actNextPage->trigger();
            return true;
        }
    }
    return TIBBaseAdvancedfrm::focusNextPrevChild(next);
}

void SampleEditorBase::focusFirstOnPage(QWidget *page)
{
    if (!page)
        return;
    // Walks the focus chain from the page and skips widgets outside it. It stops at the first
    // widget that takes Tab focus, is enabled and is visible within the page, and does nothing if
    // none is found.
    for (QWidget *w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (!page->isAncestorOf(w))
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(page)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

bool SampleEditorBase::FormCloseQuery()
{
    if (!TIBBaseAdvancedfrm::FormCloseQuery())
        return false;
    // Closing is refused while a row is being edited, so changes are neither lost nor written
    // without a save.
    if (Editing()) {
        Prompter::current().warning(Varnex::ProgramName, CloseWhileEditingMessage());
        return false;
    }
    return true;
}

void SampleEditorBase::inputLeft(QWidget *old, QWidget *now)
{
    // Ignored when nothing lost focus, while the rules or a save are running, or when the widget
    // that lost focus is outside this form.
    if (!old || m_verifying || m_saving || !isAncestorOf(old))
        return;
    QWidget *input = nullptr;
    // Climbs from the focused widget to the registered input that holds it, such as the line edit
    // inside a combo box.
    for (QWidget *w = old; w && w != this; w = w->parentWidget()) {
        if (m_inputs.contains(w)) {
            input = w;
            break;
        }
    }
    // Focus moving within the same input is not a departure, so the rules are not run.
    if (!input || (now && (now == input || input->isAncestorOf(now))))
        return;
    Guarded([this]() { VerifyAll(); });
}

void SampleEditorBase::Guarded(const std::function<void()> &work)
{
    // Only VarnexError is caught and shown; any other exception propagates.
    try {
        work();
    } catch (const VarnexError &e) {
        Prompter::current().error(Varnex::ProgramName, e.message());
    }
}
