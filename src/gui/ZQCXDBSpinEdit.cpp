#include "gui/ZQCXDBSpinEdit.h"

#include "data/FieldValue.h"

#include <QKeyEvent>
#include <QLineEdit>

TzqcxDBSpinEdit::TzqcxDBSpinEdit(QWidget *parent) : TzqcxFocusColouredEditor(parent, QPalette::Base)
{
    setDecimals(0);
    SetRange(0, 999999999);
    setSpecialValueText(QStringLiteral(" "));
    setValue(nullValue());
    connect(this, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (Updating() || isReadOnly())
            return;
        if (v == nullValue())
            WriteField(QVariant());
        else if (decimals() == 0)
            WriteField(qint64(v));
        else
            WriteField(v);
    });
}

void TzqcxDBSpinEdit::SetRange(double minimum, double maximum)
{
    // One step below the minimum is the blank entry that stands for NULL.
    setRange(minimum - singleStep(), maximum);
}

void TzqcxDBSpinEdit::ShowFieldValue(const QVariant &value)
{
    setValue(FieldValue::isNull(value) ? nullValue() : value.toDouble());
}

void TzqcxDBSpinEdit::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Delete && !isReadOnly() && lineEdit()->selectedText() == lineEdit()->text()) {
        setValue(nullValue());
        return;
    }
    // A blank entry shows a space. A caret left before it (a click into the left of the
    // right-aligned entry) would stay in front of the first digit once the space goes, and the
    // next digits would land before it ("2027" read 272): typing into a blank entry replaces it.
    if (!isReadOnly() && value() == nullValue() && !e->text().isEmpty() && e->text().at(0).isPrint())
        lineEdit()->selectAll();
    QDoubleSpinBox::keyPressEvent(e);
}
