/*
 * Maintains the translation terms of one group: stored from-values that map a named field to a
 * to-value. A grid lists the group's SYS_TRANSLATION rows, and a panel below loads the current row
 * by UUID into qryTerm, whose editors are bound to it. Add and Edit put qryTerm into append or
 * edit mode and unlock the panel and its Save and Cancel actions; saving posts and rereads the
 * list, keeping the saved key. The "Translate to" editor switches between a lookup list and free
 * text depending on whether the chosen field has a code list. Terms can also be appended from a
 * CSV file after a check against the group's fields and codes, or saved to one. InitialiseDefaults
 * must run first, because it sets the group, the field names and the database connections.
 */
#include "exchange/ui/TranslationTerms_FRM.h"

#include "base/ProductNames.h"
#include "base/Prompter.h"
#include "core/Main_DM.h"
#include "core/SampleCodes.h"
#include "data/SqlDataSet.h"
#include "data/DataTable.h"
#include "data/GridModel.h"
#include "exchange/ImportFields_UNT.h"
#include "exchange/SampleImporter.h"
#include "exchange/TranslationsCSVImport_DM.h"
#include "exchange/ui/FormActions.h"
#include "exchange/ui/PersonalityBand.h"
#include "gui/DataGridView.h"
#include "gui/IBBase_FRM.h"
#include "gui/ZQCXController.h"
#include "gui/ZQCXDBEditControls.h"
#include "reference/LookupData_DM.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Fetches one term by UUID. Opening it with an empty uuid returns no row, which
// actAppendTranslationExecute relies on before appending.
const QString TermSql = QStringLiteral("SELECT UNIQUE_UUID, LOCAL_AUTH_OFFICE__CODE, GROUP_NAME, FIELD_NAME, FROM_VALUE, "
                                       "TO_VALUE, FLAG_DELETED FROM SYS_TRANSLATION WHERE UNIQUE_UUID = :uuid");

// The shown field of a list's "Code; Description": the one after the key, none when it shows the
// key alone.
QString descriptionField(const QString &shownFields)
{
    const QStringList fields = shownFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // For example, "CODE; DESCRIPTION" gives "DESCRIPTION", while "CODE" alone gives an empty
    // string.
    return fields.size() > 1 ? fields.at(1).trimmed() : QString();
}

} // namespace

TTranslationTermsFrm::TTranslationTermsFrm(QObject *AOwner) : TAdvancedFrm(AOwner)
{
    setWindowTitle(QStringLiteral("Translation Terms"));
    buildWidgets();
}

TTranslationTermsFrm::~TTranslationTermsFrm()
{
    // The list gives up the main connection when the form goes.
    qryTranslations->close();
    qryTranslations->setDatabase(QSqlDatabase());
}

QSqlDatabase TTranslationTermsFrm::database() const
{
    // Both datasets and the delete and CSV append helpers use this main connection.
    return TIBBasefrm::MainConnection();
}

// The term dataset is built before the edit panel, because the editors bind to qryTerm and its
// focus controller. The actions come after the panel, because actSaveEdit and actCancelEdit are
// created there and connected in buildActions. The connections below come last, because they use
// actEditTranslation.
void TTranslationTermsFrm::buildWidgets()
{
    lblHeader = PersonalityBand::makeCaption(RzPanel2);
    auto *layout = new QVBoxLayout(ClientArea);
    layout->setContentsMargins(6, 6, 6, 6);
    buildGrid(layout);
    buildTermDataSet();
    buildEditPanel(layout);
    buildActions();

    // Leaving "Field", or choosing a name in it, sets up "Translate to".
    connect(edtFieldName->lineEdit(), &QLineEdit::editingFinished, this, [this]() { SetUpTranslateToEditor(); });
    connect(edtFieldName, &QComboBox::textActivated, this, [this]() { SetUpTranslateToEditor(); });
    connect(grdTranslations, &QTableView::doubleClicked, actEditTranslation, &QAction::trigger);
    // Every change of current row loads the term into the panel; showCurrentTerm ignores it while
    // editing.
    connect(grdTranslations, &DataGridView::currentKeyChanged, this, [this]() {
        showCurrentTerm();
        updateActions();
    });
    resize(760, 520);
}

