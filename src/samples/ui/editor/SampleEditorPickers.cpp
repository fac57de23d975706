// The pickers a sample editor opens: the category tree, the premises list and the analysis
// builder, and what each hands back.
#include "samples/ui/editor/SampleEditorBase.h"

#include "gui/IBCompatibleBaseMaint_FRM.h"
#include "reference/ui/CategoryTree_FRM.h"
#include "samples/SampleRecordRules.h"
#include "samples/SampleRow.h"
#include "store/SqlUtil.h"

#include <QSqlQuery>
#include <QSqlRecord>

using namespace Qt::StringLiterals;

void SampleEditorBase::actCategoryTreeExecute()
{
    // Opens the tree on the row's deepest category code, lets the officer use that selection only
    // while editing, and passes the editor's personality.
    auto defaults = std::make_unique<TCategoryTreeFrmDefaults>();
    defaults->SelectedRecord = GetDeepestCategoryCode();
    defaults->AllowUseSelected = Editing();
    defaults->Personality = m_kind.personality;
    // The tree hands its choice to this form's socket; whatever is there afterwards is freed.
    const auto freeAnswer = [this]() {
        // Takes whatever is in the socket into a unique_ptr that deletes it at the end of the
        // lambda, then empties the socket.
        std::unique_ptr<TReturnInfo> other(ReturnInfoSocket());
        SetReturnInfoSocket(nullptr);
    };
    try {
        TBasefrm::CreateAndShow<TCategoryTreeFrm>(u"CategoryTree"_s, this, true, std::move(defaults));
    } catch (...) {
        freeAnswer();
        throw;
    }
    // An empty result (nothing chosen, or an answer of another type) applies nothing; the socket
    // is still freed next.
    if (std::unique_ptr<TCategoryTreeFrmReturnInfo> choice = TakeReturnInfo<TCategoryTreeFrmReturnInfo>(*this))
        ApplyCategorySelection(*choice);
    freeAnswer();
    // Runs whether or not a category was applied.
    VerifyAll();
}

void SampleEditorBase::ApplyCategorySelection(const TCategoryTreeFrmReturnInfo &selection)
{
    // Outside editing, a selection is ignored, so the tree never changes a saved row.
    if (!Editing())
        return;
    // Copies the tree's answer field by field, and the shared rule writes as many levels as this
    // kind has.
    CategorySelection s;
    s.Category = selection.Category;
    s.CategoryDescription = selection.CategoryDescription;
    s.SubCategory = selection.SubCategory;
    s.SubCategoryDescription = selection.SubCategoryDescription;
    s.MaffCode = selection.MaffCode;
    s.SubCategory2 = selection.SubCategory2;
    s.SubCategory2Description = selection.SubCategory2Description;
    s.SubCategory3 = selection.SubCategory3;
    s.SubCategory3Description = selection.SubCategory3Description;
    DataSetRow row(*qryData_);
    ::ApplyCategorySelection(row, s, m_kind.categoryLevels);
}

QString SampleEditorBase::GetDeepestCategoryCode() const
{
    return ::GetDeepestCategoryCode(DataSetRow(*qryData_), m_kind.categoryLevels);
}

void SampleEditorBase::actPickPremisesExecute()
{
    // Outside editing, the pick goes ahead only if premisesPickStartsEditing agrees, and then the
    // row is put into edit first.
    if (!Editing()) {
        if (!premisesPickStartsEditing())
            return;
        qryData_->edit();
    }
    // The search starts from the row's current BUSINESS_ID.
    const QString code = searchPremises(qryData_->text(u"BUSINESS_ID"_s));
    // Nothing is copied for an empty code or the cancel result, or if editing ended while the
    // search was open.
    if (!code.isEmpty() && code != TIBCompatibleBaseMaintfrm::CancelledResult() && Editing()) {
        DataSetRow row(*qryData_);
        // The same copy for the sample and the template editors of both personalities.
        applyPremisesDetail(row, code, StoredPremises(code), m_kind.personality, viewContext());
    }
    // Runs even when nothing was picked.
    VerifyAll();
}

std::optional<QVariantMap> SampleEditorBase::StoredPremises(const QString &code) const
{
    // A premises retired since it was chosen still gives its address; a live one comes first.
    QStringList columns;
    for (const QString &c : premisesRegisterColumns(m_kind.personality))
        columns << SqlUtil::quoteIdentifier(c);
    // FIRST 1 with the deleted flag sorted last: when a code has a retired row and a live one, the
    // live row is returned.
    QSqlQuery q = SqlUtil::exec(LocalDatabase(),
                                u"SELECT FIRST 1 %1 FROM %2 WHERE CODE = ? ORDER BY IIF(FLAG_DELETED = 'T', 1, 0)"_s
                                    .arg(columns.join(u", "_s),
                                         SqlUtil::quoteIdentifier(m_kind.premisesTable)),
                                {code});
    // No row for the code gives nullopt, not an empty map.
    if (!q.next())
        return std::nullopt;
    QVariantMap premises;
    const QSqlRecord record = q.record();
    // Keyed by the result's field names, which are the register columns asked for.
    for (int i = 0; i < record.count(); ++i)
        premises.insert(record.fieldName(i), q.value(i));
    return premises;
}

void SampleEditorBase::actAnalysisBuilderExecute()
{
    const QString current = qryData_->text(u"ANALYSIS_TEXT"_s);
    // No value back means nothing is written.
    const std::optional<QString> text = editAnalysisText(current);
    // An unchanged text leaves the row as it is, without starting an edit.
    if (text && *text != current) {
        ensureEditing();
        qryData_->setValue(u"ANALYSIS_TEXT"_s, *text);
        // Writing a text of its own answers the routine question with NO.
        qryData_->setValue(u"ROUTINE_ANALYSIS"_s, u"F"_s);
    }
    VerifyAll();
}
