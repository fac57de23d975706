#include "gui/ZQCXDBCurrencyEdit.h"

TzqcxDBCurrencyEdit::TzqcxDBCurrencyEdit(QWidget *parent) : TzqcxDBSpinEdit(parent)
{
    setDecimals(2);
    setSingleStep(0.01);
    SetRange(0, 999999999.99);
    setValue(minimum());
}
