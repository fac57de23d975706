// The parts of a sample editor's pages made of several widgets, and the controls the field
// table's rows make.
#include "samples/ui/editor/SampleFieldBuilder.h"

#include "reference/LookupData_DM.h"
#include "base/VarnexError.h"
#include "samples/SampleCodeLists.h"
#include "samples/SampleRules.h"
#include "samples/ui/editor/SampleAttachmentsPanel.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace SampleEditorLayout;

// ------------------------------------------------------------------------------------------------
// Parts

void SampleFieldBuilder::addCategoryTree(const SampleField &f)
{
    // The current group when one is open, otherwise the page, so the panel lands in whatever
    // container the field table last opened.
    QWidget *parent = this->parent();
    auto *panel = new QFrame(parent);
    panel->setObjectName(u"pnlCategoryTree"_s);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setAutoFillBackground(true);
    auto *treeLayout = new QVBoxLayout(panel);
    treeLayout->setContentsMargins(8, 8, 8, 8);
    // The button gets its text, enabled state and tooltip from actCategoryTree, and a click
    // triggers that action.
    QPushButton *button = actionButton(m_editor.actCategoryTree, panel);
    button->setObjectName(u"btnCategoryTree"_s);
    button->setIcon(m_editor.style()->standardIcon(QStyle::SP_DirOpenIcon));
    button->setMinimumSize(130, 56);
    treeLayout->addWidget(button);
    // Recorded in the editor's target map under SampleTarget::CategoryTree, beside the field-named
    // targets that bound() records.
    m_editor.m_targets.insert(SampleTarget::CategoryTree, button);
    m_editor.pnlCategoryTree = panel;
    m_editor.btnCategoryTree = button;
    // Only a non-empty caption replaces the action's text; actionButton copies the text once and
    // afterwards follows only the enabled state and the tooltip, so this text stays.
    if (!f.caption.isEmpty())
        button->setText(f.caption);

    if (m_layout == Layout::CaptionGrid) {
        // Beside the category levels just placed.
        const int levels = m_editor.Kind().categoryLevels;
        // The panel spans the last `levels` grid rows in column 2. With three levels and m_line at
        // 5, it covers rows 2 to 4. This relies on the levels having just advanced m_line by one
        // row each.
        m_grid->addWidget(panel, m_line - levels, 2, levels, 1);
    } else {
        // In any other layout the panel takes a form row of its own with an empty caption.
        m_form->addRow(QString(), row(parent, {panel}));
    }
}

void SampleFieldBuilder::addAdditionalInfo(const SampleField &f)
{
    QWidget *parent = this->parent();
    auto *additional = new QWidget(parent);
    auto *additionalLayout = new QVBoxLayout(additional);
    additionalLayout->setContentsMargins(0, 0, 0, 0);
    // The list and the memo below are bound to the same column, and their view rules show one or
    // the other, so the officer enters one value either way.
    TzqcxDBLookupComboBox *list = lookup(additional, f.column, f.list);
    list->setObjectName(u"cmbAdditionalInfo"_s);
    auto *memo = bound<TzqcxDBMemo>(additional, f.column);
    memo->setObjectName(u"memAdditionalInfo"_s);
    // Two text lines of height plus 14 pixels for the frame and margins.
    memo->setFixedHeight(memo->fontMetrics().lineSpacing() * 2 + 14);
    additionalLayout->addWidget(list);
    additionalLayout->addWidget(memo);
    m_editor.cmbAdditionalInfo = list;
    m_editor.memAdditionalInfo = memo;
    // Recorded under SampleTaken From's target, so that target names the list, not the memo.
    m_editor.m_targets.insert(SampleTarget::SampleTakenFrom, list);
    // The list for a micro sample, the memo for a chemical one.
    addRule(list, &SampleViewState::additionalInfoList, true);
    addRule(memo, &SampleViewState::additionalInfoMemo, true);

    // The caption's buddy is the memo, and caption() maps the memo to this label; the list is
    // mapped to it as well just below, so both controls share one label.
    QLabel *label = caption(parent, f.caption, memo, f.required);
    label->setObjectName(f.name);
    m_editor.lblAdditionalInfo = label;
    m_editor.m_labels.insert(list, label);
    placeLine(f, label, additional);
}

