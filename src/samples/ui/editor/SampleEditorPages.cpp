// Building a sample editor's pages from its field table: pages, groups and the fields in them.
#include "samples/ui/editor/SampleFieldBuilder.h"

#include "data/GridModel.h"

#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace SampleEditorLayout;

namespace SampleEditorLayout {

// Used for Form groups and, called with no parent, for both halves of a TwoColumns group. Those
// two halves stay outside any layout until endGroup adds them to the group's row.
QFormLayout *formLayout(QWidget *parent)
{
    auto *form = new QFormLayout(parent);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(6);
    return form;
}

// Uses the same spacing as formLayout, so CaptionGrid and LongCaptions groups line up with the
// form groups around them.
QGridLayout *gridLayout(QWidget *parent)
{
    auto *grid = new QGridLayout(parent);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    return grid;
}

// Reparents each widget into a new container with no margins. With stretch on, the trailing
// stretch takes the spare width, so the widgets keep their own size and sit at the left.
QWidget *row(QWidget *parent, const QList<QWidget *> &widgets, bool stretch)
{
    auto *w = new QWidget(parent);
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (QWidget *x : widgets) {
        x->setParent(w);
        layout->addWidget(x);
    }
    if (stretch)
        layout->addStretch(1);
    return w;
}

// A widget holds only one layout, so the radio group's existing layout is deleted before a
// horizontal one is installed. Deleting a layout leaves its widgets alive. Both radio kinds call
// this before SetItems.
void lineUp(TzqcxDBRadioGroup *group)
{
    delete group->layout();
    auto *layout = new QHBoxLayout(group);
    layout->setContentsMargins(6, 2, 6, 2);
}

// The page has no parent at first. endPage hands it to the editor's tab widget, which takes
// ownership.
QWidget *newPage(const QString &name)
{
    auto *page = new QWidget;
    page->setObjectName(name);
    return page;
}

void showReadOnly(TzqcxDBTextEdit *edit)
{
    // It takes no colours from the focus controller and sits on the window's colour.
    edit->SetAlwaysReadOnly(true);
    // ClickFocus takes the field out of the Tab chain, while a click can still focus it.
    edit->setFocusPolicy(Qt::ClickFocus);
    edit->SetFocusController(nullptr);
    const QColor face = edit->palette().color(QPalette::Window);
    edit->FocusColor = face;
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, face);
    edit->setPalette(p);
}

} // namespace SampleEditorLayout

// Sends each table entry to its maker. Containers and multi-widget parts go to the member named in
// the hash. Every other kind is a single field: makeField builds it and addField names, binds and
// places it.
void SampleFieldBuilder::add(const SampleField &f)
{
    // The entries that are no single field, and who makes them.
    using Maker = void (SampleFieldBuilder::*)(const SampleField &);
    static const QHash<Kind, Maker> makers = {
        {Kind::Page, &SampleFieldBuilder::startPage},
        {Kind::Group, &SampleFieldBuilder::startGroup},
        {Kind::SecondColumn, &SampleFieldBuilder::startSecondColumn},
        {Kind::Bundle, &SampleFieldBuilder::addBundle},
        {Kind::CategoryTree, &SampleFieldBuilder::addCategoryTree},
        {Kind::AdditionalInfo, &SampleFieldBuilder::addAdditionalInfo},
        {Kind::DurabilityParts, &SampleFieldBuilder::addDurabilityParts},
        {Kind::Country, &SampleFieldBuilder::addCountry},
        {Kind::AnalysisGroup, &SampleFieldBuilder::addAnalysisGroup},
        {Kind::CommentsGroup, &SampleFieldBuilder::addCommentsGroup},
        {Kind::TemplateAnalysisGroup, &SampleFieldBuilder::addTemplateAnalysisGroups},
        {Kind::AttachmentsPage, &SampleFieldBuilder::addAttachmentsPage},
    };
    // value() gives a null member pointer for any kind missing from the hash, and that choice
    // sends the entry to the single-field path.
    if (const Maker maker = makers.value(f.kind))
        (this->*maker)(f);
    else
        addField(f, makeField(f));
}

void SampleFieldBuilder::startSecondColumn(const SampleField &)
{
    // Later fields go into the right-hand form until the group ends. This expects the current
    // group to have the TwoColumns layout, which is the only place m_secondColumn is set.
    m_form = m_secondColumn;
}

