/*
 * Declares the list editor bound to one column: choosing an item writes its stored value there,
 * and the column's value, compared as text, selects the matching item or none.
 */
#pragma once

#include "gui/ZQCXDBEditorBase.h"
#include "gui/ZQCXEditorFocus.h"

#include <QComboBox>
#include <QString>
#include <QVariant>

class QKeyEvent;

// A fixed list of (description, stored value) items.
class TzqcxDBImageComboBox : public TzqcxFocusColouredEditor<QComboBox, TzqcxDBEditorBase>
{
    Q_OBJECT
public:
    explicit TzqcxDBImageComboBox(QWidget *parent = nullptr);
    void AddItem(const QString &description, const QVariant &value);

    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void ShowFieldValue(const QVariant &value) override;
};