void SampleFieldBuilder::addDurabilityParts(const SampleField &f)
{
    QWidget *parent = this->parent();
    // Each part holds what its column holds; the rules say which values make a date.
    struct Part
    {
        const char16_t *column;
        const char16_t *name;
        TzqcxDBSpinEdit *SampleEditorBase::*member;
        bool SampleViewState::*rule;
    };
    // The order is day, month, year, and f.choices gives the captions in that same order by index.
    static const Part parts[] = {
        {u"DURABILITY_DAY", u"edtDurabilityDay", &SampleEditorBase::edtDurabilityDay, &SampleViewState::durabilityDay},
        {u"DURABILITY_MONTH", u"edtDurabilityMonth", &SampleEditorBase::edtDurabilityMonth,
         &SampleViewState::durabilityMonth},
        {u"DURABILITY_YEAR", u"edtDurabilityYear", &SampleEditorBase::edtDurabilityYear,
         &SampleViewState::durabilityYear},
    };
    QList<TzqcxDBSpinEdit *> edits;
    for (const Part &part : parts) {
        // Created in the current container first and moved into dateRow below, once that row
        // exists.
        auto *edit = bound<TzqcxDBSpinEdit>(parent, QString::fromUtf16(part.column));
        edit->setObjectName(QString::fromUtf16(part.name));
        // Writes the edit into the editor member that the entry names, for example
        // edtDurabilityDay.
        m_editor.*part.member = edit;
        addRule(edit, part.rule, false);
        edits << edit;
    }
    auto *dateRow = new QWidget(parent);
    auto *dateLayout = new QHBoxLayout(dateRow);
    dateLayout->setContentsMargins(0, 0, 0, 0);
    dateLayout->setSpacing(6);
    for (int i = 0; i < edits.size(); ++i) {
        TzqcxDBSpinEdit *edit = edits.at(i);
        // value(i) gives an empty string when f.choices has fewer than three entries, so a missing
        // caption yields an empty label, not an out-of-range read.
        QLabel *label = caption(dateRow, f.choices.value(i), edit, false);
        edit->setParent(dateRow);
        // The year takes four digits and gets 64 pixels; the day and the month get 44.
        edit->setFixedWidth(edit == m_editor.edtDurabilityYear ? 64 : 44);
        dateLayout->addWidget(label);
        dateLayout->addWidget(edit);
        dateLayout->addSpacing(6);
    }
    auto *yearNote = new QLabel(u"4 digits eg 2003"_s, dateRow);
    // Disabled, so the hint is drawn greyed out as a note, not as an entry.
    yearNote->setEnabled(false);
    dateLayout->addWidget(yearNote);
    dateLayout->addStretch(1);
    // No line caption, because each part carries its own label inside dateRow.
    placeLine(f, nullptr, dateRow);
}

void SampleFieldBuilder::addCountry(const SampleField &f)
{
    QWidget *parent = this->parent();
    if (f.choices.isEmpty()) {
        // With no regions given, there is a single country lookup keyed by "Name", with an empty
        // description field.
        TzqcxDBLookupComboBox *list = lookup(parent, f.column, f.list, u"Name"_s, QString());
        list->setObjectName(f.name);
        m_editor.cmbCountry = list;
        placeLine(f, caption(parent, f.caption, list, f.required), list);
        return;
    }
    // The region chooses the country list (VerifyAll).
    auto *countryRow = new QWidget(parent);
    auto *countryLayout = new QHBoxLayout(countryRow);
    countryLayout->setContentsMargins(0, 0, 0, 0);
    // Each choice is both the text shown and the value stored in COUNTRY_REGION.
    auto *region = bound<TzqcxDBImageComboBox>(countryRow, u"COUNTRY_REGION"_s);
    region->setObjectName(u"cmbCountryRegion"_s);
    for (const QString &choice : f.choices)
        region->AddItem(choice, choice);
    region->setMinimumContentsLength(7);
    verifyOn(region, &QComboBox::activated);
    TzqcxDBLookupComboBox *list = lookup(countryRow, f.column, f.list, u"Name"_s, QString());
    list->setObjectName(f.name);
    countryLayout->addWidget(region);
    countryLayout->addWidget(list, 1);
    m_editor.cmbCountryRegion = region;
    m_editor.cmbCountry = list;
    // The caption's buddy is the region combo; the line below maps the country list to the same
    // label as well.
    QLabel *label = caption(parent, f.caption, region, f.required);
    m_editor.m_labels.insert(list, label);
    placeLine(f, label, countryRow);
}

