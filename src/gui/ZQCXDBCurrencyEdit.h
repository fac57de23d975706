#pragma once

#include "gui/ZQCXDBSpinEdit.h"

// An amount of money: the number entry with the pound sign before it.
class TzqcxDBCurrencyEdit : public TzqcxDBSpinEdit
{
    Q_OBJECT
public:
    explicit TzqcxDBCurrencyEdit(QWidget *parent = nullptr);
};
