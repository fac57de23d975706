#pragma once

#include "gui/ZQCXDBEditorBase.h"

#include <QGroupBox>
#include <QStringList>
#include <QVariant>

class QButtonGroup;
class QRadioButton;

// Radio buttons in a group box; each button stores its value. The group box is coloured.
// Keys: Tab enters the group on a button without choosing it; Space chooses the button with the
// focus; an arrow moves to the next or previous button (round the group) and chooses it, whether
// or not a button was chosen before; a button's key letter (Alt+letter) chooses it.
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
    bool eventFilter(QObject *watched, QEvent *event) override;
    void ShowFieldValue(const QVariant &value) override;

private:
    QButtonGroup *m_group;
    QVariantList m_values;
};