void SampleFieldBuilder::addBundle(const SampleField &f)
{
    // Each row passes back through add, so a bundle's rows land in whatever page and group are
    // current. A bundle inside a bundle unfolds the same way.
    for (const SampleField &row : f.rows)
        add(row);
}

// ------------------------------------------------------------------------------------------------
// Containers

void SampleFieldBuilder::startPage(const SampleField &f)
{
    // Closes the previous page and its open group first. Before the first page, m_page is null and
    // endPage does nothing.
    endPage();
    m_page = newPage(f.name);
    if (f.fill)
        f.fill(m_editor, m_page);
    // Groups, beside-rows and loose fields stack top to bottom in the order the table gives them.
    m_pageLayout = new QVBoxLayout(m_page);
    m_pageTitle = f.caption;
    m_pageButtons = f.pageButtons;
    m_pageFilled = f.pageFilled;
}

void SampleFieldBuilder::endPage()
{
    // The open group has to be finished before the page is sealed, or its layout is left
    // incomplete.
    endGroup();
    if (!m_page)
        return;
    // The stretch pushes the button bar to the foot of the page. A filled page leaves the spare
    // height to its groups instead.
    if (!m_pageFilled)
        m_pageLayout->addStretch(1);
    // The buttons come from the flags. For example, pageButtons of Back | Forward (3) gives both
    // buttons, without TurnsOnTab.
    m_pageLayout->addWidget(pageButtons(m_page, m_pageButtons & SampleField::Back,
                                        m_pageButtons & SampleField::Forward, m_pageButtons & SampleField::TurnsOnTab));
    // Tabs appear in table order, and addTab reparents the page into the tab widget.
    m_editor.PageControl->addTab(m_page, m_pageTitle);
    m_page = nullptr;
    // Clearing m_beside makes the next page open its own beside-row.
    m_beside = nullptr;
}

void SampleFieldBuilder::startGroup(const SampleField &f)
{
    // The new group is parented to m_page and added to m_pageLayout, so a page must already have
    // been started.
    endGroup();
    auto *group = new QGroupBox(f.caption, m_page);
    group->setObjectName(f.name);
    group->setFocusPolicy(f.groupFocus);
    if (f.fill)
        f.fill(m_editor, group);
    // The rule is registered on the group box, so the view state enables or shows the whole group
    // at once.
    if (f.rule)
        addRule(group, f.rule, f.ruleShows);
    m_group = group;
    m_layout = f.layout;
    switch (f.layout) {
    case Layout::Form:
        m_form = formLayout(group);
        break;
    case Layout::CaptionGrid:
    case Layout::LongCaptions:
        m_grid = gridLayout(group);
        // m_line counts the grid rows placed so far, starting again in each grid group.
        m_line = 0;
        break;
    case Layout::TwoColumns:
        m_columns = new QHBoxLayout(group);
        m_columns->setSpacing(24);
        m_firstColumn = formLayout();
        m_secondColumn = formLayout();
        m_form = m_firstColumn;
        break;
    case Layout::Line:
        m_lineLayout = new QHBoxLayout(group);
        break;
    }
    // A Below group goes straight onto the page layout.
    if (f.placement == SampleField::Placement::Below) {
        m_pageLayout->addWidget(group);
        return;
    }
    // The first Beside or BesideTop group on a page opens a horizontal row. Later such groups on
    // the same page join that row with equal stretch.
    if (!m_beside) {
        m_beside = new QHBoxLayout;
        m_beside->setSpacing(12);
        m_pageLayout->addLayout(m_beside);
    }
    // BesideTop pins a shorter group to the top of the row. Beside passes no alignment, so the
    // group fills the row's height.
    m_beside->addWidget(group, 1, f.placement == SampleField::Placement::BesideTop ? Qt::AlignTop : Qt::Alignment());
}