// The list of translations and their count.
void TTranslationTermsFrm::buildGrid(QVBoxLayout *layout)
{
    grdTranslations = new DataGridView(ClientArea);
    grdTranslations->setObjectName(QStringLiteral("grdTranslations"));
    qryTranslations = new GridModel(this);
    qryTranslations->setObjectName(QStringLiteral("qryTranslations"));
    grdTranslations->setGridModel(qryTranslations);
    grdTranslations->setColumns({{QStringLiteral("FIELD_NAME"), QStringLiteral("Field")},
                                 {QStringLiteral("FROM_VALUE"), QStringLiteral("Translate from")},
                                 {QStringLiteral("TO_VALUE"), QStringLiteral("Translate to")}});
    grdTranslations->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(grdTranslations, 1);
    lblCount = new QLabel(QStringLiteral("Count: 0"), ClientArea);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    layout->addWidget(lblCount);
}

// The one translation being edited, a new one filled with the group's values.
void TTranslationTermsFrm::buildTermDataSet()
{
    qryTerm = new SqlDataSet(this);
    qryTerm->setObjectName(QStringLiteral("qryTerm"));
    qryTerm->setSql(TermSql);
    qryTerm->setUpdateTable(QStringLiteral("SYS_TRANSLATION"), {QStringLiteral("UNIQUE_UUID")});
    // A new term gets a fresh UUID, the form's group, the office code (empty without Maindm) and a
    // not-deleted flag.
    qryTerm->onNewRecord = [this](SqlDataSet &row) {
        row.setValue(QStringLiteral("UNIQUE_UUID"), GetNewUUIDString());
        row.setValue(QStringLiteral("GROUP_NAME"), fGroupName);
        row.setValue(QStringLiteral("LOCAL_AUTH_OFFICE__CODE"), Maindm ? Maindm->LocalAuthorityOfficeCode() : QString());
        row.setValue(QStringLiteral("FLAG_DELETED"), QStringLiteral("F"));
    };
    zqcxFocusController1 = new TzqcxFocusController(this);
    // The focus controller ties the four editors below to qryTerm.
    zqcxFocusController1->SetDatasource(qryTerm);
}

// The editors of one translation under the list, with their Save and Cancel buttons.
void TTranslationTermsFrm::buildEditPanel(QVBoxLayout *layout)
{
    pnlEdit = new QFrame(ClientArea);
    pnlEdit->setObjectName(QStringLiteral("pnlEdit"));
    pnlEdit->setFrameShape(QFrame::StyledPanel);
    auto *panel = new QHBoxLayout(pnlEdit);
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    edtFieldName = new TzqcxDBComboBox(pnlEdit);
    edtFieldName->setObjectName(QStringLiteral("edtFieldName"));
    // The length limits come from the CSV import's constants, so typed terms keep to the same
    // limits as imported ones.
    edtFieldName->lineEdit()->setMaxLength(TTranslationsCSVImportDM::FieldNameLength);
    edtImportValue = new TzqcxDBTextEdit(pnlEdit);
    edtImportValue->setObjectName(QStringLiteral("edtImportValue"));
    edtImportValue->setMaxLength(TTranslationsCSVImportDM::ValueLength);
    edtDataValueLookup = new TzqcxDBLookupComboBox(pnlEdit);
    edtDataValueLookup->setObjectName(QStringLiteral("edtDataValueLookup"));
    edtDataValueString = new TzqcxDBTextEdit(pnlEdit);
    edtDataValueString->setObjectName(QStringLiteral("edtDataValueString"));
    edtDataValueString->setMaxLength(TTranslationsCSVImportDM::ValueLength);
    edtFieldName->SetDataBinding(qryTerm, QStringLiteral("FIELD_NAME"));
    edtImportValue->SetDataBinding(qryTerm, QStringLiteral("FROM_VALUE"));
    // Both "Translate to" editors write TO_VALUE; showTranslateTo keeps only one of them visible.
    edtDataValueLookup->SetDataBinding(qryTerm, QStringLiteral("TO_VALUE"));
    edtDataValueString->SetDataBinding(qryTerm, QStringLiteral("TO_VALUE"));
    for (TzqcxDBEditorBase *editor : std::initializer_list<TzqcxDBEditorBase *>{edtFieldName, edtImportValue,
                                                                                edtDataValueLookup, edtDataValueString})
        editor->SetFocusController(zqcxFocusController1);
    for (QWidget *editor : std::initializer_list<QWidget *>{edtFieldName, edtDataValueLookup})
        editor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // One of the two shows at a time.
    auto *translateTo = new QHBoxLayout;
    translateTo->addWidget(edtDataValueLookup);
    translateTo->addWidget(edtDataValueString);
    form->addRow(QStringLiteral("Field"), edtFieldName);
    form->addRow(QStringLiteral("Translate from"), edtImportValue);
    form->addRow(QStringLiteral("Translate to"), translateTo);
    panel->addLayout(form, 1);

    actSaveEdit = new QAction(QStringLiteral("Save"), this);
    actSaveEdit->setObjectName(QStringLiteral("actSaveEdit"));
    actCancelEdit = new QAction(QStringLiteral("Cancel"), this);
    actCancelEdit->setObjectName(QStringLiteral("actCancelEdit"));
    auto *editButtons = new QVBoxLayout;
    btnSaveEdit = new ActionButton(actSaveEdit, pnlEdit);
    btnCancelEdit = new ActionButton(actCancelEdit, pnlEdit);
    editButtons->addWidget(btnSaveEdit);
    editButtons->addWidget(btnCancelEdit);
    editButtons->addStretch();
    panel->addLayout(editButtons);
    layout->addWidget(pnlEdit);
    // Free text is shown until a field with a code list is chosen.
    showTranslateTo(false);
}

