/*
 * Edits the declarations of a food label held in m_label, a TFoodLabel. Edit passes the stored XML
 * in as defaults, InitialiseDefaults parses it into m_label, and showLabel copies each field into
 * its combo and editor. readLabel copies the widgets back; both Label (used by View Label) and
 * Save call it first, so m_label matches the screen at those moments. Save hands back the XML and
 * the formatted text through HandBack before the dialog ends. Two check-list helpers, held in
 * std::function members, can refill the allergen and other-additive texts.
 */
#include "samples/ui/labels/SampleLabelInfo_FRM.h"

#include "base/Prompter.h"
#include "reference/TextLines.h"
#include "samples/ui/labels/LabelAllergenNotice_FRM.h"
#include "samples/ui/labels/LabelOtherNotice_FRM.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Stands for an empty stored choice. readLabel stores the combo's current text, so an empty value
// that is shown as "N/A" and left alone is saved back as "N/A", not as empty.
const QString NotApplicable = QStringLiteral("N/A");

QComboBox *choice(QWidget *parent, const char *name)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->addItems({NotApplicable, QStringLiteral("Yes"), QStringLiteral("No")});
    // Fixed-size combos leave the spare width to column 2, the only stretched column.
    combo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return combo;
}

// For example, an empty value selects "N/A". A value such as "Maybe", which is not among the three
// items, is appended as a fourth item and selected, so saving without a change writes "Maybe"
// back.
void showChoice(QComboBox *combo, const QString &value)
{
    const QString shown = value.isEmpty() ? NotApplicable : value;
    if (combo->findText(shown) < 0)
        combo->addItem(shown); // a value written elsewhere is kept as it is
    combo->setCurrentText(shown);
}

QPlainTextEdit *memo(QWidget *parent, const char *name)
{
    auto *m = new QPlainTextEdit(parent);
    m->setObjectName(QString::fromLatin1(name));
    m->setMinimumHeight(70);
    // Tab moves on, as in every other entry, and puts no tab character into the text.
    m->setTabChangesFocus(true);
    return m;
}

QLineEdit *edit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// The button copies the action's caption once, at creation. A click triggers the action, whose
// handler is connected in connectChoosers.
QPushButton *chooseButton(QWidget *parent, QAction *action, const char *name)
{
    auto *button = new QPushButton(action->text(), parent);
    button->setObjectName(QString::fromLatin1(name));
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    return button;
}

// The rows of a grid of declarations: caption, choice, the declaration's text (or the choice
// across both columns when there is none) and a button to choose the text from a list.
class DeclarationRows
{
public:
    // m_row counts up from 0 and each add fills one grid row, so rows appear in the order add is
    // called.
    DeclarationRows(QWidget *parent, QGridLayout *grid) : m_parent(parent), m_grid(grid) {}

    void add(const QString &caption, QComboBox *combo, QWidget *editor, QPushButton *button = nullptr)
    {
        auto *label = new QLabel(caption, m_parent);
        label->setWordWrap(true);
        label->setBuddy(combo);
        m_grid->addWidget(label, m_row, 0, Qt::AlignTop);
        // Columns are: 0 caption, 1 combo, 2 editor (stretched by buildDeclarations), 3 optional
        // button. With no editor, the combo spans columns 1 and 2.
        if (editor) {
            m_grid->addWidget(combo, m_row, 1, Qt::AlignTop);
            m_grid->addWidget(editor, m_row, 2);
        } else {
            m_grid->addWidget(combo, m_row, 1, 1, 2, Qt::AlignTop);
        }
        if (button)
            m_grid->addWidget(button, m_row, 3, Qt::AlignTop);
        ++m_row;
    }

private:
    QWidget *m_parent;
    QGridLayout *m_grid;
    int m_row = 0;
};

} // namespace

// The XML travels in as defaults. After the dialog closes, whatever actSaveExecute handed back is
// taken from the opener.
std::unique_ptr<TSampleLabelInfoFrmReturnInfo> TSampleLabelInfoFrm::Edit(TBasefrm *opener, const QString &labellingXml)
{
    auto defaults = std::make_unique<TSampleLabelInfoFrmDefaults>();
    defaults->InitialText = labellingXml;
    TBasefrm::CreateAndShow<TSampleLabelInfoFrm>(FormKey(), opener, true, std::move(defaults));
    return TakeReturnInfo<TSampleLabelInfoFrmReturnInfo>(*opener);
}

TSampleLabelInfoFrm::TSampleLabelInfoFrm(QObject *AOwner) : TBasefrm(AOwner)
{
    setWindowTitle(QStringLiteral("Labelling details"));
    resize(760, 620);
    // The lambdas in connectChoosers call through these members when they are triggered, so a
    // replacement assigned after construction still takes effect.
    ChooseAllergens = [](QObject *owner, const QString &text) {
        return TLabelNoticeListFrm::Choose<TLabelAllergenNoticeFrm>(owner, text);
    };
    ChooseOtherAdditives = [](QObject *owner, const QString &text) {
        return TLabelNoticeListFrm::Choose<TLabelOtherNoticeFrm>(owner, text);
    };

    auto *layout = new QVBoxLayout(this);
    // buildDeclarations creates the choose actions that connectChoosers then connects, so this
    // order must hold.
    layout->addLayout(buildDeclarations(), 1);
    layout->addLayout(buildButtons());
    connectChoosers();
}

