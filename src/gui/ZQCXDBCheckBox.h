/*
 * A data-aware check box that stores one of two strings in its column and takes its colours on its
 * window background.
 */
#pragma once

#include "gui/ZQCXDBEditorBase.h"
#include "gui/ZQCXEditorFocus.h"

#include <QCheckBox>
#include <QString>
#include <QVariant>

// Checked when the column holds ValueChecked ("T" unless changed).
class TzqcxDBCheckBox : public TzqcxFocusColouredEditor<QCheckBox, TzqcxDBEditorBase>
{
    Q_OBJECT
public:
    explicit TzqcxDBCheckBox(QWidget *parent = nullptr);
    // Compared as text, so NULL or any other stored value shows unchecked.
    QString ValueChecked = QStringLiteral("T");
    QString ValueUnchecked = QStringLiteral("F");

protected:
    void ShowFieldValue(const QVariant &value) override;
};