void SampleFieldBuilder::endGroup()
{
    // The guard makes repeated calls harmless. Setting m_group to null sends later loose fields
    // straight onto the page in placeLine.
    if (!m_group)
        return;
    switch (m_layout) {
    case Layout::CaptionGrid:
    case Layout::LongCaptions:
        // Column 1 holds the fields and takes all spare width; column 0 keeps its captions' width.
        m_grid->setColumnStretch(1, 1);
        break;
    case Layout::TwoColumns: {
        // The columns are added only now, so the sunken divider falls between them.
        m_columns->addLayout(m_firstColumn, 1);
        auto *divider = new QFrame(m_group);
        divider->setFrameShape(QFrame::VLine);
        divider->setFrameShadow(QFrame::Sunken);
        m_columns->addWidget(divider);
        m_columns->addLayout(m_secondColumn, 1);
        break;
    }
    case Layout::Line:
        m_lineLayout->addStretch(1);
        break;
    case Layout::Form:
        break;
    }
    m_group = nullptr;
}

// A group of its own on the page, below what is there.
QGroupBox *SampleFieldBuilder::pageGroup(const SampleField &f)
{
    // Closes any open group so later fields do not go into it. The box is not added to the page
    // layout here.
    endGroup();
    auto *group = new QGroupBox(f.caption, m_page);
    group->setObjectName(f.name);
    return group;
}

// ------------------------------------------------------------------------------------------------
// Fields

QWidget *SampleFieldBuilder::makeField(const SampleField &f)
{
    // The part kinds never reach here because add dispatches them first. Any of those reaching
    // makeChoice or makeEdit hits Q_UNREACHABLE.
    switch (f.kind) {
    case Kind::Lookup:
    case Kind::PickList:
    case Kind::BatchNumber:
    case Kind::CheckBox:
    case Kind::YesNo:
    case Kind::AnalysisTypeChoice:
    case Kind::ReasonChoice:
        return makeChoice(f);
    default:
        return makeEdit(f);
    }
}

// The lists, check boxes and radios.
QWidget *SampleFieldBuilder::makeChoice(const SampleField &f)
{
    QWidget *parent = this->parent();
    switch (f.kind) {
    case Kind::Lookup: {
        // Lists registered through addFormList are keyed by their model's object name. A list name
        // not among them is taken as a list of the lookup module.
        const auto formList = m_editor.m_formLists.constFind(f.list);
        if (formList == m_editor.m_formLists.cend())
            return lookup(parent, f.column, f.list);
        // One of the form's own lists: it takes the size of its contents. One never shown is
        // never chosen from either.
        auto *combo = bound<TzqcxDBLookupComboBox>(parent, f.column);
        combo->SetListSource(formList->list, formList->keyField, formList->shownField);
        // A hidden list returns before the size policy and the verification hook.
        if (f.hidden)
            return combo;
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // The list sizes itself to its contents, but is never narrower than 18 characters.
        combo->setMinimumContentsLength(18);
        // QComboBox emits activated only on a user's choice, so setting the value in code triggers
        // no verification.
        verifyOn(combo, &QComboBox::activated);
        return combo;
    }
    case Kind::PickList: {
        TzqcxDBComboBox *combo = pickList(parent, f.column, f.upperCase);
        // A pick list that names a list is recorded with that name in the editor's m_pickLists.
        // Without a name, nothing is recorded.
        if (!f.list.isEmpty())
            m_editor.m_pickLists.append({combo, f.list});
        return combo;
    }
    case Kind::BatchNumber: {
        TzqcxDBComboBox *combo = pickList(parent, f.column, false);
        combo->addItems(f.choices);
        // Adding items to an empty QComboBox selects the first one. Index -1 leaves a new batch
        // number unchosen.
        combo->setCurrentIndex(-1);
        return combo;
    }
    case Kind::CheckBox: {
        auto *box = bound<TzqcxDBCheckBox>(parent, f.column);
        box->setText(f.caption);
        SampleEditorBase *editor = &m_editor;
        // clicked fires only on user action, not on setChecked. Using the editor as the context
        // ends the connection along with the editor.
        QObject::connect(box, &QCheckBox::clicked, editor, [editor]() { editor->Guarded([editor]() { editor->VerifyAll(); }); });
        return box;
    }
    case Kind::YesNo:
        return yesNo(parent, f.column);
    case Kind::AnalysisTypeChoice: {
        auto *radio = bound<TzqcxDBRadioGroup>(parent, f.column);
        lineUp(radio);
        radio->SetItems(f.choices, {u"M"_s, u"C"_s});
        radio->setFlat(true);
        watchRadioChange(radio, f.column, &SampleEditorBase::rgAnalysisTypeChange);
        return radio;
    }
    case Kind::ReasonChoice: {
        // On its own on the page it shows its caption as its title and keeps its buttons left.
        auto *radio = bound<TzqcxDBRadioGroup>(parent, f.column);
        if (m_group)
            radio->setFlat(true);
        else
            radio->setTitle(f.caption);
        lineUp(radio);
        radio->SetItems(f.choices, {u"E"_s, u"S"_s});
        if (!m_group)
            qobject_cast<QHBoxLayout *>(radio->layout())->addStretch(1);
        radio->layout()->setSpacing(40);
        watchRadioChange(radio, f.column, &SampleEditorBase::rgReasonChange);
        return radio;
    }
    default:
        Q_UNREACHABLE();
    }
}

