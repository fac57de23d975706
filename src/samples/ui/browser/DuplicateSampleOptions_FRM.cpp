/*
 * Builds the modal "Duplicate options" dialog and reads its answers back as one
 * DuplicateSampleOptions. The constructor lays out two check boxes, the copy-count spin box and
 * the open-after-create box, and ties that last box's enabled state to the count. The getters read
 * the widgets directly. Ask runs the dialog on its own stack and reads Options before the dialog
 * goes away, returning them only after OK.
 */
#include "samples/ui/browser/DuplicateSampleOptions_FRM.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TDuplicateSampleOptionsFrm::TDuplicateSampleOptionsFrm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DuplicateSampleOptionsFrm"));
    setWindowTitle(QStringLiteral("Duplicate options"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->setSpacing(8);
    chkUseSampleOfficer = new QCheckBox(QStringLiteral("Use sampling officer details"), this);
    chkUseSampleOfficer->setObjectName(QStringLiteral("chkUseSampleOfficer"));
    chkUseDateTime = new QCheckBox(QStringLiteral("Use date/time from original"), this);
    chkUseDateTime->setObjectName(QStringLiteral("chkUseDateTime"));
    layout->addWidget(chkUseSampleOfficer);
    layout->addWidget(chkUseDateTime);

    auto *number = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("Number to create:"), this);
    spnNumberToCreate = new QSpinBox(this);
    spnNumberToCreate->setObjectName(QStringLiteral("spnNumberToCreate"));
    // Zero copies is allowed. The upper bound comes from TDuplicateSampleDm::MaxCopies, while the
    // "(max 50)" label beside it is fixed text.
    spnNumberToCreate->setRange(0, TDuplicateSampleDm::MaxCopies);
    // This value is set before the valueChanged connection below exists, so no handler runs for
    // it. The open box keeps its default enabled state, which is right for a count of 1.
    spnNumberToCreate->setValue(1);
    spnNumberToCreate->setMinimumWidth(70);
    label->setBuddy(spnNumberToCreate);
    number->addWidget(label);
    number->addWidget(spnNumberToCreate);
    number->addWidget(new QLabel(QStringLiteral("(max 50)"), this));
    number->addStretch(1);
    layout->addLayout(number);

    chkOpenAfterCreate = new QCheckBox(QStringLiteral("Open duplicate once created"), this);
    chkOpenAfterCreate->setObjectName(QStringLiteral("chkOpenAfterCreate"));
    layout->addWidget(chkOpenAfterCreate);
    // Only one copy can be opened, so the box means something only while the number is 1.
    connect(spnNumberToCreate, &QSpinBox::valueChanged, this,
            [this](int value) { chkOpenAfterCreate->setEnabled(value == 1); });

    btnButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnButtons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    btnButtons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    connect(btnButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(btnButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addSpacing(6);
    layout->addWidget(btnButtons);
    setMinimumWidth(300);
}

bool TDuplicateSampleOptionsFrm::UseSampleOfficer() const
{
    return chkUseSampleOfficer->isChecked();
}

bool TDuplicateSampleOptionsFrm::UseDateTime() const
{
    return chkUseDateTime->isChecked();
}

int TDuplicateSampleOptionsFrm::NumberToCreate() const
{
    return spnNumberToCreate->value();
}

bool TDuplicateSampleOptionsFrm::OpenAfterCreate() const
{
    // A tick alone is not enough, because a disabled box keeps its tick. For example, tick the box
    // at 1 and then set the count to 3: the box is disabled but still checked, and this returns
    // false.
    return chkOpenAfterCreate->isEnabled() && chkOpenAfterCreate->isChecked();
}

DuplicateSampleOptions TDuplicateSampleOptionsFrm::Options() const
{
    // Brace-initialises DuplicateSampleOptions in member order, so these four values must stay in
    // the order its members are declared.
    return {UseSampleOfficer(), UseDateTime(), NumberToCreate(), OpenAfterCreate()};
}

std::optional<DuplicateSampleOptions> TDuplicateSampleOptionsFrm::Ask(QWidget *parent)
{
    TDuplicateSampleOptionsFrm dialog(parent);
    // Cancel, Escape or the window's close button all give nothing. The dialog lives only for this
    // call.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Options();
}