// The form's actions and the buttons of the button bar.
void TTranslationTermsFrm::buildActions()
{
    actAppendTranslation = new QAction(QStringLiteral("Add"), this);
    actAppendTranslation->setObjectName(QStringLiteral("actAppendTranslation"));
    actEditTranslation = new QAction(QStringLiteral("Edit"), this);
    actEditTranslation->setObjectName(QStringLiteral("actEditTranslation"));
    actDeleteTranslation = new QAction(QStringLiteral("Delete"), this);
    actDeleteTranslation->setObjectName(QStringLiteral("actDeleteTranslation"));
    actLoadFromCSV = new QAction(QStringLiteral("Append from CSV"), this);
    actLoadFromCSV->setObjectName(QStringLiteral("actLoadFromCSV"));
    actLoadFromCSV->setToolTip(QStringLiteral("Load Translations from CSV file"));
    actSaveToCSV = new QAction(QStringLiteral("Save to CSV"), this);
    actSaveToCSV->setObjectName(QStringLiteral("actSaveToCSV"));

    const auto connectAction = [this](QAction *action, void (TTranslationTermsFrm::*handler)()) {
        // Each handler is connected through connectShowingErrors, with updateActions passed as the
        // follow-up.
        connectShowingErrors(action, this, handler, [this]() { updateActions(); });
    };
    connectAction(actAppendTranslation, &TTranslationTermsFrm::actAppendTranslationExecute);
    connectAction(actEditTranslation, &TTranslationTermsFrm::actEditTranslationExecute);
    connectAction(actDeleteTranslation, &TTranslationTermsFrm::actDeleteTranslationExecute);
    connectAction(actLoadFromCSV, &TTranslationTermsFrm::actLoadFromCSVExecute);
    connectAction(actSaveToCSV, &TTranslationTermsFrm::actSaveToCSVExecute);
    connectAction(actSaveEdit, &TTranslationTermsFrm::actSaveEditExecute);
    connectAction(actCancelEdit, &TTranslationTermsFrm::actCancelEditExecute);
    for (QAction *a : {actAppendTranslation, actEditTranslation, actDeleteTranslation, actLoadFromCSV, actSaveToCSV,
                       actSaveEdit, actCancelEdit})
        addAction(a);
    // btnAdd is kept so leaveEditMode can return focus to it. Save and Cancel live in the edit
    // panel, not the button bar.
    btnAdd = AddButton(actAppendTranslation);
    for (QAction *a : {actEditTranslation, actDeleteTranslation, actLoadFromCSV, actSaveToCSV})
        AddButton(a);
    // Widens every ActionButton found under RzPanel1.
    for (QPushButton *b : RzPanel1->findChildren<ActionButton *>())
        b->setMinimumWidth(130);
}