QGridLayout *TSampleLabelInfoFrm::buildDeclarations()
{
    auto *grid = new QGridLayout;
    grid->setColumnStretch(2, 1);
    DeclarationRows rows(this, grid);
    // Both actions must exist before the rows below, because chooseButton reads their text and
    // connects to them.
    actChooseOtherAdditives = new QAction(QStringLiteral("Choose..."), this);
    actChooseAllergens = new QAction(QStringLiteral("Choose..."), this);

    cmbMeatContent = choice(this, "cmbMeatContent");
    edtMeatContent = edit(this, "edtMeatContent");
    rows.add(QStringLiteral("Meat content"), cmbMeatContent, edtMeatContent);
    cmbPreservatives = choice(this, "cmbPreservatives");
    edtPreservatives = edit(this, "edtPreservatives");
    rows.add(QStringLiteral("Preservatives"), cmbPreservatives, edtPreservatives);
    cmbOtherAdditives = choice(this, "cmbOtherAdditives");
    memOtherAdditives = memo(this, "memOtherAdditives");
    rows.add(QStringLiteral("Other additives"), cmbOtherAdditives, memOtherAdditives,
             chooseButton(this, actChooseOtherAdditives, "btnChooseOtherAdditives"));
    cmbAddedWater = choice(this, "cmbAddedWater");
    edtAddedWater = edit(this, "edtAddedWater");
    rows.add(QStringLiteral("Added water"), cmbAddedWater, edtAddedWater);
    cmbAllergenNotice = choice(this, "cmbAllergenNotice");
    memAllergenNotice = memo(this, "memAllergenNotice");
    rows.add(QStringLiteral("Allergen notice"), cmbAllergenNotice, memAllergenNotice,
             chooseButton(this, actChooseAllergens, "btnChooseAllergens"));
    cmbVegetarian = new QComboBox(this);
    cmbVegetarian->setObjectName(QStringLiteral("cmbVegetarian"));
    // The vegetarian combo starts with an empty item instead of "N/A", so an unset statement is
    // shown and saved as empty text.
    cmbVegetarian->addItem(QString());
    cmbVegetarian->addItems(TFoodLabel::VegetarianStatements());
    rows.add(QStringLiteral("Suitable for vegetarians"), cmbVegetarian, nullptr);
    cmbOtherDeclarations = choice(this, "cmbOtherDeclarations");
    memOtherDeclarations = memo(this, "memOtherDeclarations");
    rows.add(QStringLiteral("Other declarations (including if the product was previously frozen)"),
             cmbOtherDeclarations, memOtherDeclarations);
    grid->setColumnMinimumWidth(0, 170);
    return grid;
}

QHBoxLayout *TSampleLabelInfoFrm::buildButtons()
{
    actViewLabel = new QAction(QStringLiteral("View Label"), this);
    actSave = new QAction(QStringLiteral("Save"), this);
    auto *buttons = new QHBoxLayout;
    auto *view = new QPushButton(actViewLabel->text(), this);
    auto *save = new QPushButton(actSave->text(), this);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    buttons->addWidget(view);
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(close);

    connect(view, &QPushButton::clicked, actViewLabel, &QAction::trigger);
    connect(save, &QPushButton::clicked, actSave, &QAction::trigger);
    connect(close, &QPushButton::clicked, this, [this]() { done(QDialog::Rejected); });
    connect(actViewLabel, &QAction::triggered, this, [this]() { actViewLabelExecute(); });
    connect(actSave, &QAction::triggered, this, [this]() { actSaveExecute(); });
    return buttons;
}

// The two lists to choose a declaration's text from.
void TSampleLabelInfoFrm::connectChoosers()
{
    // The memo goes to the helper in store form and comes back through forEditor. A nullopt answer
    // from Close leaves the memo untouched.
    connect(actChooseAllergens, &QAction::triggered, this, [this]() {
        if (const auto text = ChooseAllergens(this, TextLines::forStore(memAllergenNotice->toPlainText())))
            memAllergenNotice->setPlainText(TextLines::forEditor(*text));
    });
    connect(actChooseOtherAdditives, &QAction::triggered, this, [this]() {
        if (const auto text = ChooseOtherAdditives(this, TextLines::forStore(memOtherAdditives->toPlainText())))
            memOtherAdditives->setPlainText(TextLines::forEditor(*text));
    });
}

