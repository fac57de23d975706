#pragma once

#include "gui/ZQCXDBSpinEdit.h"

class TzqcxDBCurrencyEdit : public TzqcxDBSpinEdit
{
    Q_OBJECT
public:
    explicit TzqcxDBCurrencyEdit(QWidget *parent = nullptr);
};