void TTranslationTermsFrm::InitialiseDefaults(std::unique_ptr<TDefaultInfo> DefaultInfo)
{
    auto *defaults = dynamic_cast<TTranslationTermsFrmDefaults *>(DefaultInfo.get());
    // The form cannot work without a translation type, because the group and the field names
    // derive from it.
    if (!defaults || !defaults->TranslationType)
        throw VarnexError(NoTypeMessage());
    fTranslationType = *defaults->TranslationType;
    fGroupName = TranslationGroupName(fTranslationType);
    // Only the two food types show the food band; every other type shows animal feed.
    const bool food = fTranslationType == TTranslationType::trnTypeFoodSample
                      || fTranslationType == TTranslationType::trnTypeFoodPremises;
    PersonalityBand::show(RzPanel2, lblHeader, food ? Varnex::PersonalityFood : Varnex::PersonalityAnimalFeed,
                          QStringLiteral("  Translation terms: ") + fGroupName,
                          QStringLiteral("  Translation terms: ") + fGroupName);
    // An empty ProgramFolder falls back to the application's directory.
    m_programFolder = defaults->ProgramFolder.isEmpty() ? QCoreApplication::applicationDirPath() : defaults->ProgramFolder;
    // The defaults are read before DefaultInfo is moved into the base class, after which defaults
    // is not used again.
    TAdvancedFrm::InitialiseDefaults(std::move(DefaultInfo));

    // The field names must be loaded before the combo box is filled from m_fieldNames.
    LoadTranslationFieldNames();
    edtFieldName->clear();
    edtFieldName->addItems(m_fieldNames);
    // Adding the choices makes the first one current; the editor is to show the term's name, if any.
    edtFieldName->setCurrentIndex(-1);

    // The term panel follows the list's current row from the moment the list opens.
    qryTerm->close();
    // Each dataset is closed before its connection is set.
    qryTerm->setDatabase(database());
    qryTranslations->close();
    qryTranslations->setDatabase(database());
    qryTranslations->setSql(TranslationListSql());
    qryTranslations->setKeyColumn(QStringLiteral("UNIQUE_UUID"));
    qryTranslations->setParam(QStringLiteral("groupname"), fGroupName);
    qryTranslations->setSort({{QStringLiteral("FIELD_NAME"), Qt::AscendingOrder},
                              {QStringLiteral("FROM_VALUE"), Qt::AscendingOrder}});
    qryTranslations->open();
    // Opens the list at its current row and loads the panel, then locks the panel until Add or
    // Edit.
    reread();
    leaveEditMode();
}

// Premises types take a fixed list of field names. Sample types read the import field definitions
// from the XML file under the program folder, keep their labels, and keep the reader so that
// fields can later be found by label.
void TTranslationTermsFrm::LoadTranslationFieldNames()
{
    if (!IsSampleTranslation(fTranslationType)) {
        m_fieldNames = PremisesTranslationFieldNames(fTranslationType);
        return;
    }
    auto reader = SampleImportChecks::NewReader(m_programFolder, Maindm ? Maindm->XMlImportFieldDefsFile() : QString());
    m_fieldNames.clear();
    for (const auto &field : reader->ImportFields())
        m_fieldNames << field->FieldLabel();
    fSampleImportXMLDM = std::move(reader);
}

bool TTranslationTermsFrm::IsEditing() const
{
    return qryTerm->isEditing();
}

// refresh returns the key's row, or a negative number when the key is not in the list; only a
// found key is reselected. The count uses totalCount, and the panel and actions then follow the
// new current row.
void TTranslationTermsFrm::reread(const QVariant &key)
{
    if (qryTranslations->refresh(key) >= 0)
        grdTranslations->selectKey(key);
    lblCount->setText(QStringLiteral("Count: %1").arg(qryTranslations->totalCount()));
    showCurrentTerm();
    updateActions();
}

void TTranslationTermsFrm::showCurrentTerm()
{
    // While editing, the panel keeps the term being edited instead of following the grid.
    if (IsEditing())
        return;
    // Closed first, so with no current key the panel shows nothing.
    qryTerm->close();
    const QVariant key = grdTranslations->currentKey();
    if (!key.isValid())
        return;
    qryTerm->setParam(QStringLiteral("uuid"), key);
    qryTerm->open();
    SetUpTranslateToEditor();
}