// The controls typed into.
QWidget *SampleFieldBuilder::makeEdit(const SampleField &f)
{
    QWidget *parent = this->parent();
    switch (f.kind) {
    case Kind::Text: {
        auto *edit = bound<TzqcxDBTextEdit>(parent, f.column);
        if (f.upperCase)
            edit->SetUpperCase(true);
        if (f.maxWidth)
            edit->setMaximumWidth(f.maxWidth);
        return edit;
    }
    case Kind::ShownText:
    case Kind::CategoryLevel: {
        auto *edit = bound<TzqcxDBTextEdit>(parent, f.column);
        showReadOnly(edit);
        return edit;
    }
    case Kind::Memo: {
        auto *memo = bound<TzqcxDBMemo>(parent, f.column);
        if (f.maxLength)
            memo->SetMaxLength(f.maxLength);
        if (f.lines)
            memo->setFixedHeight(memo->fontMetrics().lineSpacing() * f.lines + f.lineMargin);
        return memo;
    }
    case Kind::BusinessId: {
        auto *edit = bound<TzqcxDBButtonEdit>(parent, f.column);
        edit->SetUpperCase(true);
        // The embedded button borrows the pick-premises action's tooltip and triggers that action.
        // actPickPremises must therefore exist before buildPages runs.
        edit->Button()->setToolTip(m_editor.actPickPremises->toolTip());
        QObject::connect(edit, &TzqcxDBButtonEdit::buttonClicked, m_editor.actPickPremises, &QAction::trigger);
        return edit;
    }
    case Kind::Date: {
        auto *date = bound<TzqcxDBDateEdit>(parent, f.column);
        // The format is a two-digit day, the abbreviated month name and a four-digit year.
        date->setDisplayFormat(u"dd MMM yyyy"_s);
        date->setMinimumWidth(130);
        return date;
    }
    case Kind::Time: {
        auto *time = bound<TzqcxDBTimeEdit>(parent, f.column);
        time->setMaximumWidth(80);
        return time;
    }
    // The number entries take their digits and range from their columns.
    case Kind::Currency: {
        auto *cost = bound<TzqcxDBCurrencyEdit>(parent, f.column);
        cost->setMinimumWidth(130);
        return cost;
    }
    case Kind::Quantity: {
        auto *quantity = bound<TzqcxDBSpinEdit>(parent, f.column);
        quantity->setMinimumWidth(110);
        return quantity;
    }
    case Kind::Temperature: {
        auto *temperature = bound<TzqcxDBSpinEdit>(parent, f.column);
        temperature->setFixedWidth(80);
        return temperature;
    }
    default:
        Q_UNREACHABLE();
    }
}

