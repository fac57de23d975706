/*
 * Puts a pound sign before the value of the number entry.
 */
#include "gui/ZQCXDBCurrencyEdit.h"

TzqcxDBCurrencyEdit::TzqcxDBCurrencyEdit(QWidget *parent) : TzqcxDBSpinEdit(parent)
{
    setPrefix(QStringLiteral("£"));
}