void TTranslationTermsFrm::updateActions()
{
    const bool editing = IsEditing();
    const bool current = grdTranslations->currentKey().isValid();
    actAppendTranslation->setEnabled(!editing);
    actEditTranslation->setEnabled(!editing && current);
    actDeleteTranslation->setEnabled(!editing && current);
    actLoadFromCSV->setEnabled(!editing);
    actSaveToCSV->setEnabled(!editing);
    actSaveEdit->setEnabled(editing);
    actCancelEdit->setEnabled(editing);
    // The grid is disabled while editing, so the current row cannot change mid-edit.
    grdTranslations->setEnabled(!editing);
}

void TTranslationTermsFrm::enterEditMode()
{
    pnlEdit->setEnabled(true);
    actSaveEdit->setVisible(true);
    actCancelEdit->setVisible(true);
    SetUpTranslateToEditor();
    updateActions();
    edtFieldName->setFocus();
}

void TTranslationTermsFrm::leaveEditMode()
{
    pnlEdit->setEnabled(false);
    actSaveEdit->setVisible(false);
    actCancelEdit->setVisible(false);
    updateActions();
    btnAdd->setFocus();
}

void TTranslationTermsFrm::showTranslateTo(bool lookup)
{
    edtDataValueLookup->setVisible(lookup);
    edtDataValueString->setVisible(!lookup);
}

// Premises fields use the premises list for the personality, with a null source when LookupDataDm
// is absent. Sample fields look up the import field by label and then its lookup dataset.
// std::nullopt means the field has no code list.
std::optional<TTranslationTermsFrm::TranslateToList> TTranslationTermsFrm::translateToList(const QString &fieldName) const
{
    if (!IsSampleTranslation(fTranslationType)) {
        const std::optional<TranslationLookupList> list =
            PremisesTranslationList(fieldName, Maindm ? Maindm->Personality : QString());
        if (!list)
            return std::nullopt;
        return TranslateToList{LookupDataDm ? LookupDataDm->DataSource(list->dataSource) : nullptr, list->keyFields,
                               descriptionField(list->shownFields)};
    }
    const TImportField *field = fSampleImportXMLDM ? fSampleImportXMLDM->FieldWithLabel(fieldName) : nullptr;
    if (!field)
        return std::nullopt;
    TLookupDataSetInfo info;
    LookupTableModel *source = LookupDataDm ? LookupDataDm->GetDataSource(field->LookupDatasetName(), &info) : nullptr;
    if (!source)
        return std::nullopt;
    return TranslateToList{source, info.KeyFields, descriptionField(info.LookupFields)};
}

std::optional<QStringList> TTranslationTermsFrm::translateToCodes(const QString &fieldName) const
{
    const std::optional<TranslateToList> list = translateToList(fieldName);
    if (!list || !list->source)
        return std::nullopt;
    const DataTable &table = list->source->table();
    // Only the first key field is used; for example, "CODE; OTHER" gives "CODE". A missing column
    // yields no list.
    const int key = list->source->column(list->keyFields.section(QLatin1Char(';'), 0, 0).trimmed());
    if (key < 0)
        return std::nullopt;
    QStringList codes;
    for (int row = 0; row < table.rowCount(); ++row)
        codes << table.value(row, key).toString();
    // Every row's value in the key column, used by the CSV check as the allowed codes.
    return codes;
}

// An empty field name changes nothing. A field with a list shows the lookup editor fed from that
// list.
void TTranslationTermsFrm::SetUpTranslateToEditor()
{
    const QString name = edtFieldName->currentText().trimmed();
    if (name.isEmpty())
        return;
    if (const std::optional<TranslateToList> list = translateToList(name)) {
        edtDataValueLookup->SetListSource(list->source, list->keyFields, list->shownField);
        showTranslateTo(true);
        return;
    }
    // A premises field without a list leaves the editors as they were.
    if (!IsSampleTranslation(fTranslationType))
        return;
    // A sample field not found among the import fields clears the lookup's source and items but
    // leaves the visible editor as it was. A known field without a list gets free text.
    if (!fSampleImportXMLDM || !fSampleImportXMLDM->FieldWithLabel(name)) {
        edtDataValueLookup->SetListSource(nullptr, QString(), QString());
        edtDataValueLookup->SetLookupItems({});
        return;
    }
    showTranslateTo(false);
}