// The XML is read out before DefaultInfo is moved into the base class, since after the move the
// pointer is empty.
void TSampleLabelInfoFrm::InitialiseDefaults(std::unique_ptr<TDefaultInfo> DefaultInfo)
{
    QString xml;
    if (auto *defaults = dynamic_cast<TSampleLabelInfoFrmDefaults *>(DefaultInfo.get()))
        xml = defaults->InitialText;
    TBasefrm::InitialiseDefaults(std::move(DefaultInfo));
    // m_label is reset to a fresh TFoodLabel first, so empty XML shows the defaults of a new
    // label.
    m_label = TFoodLabel();
    // Empty XML skips parsing. A parse error is reported but not rethrown, so the form still
    // opens.
    if (!xml.isEmpty()) {
        try {
            m_label.SetAsXML(xml);
        } catch (const VarnexError &e) {
            Prompter::current().error(windowTitle(),
                                      e.message() + QStringLiteral("\nThe details are shown empty; what is stored stays "
                                                                   "as it is unless you save."));
        }
    }
    showLabel();
}

void TSampleLabelInfoFrm::showLabel()
{
    showChoice(cmbMeatContent, m_label.MeatContentDeclared);
    edtMeatContent->setText(m_label.MeatContentDecaration);
    showChoice(cmbPreservatives, m_label.PresevativesDeclared);
    edtPreservatives->setText(m_label.PreservativesDeclaration);
    showChoice(cmbOtherAdditives, m_label.OtheradditivesDeclared);
    memOtherAdditives->setPlainText(TextLines::forEditor(m_label.OtherAdditivesDeclaration));
    showChoice(cmbAddedWater, m_label.AddedWaterDeclared);
    edtAddedWater->setText(m_label.AddedWaterDeclaration);
    showChoice(cmbAllergenNotice, m_label.AlergenNoticeDeclared);
    memAllergenNotice->setPlainText(TextLines::forEditor(m_label.AlergenNoticeDeclaration));
    // A stored statement missing from the list is appended before it is selected. An empty value
    // matches the leading empty item.
    if (cmbVegetarian->findText(m_label.SuitableForVegetarians) < 0)
        cmbVegetarian->addItem(m_label.SuitableForVegetarians);
    cmbVegetarian->setCurrentText(m_label.SuitableForVegetarians);
    showChoice(cmbOtherDeclarations, m_label.OtherDeclarationsDeclared);
    memOtherDeclarations->setPlainText(TextLines::forEditor(m_label.OtherDeclarations));
}

void TSampleLabelInfoFrm::readLabel()
{
    // Mirrors showLabel field for field. A field handled by one method and not the other is either
    // not shown or lost on save.
    m_label.MeatContentDeclared = cmbMeatContent->currentText();
    m_label.MeatContentDecaration = edtMeatContent->text();
    m_label.PresevativesDeclared = cmbPreservatives->currentText();
    m_label.PreservativesDeclaration = edtPreservatives->text();
    m_label.OtheradditivesDeclared = cmbOtherAdditives->currentText();
    m_label.OtherAdditivesDeclaration = TextLines::forStore(memOtherAdditives->toPlainText());
    m_label.AddedWaterDeclared = cmbAddedWater->currentText();
    m_label.AddedWaterDeclaration = edtAddedWater->text();
    m_label.AlergenNoticeDeclared = cmbAllergenNotice->currentText();
    m_label.AlergenNoticeDeclaration = TextLines::forStore(memAllergenNotice->toPlainText());
    m_label.SuitableForVegetarians = cmbVegetarian->currentText();
    m_label.OtherDeclarationsDeclared = cmbOtherDeclarations->currentText();
    m_label.OtherDeclarations = TextLines::forStore(memOtherDeclarations->toPlainText());
}

// Not const, because it refreshes m_label from the widgets first. Edits made after the call reach
// the returned object only at the next readLabel.
const TFoodLabel &TSampleLabelInfoFrm::Label()
{
    readLabel();
    return m_label;
}

void TSampleLabelInfoFrm::actViewLabelExecute()
{
    QDialog view(this);
    view.setWindowTitle(QStringLiteral("Label"));
    auto *layout = new QVBoxLayout(&view);
    auto *text = new QPlainTextEdit(&view);
    text->setReadOnly(true);
    // No wrapping and a monospace font keep the formatted text's columns lined up.
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    text->setFont(font);
    // Label() reads the current widgets, so the preview includes edits that have not been saved.
    text->setPlainText(TextLines::forEditor(Label().AsFormattedText()));
    layout->addWidget(text);
    view.resize(500, 400);
    // primaryScreen can be null when no screen is present; the dialog is then left where Qt places
    // it.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        view.move(screen->availableGeometry().center() - view.rect().center());
    view.exec();
}

void TSampleLabelInfoFrm::actSaveExecute()
{
    // readLabel runs first, so the XML and the text come from the same current fields. HandBack
    // runs before done(), so the answer exists when the dialog ends.
    readLabel();
    auto info = std::make_unique<TSampleLabelInfoFrmReturnInfo>();
    info->ReturnXML = m_label.AsXML();
    info->ReturnText = m_label.AsFormattedText();
    info->ResultType = QDialog::Accepted;
    HandBack(std::move(info));
    done(QDialog::Accepted);
}