void SampleFieldBuilder::addAnalysisGroup(const SampleField &f)
{
    QGroupBox *analysis = pageGroup(f);
    QGridLayout *grid = gridLayout(analysis);
    TzqcxDBImageComboBox *routine = yesNo(analysis, u"ROUTINE_ANALYSIS"_s);
    routine->setObjectName(u"cmbRoutineAnalysis"_s);
    QPushButton *builder = actionButton(m_editor.actAnalysisBuilder, analysis);
    builder->setObjectName(u"btnAnalysisBuilder"_s);
    grid->addWidget(longCaption(analysis, u"Routine (or as defined by the laboratory) analysis required?"_s, routine, true),
                    0, 0);
    // Built without a stretch so that the spacing, the button and then the stretch can be
    // appended. The builder sits 24 pixels after "(YES/NO)", and the whole line stays
    // left-aligned.
    QWidget *routineRow = row(analysis, {routine, new QLabel(u"(YES/NO)"_s)}, false);
    qobject_cast<QHBoxLayout *>(routineRow->layout())->addSpacing(24);
    // The builder was created inside the group and is moved onto the row before being added to the
    // row's layout.
    builder->setParent(routineRow);
    routineRow->layout()->addWidget(builder);
    qobject_cast<QHBoxLayout *>(routineRow->layout())->addStretch(1);
    grid->addWidget(routineRow, 0, 1);
    auto *memo = bound<TzqcxDBMemo>(analysis, u"ANALYSIS_TEXT"_s);
    memo->setObjectName(u"memAnalysisText"_s);
    // The field's maxLength caps the typed analysis text.
    memo->SetMaxLength(f.maxLength);
    // Four text lines plus 12 pixels, a fixed height.
    memo->setFixedHeight(memo->fontMetrics().lineSpacing() * 4 + 12);
    QLabel *memoCaption = longCaption(analysis, u"Analysis required"_s, memo, true);
    memoCaption->setAlignment(Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(memoCaption, 1, 0);
    grid->addWidget(memo, 1, 1);
    // Column 1 takes all the extra width, so the captions in column 0 keep their size.
    grid->setColumnStretch(1, 1);
    m_editor.cmbRoutineAnalysis = routine;
    m_editor.btnAnalysisBuilder = builder;
    m_editor.memAnalysisText = memo;
    m_pageLayout->addWidget(analysis);
}

void SampleFieldBuilder::addCommentsGroup(const SampleField &f)
{
    // The open group is closed first, so the comments group goes straight into the page layout.
    // Stretch 1 gives it the page's spare height.
    endGroup();
    m_pageLayout->addWidget(commentsGroup(f.maxLength), 1);
}

QGroupBox *SampleFieldBuilder::commentsGroup(int maxLength)
{
    auto *comments = new QGroupBox(u"Additional Information - including contract code"_s, m_page);
    comments->setObjectName(u"grpComments"_s);
    auto *commentsLayout = new QVBoxLayout(comments);
    auto *memo = bound<TzqcxDBMemo>(comments, u"SAMPLE_COMMENTS"_s);
    memo->setObjectName(u"memComments"_s);
    if (maxLength)
        memo->SetMaxLength(maxLength);
    // A minimum height, not a fixed one, so the memo can grow with the stretch that
    // addCommentsGroup gives the group.
    memo->setMinimumHeight(memo->fontMetrics().lineSpacing() * 4 + 12);
    commentsLayout->addWidget(memo);
    m_editor.memComments = memo;
    return comments;
}

void SampleFieldBuilder::addTemplateAnalysisGroups(const SampleField &f)
{
    QGroupBox *analysis = pageGroup(f);
    QFormLayout *form = formLayout(analysis);
    // The laboratory list comes from the code lists offered for this editor's personality.
    const QString laboratories = SampleCodeLists::offeredSource(m_editor.m_kind.personality, u"LABORATORY__CODE"_s);
    TzqcxDBLookupComboBox *laboratory = lookup(analysis, u"LABORATORY__CODE"_s, laboratories);
    laboratory->setObjectName(u"cmbLaboratory"_s);
    form->addRow(caption(analysis, u"Laboratory:"_s, laboratory, false), laboratory);
    TzqcxDBImageComboBox *routine = yesNo(analysis, u"ROUTINE_ANALYSIS"_s);
    routine->setObjectName(u"cmbRoutineAnalysis"_s);
    QPushButton *builder = actionButton(m_editor.actAnalysisBuilder, analysis);
    builder->setObjectName(u"btnAnalysisBuilder"_s);
    QLabel *routineCaption =
        caption(analysis, u"Routine (or as defined by the laboratory) analysis required?"_s, routine, false);
    routineCaption->setWordWrap(true);
    routineCaption->setMinimumWidth(260);
    form->addRow(routineCaption, row(analysis, {routine, new QLabel(u"(YES/NO)"_s), builder}));
    auto *memo = bound<TzqcxDBMemo>(analysis, u"ANALYSIS_TEXT"_s);
    memo->setObjectName(u"memAnalysisText"_s);
    memo->setFixedHeight(memo->fontMetrics().lineSpacing() * 4 + 12);
    form->addRow(caption(analysis, u"Analysis required"_s, memo, false), memo);
    m_pageLayout->addWidget(analysis);

    // Passing 0 leaves the comments memo at its column's own limit; the group is added without
    // stretch.
    m_pageLayout->addWidget(commentsGroup(0));

    m_editor.cmbLaboratory = laboratory;
    m_editor.cmbRoutineAnalysis = routine;
    m_editor.btnAnalysisBuilder = builder;
    m_editor.memAnalysisText = memo;
}

void SampleFieldBuilder::addAttachmentsPage(const SampleField &f)
{
    // Closes the page being built, so that no field after this entry goes onto the previous page.
    endPage();
    QWidget *pageWidget = newPage(f.name);
    // The optional fill callback gets the editor and the bare page before the page's layout is
    // installed.
    if (f.fill)
        f.fill(m_editor, pageWidget);
    m_editor.m_attachmentsPage = pageWidget;
    auto *page = new QVBoxLayout(pageWidget);
    SampleEditorBase *editor = &m_editor;
    // The panel reads CODE from the current row each time it calls this function, so it follows
    // the row shown rather than the row present at build time.
    auto *panel = new SampleAttachmentsPanel([editor]() { return editor->qryData_->text(u"CODE"_s); }, pageWidget);
    page->addWidget(panel, 1);
    m_editor.pnlAttachments = panel;
    // The panel's grid, source and actions are copied into editor members so the editor reaches
    // them as it reaches its other controls.
    m_editor.grdAttachments = panel->grdAttachments;
    m_editor.srcAttachments = panel->srcAttachments;
    m_editor.actOpenAttachments = panel->actOpenAttachments;
    m_editor.actAddAttachment = panel->actAddAttachment;
    m_editor.actDeleteAttachment = panel->actDeleteAttachment;
    m_editor.actDownloadAttachment = panel->actDownloadAttachment;
    m_editor.PageControl->addTab(pageWidget, f.caption);
}

// ------------------------------------------------------------------------------------------------
// Controls

void SampleFieldBuilder::verifyOn(QWidget *control, void (QComboBox::*signal)(int))
{
    SampleEditorBase *editor = &m_editor;
    // The signal's index argument is dropped. Each user choice runs VerifyAll inside Guarded, and
    // the editor is the context, so the connection ends when the editor is destroyed.
    QObject::connect(qobject_cast<QComboBox *>(control), signal, editor,
                     [editor]() { editor->Guarded([editor]() { editor->VerifyAll(); }); });
}

TzqcxDBLookupComboBox *SampleFieldBuilder::lookup(QWidget *parent, const QString &field, const QString &list,
                                                  const QString &keyField, const QString &descriptionField)
{
    auto *combo = bound<TzqcxDBLookupComboBox>(parent, field);
    // At least 18 characters wide, growing sideways while keeping a fixed height.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(18);
    combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_editor.setListSource(combo, list, keyField, descriptionField);
    // activated fires only on the user's choice, so a value the program writes does not run
    // VerifyAll.
    verifyOn(combo, &QComboBox::activated);
    return combo;
}

TzqcxDBComboBox *SampleFieldBuilder::pickList(QWidget *parent, const QString &field, bool upperCase)
{
    auto *combo = bound<TzqcxDBComboBox>(parent, field);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(18);
    combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    combo->SetUpperCase(upperCase);
    SampleEditorBase *editor = &m_editor;
    // Connected directly because verifyOn takes only an int signal, and textActivated carries the
    // text.
    QObject::connect(combo, &QComboBox::textActivated, editor,
                     [editor]() { editor->Guarded([editor]() { editor->VerifyAll(); }); });
    return combo;
}

TzqcxDBImageComboBox *SampleFieldBuilder::yesNo(QWidget *parent, const QString &field)
{
    // A YES/NO control asks a question that starts unanswered; one missing from the table of
    // questions would start as "NO" in a new row, so it is refused here.
    if (!SampleRules::isQuestion(field))
        throw VarnexError(u"%1 is not among the YES/NO questions of the samples."_s.arg(field));
    auto *combo = bound<TzqcxDBImageComboBox>(parent, field);
    // Stored as "T" and "F", shown as YES and NO.
    combo->AddItem(u"YES"_s, u"T"_s);
    combo->AddItem(u"NO"_s, u"F"_s);
    combo->setMinimumContentsLength(6);
    verifyOn(combo, &QComboBox::activated);
    return combo;
}

QLabel *SampleFieldBuilder::caption(QWidget *parent, const QString &text, QWidget *control, bool required)
{
    auto *label = new QLabel(parent);
    if (required) {
        label->setTextFormat(Qt::RichText);
        // Escaped, so markup characters in the caption show as text before the required mark.
        label->setText(text.toHtmlEscaped() + SampleEditorBase::RequiredMark());
    } else {
        label->setTextFormat(Qt::PlainText);
        // A label with a buddy reads "&" as its shortcut mark; the caption's own is doubled.
        label->setText(control ? QString(text).replace(QLatin1Char('&'), u"&&"_s) : text);
    }
    // Only a caption with a control gets a buddy and an entry in the editor's label map.
    if (control) {
        label->setBuddy(control);
        m_editor.m_labels.insert(control, label);
    }
    return label;
}

QLabel *SampleFieldBuilder::longCaption(QWidget *parent, const QString &text, QWidget *control, bool required)
{
    QLabel *label = caption(parent, text, control, required);
    label->setWordWrap(true);
    // Right-aligned and wrapped within at least 330 pixels, so a long question breaks into lines
    // beside its control.
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMinimumWidth(330);
    return label;
}

QPushButton *SampleFieldBuilder::actionButton(QAction *action, QWidget *parent)
{
    // A button of the action's caption that does what the action does, enabled and explained as
    // it is.
    auto *button = new QPushButton(action->text(), parent);
    // Not auto-default, so Enter in a field does not press it.
    button->setAutoDefault(false);
    const auto follow = [button, action]() {
        button->setEnabled(action->isEnabled());
        // QAction's toolTip() falls back to its text when none is set, so a tooltip equal to the
        // text is dropped rather than repeating the caption.
        button->setToolTip(action->toolTip() == action->text() ? QString() : action->toolTip());
    };
    // Run once now for the action's current state, then again on every change.
    follow();
    QObject::connect(action, &QAction::changed, button, follow);
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    return button;
}

QWidget *SampleFieldBuilder::pageButtons(QWidget *page, bool back, bool forward, bool turnsOnTab)
{
    auto *bar = new QWidget(page);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->addStretch(1);
    if (back) {
        QAction *prior = m_editor.actPriorPage;
        auto *button = new QPushButton(m_editor.style()->standardIcon(QStyle::SP_ArrowBack), prior->text(), bar);
        // The name is the page's object name without its first three characters, for example page
        // "tabGeneral" gives "btnPriorGeneral".
        button->setObjectName(u"btnPrior"_s + page->objectName().mid(3));
        button->setToolTip(u"Previous page"_s);
        button->setAutoDefault(false);
        QObject::connect(button, &QPushButton::clicked, prior, &QAction::trigger);
        layout->addWidget(button);
        // Collected on the editor along with every other page's back buttons.
        m_editor.PriorButtons << button;
    }
    if (forward) {
        QAction *next = m_editor.actNextPage;
        auto *button = new QPushButton(m_editor.style()->standardIcon(QStyle::SP_ArrowForward), next->text(), bar);
        button->setObjectName(u"btnNext"_s + page->objectName().mid(3));
        button->setToolTip(u"Next page"_s);
        button->setLayoutDirection(Qt::RightToLeft); // the arrow after the text
        button->setAutoDefault(false);
        if (turnsOnTab)
            button->setProperty("tag", SampleEditorBase::TurnPageTag);
        QObject::connect(button, &QPushButton::clicked, next, &QAction::trigger);
        layout->addWidget(button);
        m_editor.NextButtons << button;
    }
    return bar;
}

void SampleFieldBuilder::watchRadioChange(TzqcxDBRadioGroup *group, const QString &field,
                                          void (SampleEditorBase::*handler)())
{
    // The group's own handler has written the value when idClicked reaches this one; the
    // change handler runs only when the choice changed.
    SampleEditorBase *editor = &m_editor;
    // The first QButtonGroup found inside the radio group carries the button signals.
    auto *buttons = group->findChild<QButtonGroup *>();
    QObject::connect(buttons, &QButtonGroup::idPressed, editor, [editor, field]() {
        // A press always comes before its click, so this shared editor field holds the value from
        // just before the click; with the dataset inactive it is empty.
        editor->m_valueBeforeClick = editor->qryData_->isActive() ? editor->qryData_->text(field) : QString();
    });
    QObject::connect(buttons, &QButtonGroup::idClicked, editor, [editor, field, handler]() {
        // A click on the button already chosen leaves the value equal, so the handler does not
        // run.
        if (editor->qryData_->isActive() && editor->qryData_->text(field) != editor->m_valueBeforeClick)
            editor->Guarded([editor, handler]() { (editor->*handler)(); });
    });
}