void TTranslationTermsFrm::actAppendTranslationExecute()
{
    qryTerm->close();
    // An empty uuid opens the query with no row, so append starts a clean record filled by
    // onNewRecord.
    qryTerm->setParam(QStringLiteral("uuid"), QString());
    qryTerm->open();
    qryTerm->append();
    enterEditMode();
}

void TTranslationTermsFrm::actEditTranslationExecute()
{
    const QVariant key = grdTranslations->currentKey();
    if (!key.isValid())
        return;
    qryTerm->close();
    // The term is re-read by key, so the edit starts from the stored row.
    qryTerm->setParam(QStringLiteral("uuid"), key);
    qryTerm->open();
    // The term was deleted since the list was read: the list is refreshed, and the error is shown
    // through the action wrapper.
    if (qryTerm->isEmpty()) {
        reread();
        throw VarnexError(QStringLiteral("The translation term is no longer in the list."));
    }
    qryTerm->edit();
    enterEditMode();
}

void TTranslationTermsFrm::actSaveEditExecute()
{
    if (!IsEditing())
        return;
    // If post throws, the form stays in edit mode with the user's values.
    qryTerm->post();
    // Read after post; for a new term this is the UUID given by onNewRecord, so reread selects the
    // saved row.
    const QVariant key = qryTerm->value(QStringLiteral("UNIQUE_UUID"));
    leaveEditMode();
    reread(key);
}

void TTranslationTermsFrm::actCancelEditExecute()
{
    // The panel is then reloaded from the grid, dropping what was typed.
    if (IsEditing())
        qryTerm->cancel();
    leaveEditMode();
    showCurrentTerm();
}

void TTranslationTermsFrm::actDeleteTranslationExecute()
{
    const QVariant key = grdTranslations->currentKey();
    if (!key.isValid())
        return;
    try {
        DeleteTranslationTerm(database(), key.toString());
    } catch (const VarnexError &) {
        reread();
        throw;
    }
    leaveEditMode();
    reread();
}

void TTranslationTermsFrm::actLoadFromCSVExecute()
{
    const QString fileName =
        Prompter::current().openFileName(QStringLiteral("Load Translations from CSV file"), QString(), CsvFilter()).value_or(QString());
    // An empty file name means the dialog was cancelled.
    if (fileName.isEmpty())
        return;
    TTranslationsCSVImportDM csv;
    csv.loadCSVFile(fileName);
    // The rows are checked against the group name, its field names and each field's code list
    // before anything is appended.
    TTranslationsCSVImportDM::refuseWhatTheGroupDoesNotTake(
        csv.Rows(), fileName,
        {fGroupName, m_fieldNames, [this](const QString &fieldName) { return translateToCodes(fieldName); }});
    AppendTranslationTerms(database(), fGroupName, Maindm ? Maindm->LocalAuthorityOfficeCode() : QString(), csv.Rows(),
                           &GetNewUUIDString);
    reread();
}

void TTranslationTermsFrm::actSaveToCSVExecute()
{
    TTranslationsCSVImportDM csv;
    // All rows are fetched first, so rowCount covers the whole list and not only the rows already
    // loaded.
    qryTranslations->fetchAll();
    for (int row = 0; row < qryTranslations->rowCount(); ++row)
        csv.AddRecord(qryTranslations->value(row, QStringLiteral("FIELD_NAME")).toString(),
                      qryTranslations->value(row, QStringLiteral("TO_VALUE")).toString(),
                      qryTranslations->value(row, QStringLiteral("FROM_VALUE")).toString());
    const QString fileName =
        Prompter::current().saveFileName(QStringLiteral("Save to CSV"), QString(), CsvFilter(), QStringLiteral("csv")).value_or(QString());
    if (fileName.isEmpty())
        return;
    csv.SaveToFile(fileName);
}

bool TTranslationTermsFrm::FormCloseQuery()
{
    // Closing saves a pending edit. If the save fails, the error is shown and the form stays open.
    if (IsEditing()) {
        try {
            actSaveEditExecute();
        } catch (const VarnexError &e) {
            Prompter::current().error(Varnex::ProgramName, e.message());
            return false;
        }
    }
    return TAdvancedFrm::FormCloseQuery();
}