void SampleFieldBuilder::addField(const SampleField &f, QWidget *control)
{
    // The name, member fill, rule, rule target, disabled state and page-turn tag go on the control
    // itself, not on any row container built around it.
    control->setObjectName(f.name);
    if (f.fill)
        f.fill(m_editor, control);
    if (f.rule)
        addRule(control, f.rule, f.ruleShows);
    if (!f.target.isEmpty())
        m_editor.m_targets.insert(f.target, control);
    if (f.disabled)
        control->setEnabled(false);
    if (f.turnsPage)
        control->setProperty("tag", SampleEditorBase::TurnPageTag);

    // A check box shows its caption as its own text. A reason radio outside a group shows it as
    // its title. For example, a ReasonChoice captioned "Reason" with no group open gets no label.
    const bool captioned = !f.caption.isEmpty() && f.kind != Kind::CheckBox && (f.kind != Kind::ReasonChoice || m_group);
    // Long captions apply only inside an open LongCaptions group.
    const bool longCaptions = m_group && m_layout == Layout::LongCaptions;
    QLabel *label = nullptr;
    const auto makeCaption = [&]() {
        label = longCaptions ? longCaption(parent(), f.caption, control, f.required)
                             : caption(parent(), f.caption, control, f.required);
        if (f.fillCaption) {
            label->setObjectName(f.captionName);
            f.fillCaption(m_editor, label);
        }
    };
    // A long caption comes first, a short one after its field's line (the order of the children).
    if (captioned && longCaptions)
        makeCaption();
    QWidget *line = control;
    // A button line takes precedence over the boxed row, and only the row path shows the note.
    if (f.buttonAction)
        line = withButton(f, control);
    else if (f.boxed || keepsOwnWidth(f.kind))
        line = row(parent(), f.note.isEmpty() ? QList<QWidget *>{control} : QList<QWidget *>{control, new QLabel(f.note)});
    if (captioned && !longCaptions)
        makeCaption();
    // Hiding reaches the control and its label. The label is still null when the field has no
    // caption.
    if (f.hidden) {
        control->setVisible(false);
        if (label)
            label->setVisible(false);
    }
    placeLine(f, label, line);
}

void SampleFieldBuilder::placeLine(const SampleField &f, QLabel *label, QWidget *line)
{
    // Outside a group only the line goes onto the page layout, in table order.
    if (!m_group) {
        m_pageLayout->addWidget(line);
        return;
    }
    switch (m_layout) {
    case Layout::Form:
    case Layout::TwoColumns:
        // Stacked means the caption row and then the field row, each spanning the form's full
        // width.
        if (f.stacked) {
            m_form->addRow(label);
            m_form->addRow(line);
        } else if (label) {
            m_form->addRow(label, line);
        } else {
            // An empty caption text makes QFormLayout create no label, so the field stays in the
            // field column beneath the captioned ones.
            m_form->addRow(QString(), line);
        }
        break;
    case Layout::CaptionGrid:
        // The category levels leave the third column to the category tree.
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_grid->addWidget(label, m_line, 0);
        // A category level spans column 1 only. Any other field spans columns 1 and 2, so the tree
        // can sit in column 2 beside the levels.
        m_grid->addWidget(line, m_line, 1, 1, f.kind == Kind::CategoryLevel ? 1 : 2);
        ++m_line;
        break;
    case Layout::LongCaptions:
        m_grid->addWidget(label, m_line, 0);
        m_grid->addWidget(line, m_line, 1);
        ++m_line;
        break;
    case Layout::Line:
        if (label)
            m_lineLayout->addWidget(label);
        m_lineLayout->addWidget(line);
        break;
    }
}

QWidget *SampleFieldBuilder::withButton(const SampleField &f, QWidget *control)
{
    // The button comes from the action that buttonAction reads off the editor. fillButton then
    // stores the button in its form member.
    QPushButton *button = actionButton(f.buttonAction(m_editor), parent());
    button->setObjectName(f.buttonName);
    f.fillButton(m_editor, button);
    auto *line = new QWidget(parent());
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    control->setParent(line);
    button->setParent(line);
    // The control takes all the stretch; the button keeps its size at the right.
    layout->addWidget(control, 1);
    // Beside a memo the button stands at its top.
    layout->addWidget(button, 0, f.kind == Kind::Memo ? Qt::AlignTop : Qt::Alignment());
    return line;
}

void SampleFieldBuilder::addRule(QWidget *control, bool SampleViewState::*state, bool shows)
{
    // Only recorded here, as control, state and whether the rule shows or enables. The editor
    // applies its m_fieldRules list to the view state.
    m_editor.m_fieldRules.append({control, state, shows});
}

void SampleEditorBase::buildPages(const SampleFieldTable &fields)
{
    // The builder is a temporary. Whatever must outlast the build reaches the editor through its
    // members and lists.
    SampleFieldBuilder(*this).build(fields);
}

void SampleEditorBase::addFormList(GridModel *list, const QString &keyField, const QString &shownField)
{
    // Keyed by the model's object name, which a Lookup entry's list must match. It must run before
    // buildPages, since makeChoice looks the list up while building. A second model with the same
    // name replaces the first.
    m_formLists.insert(list->objectName(), {list, keyField, shownField});
}
