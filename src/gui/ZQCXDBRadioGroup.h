#pragma once

#include "gui/ZQCXDBEditorBase.h"

#include <QGroupBox>
#include <QStringList>
#include <QVariant>

class QButtonGroup;
class QRadioButton;

// Radio buttons in a group box; each button stores its value. The group box is coloured.
class TzqcxDBRadioGroup : public QGroupBox, public TzqcxDBEditorBase
{
    Q_OBJECT
public:
    explicit TzqcxDBRadioGroup(QWidget *parent = nullptr);
    void SetItems(const QStringList &captions, const QVariantList &values);
    int ItemIndex() const;
    QRadioButton *Button(int index) const;

protected:
    bool zqcxHasFocus() const override;
    void ShowFieldValue(const QVariant &value) override;

private:
    QButtonGroup *m_group;
    QVariantList m_values;
};
