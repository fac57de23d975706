#pragma once

#include "gui/ZQCXDBTextEdit.h"

#include <QString>
#include <QVariant>

#include <optional>

struct FieldDef;

// A number, typed as text and kept exactly: the digits the officer types are the digits stored,
// and the digits stored are the digits shown. Its bounds are its column's (SqlDataSet::columnDef):
// the digits a decimal holds before and after its point, the range of an integer. An entry the
// column cannot hold (a digit beyond the scale, a value beyond the range, something that is no
// number) stays as typed, marked red with the reason as its hint, and is written nowhere until it
// is corrected; nothing is rounded or cut to make it fit. The decimals follow a point or the
// locale's decimal sign; thousands are typed without separators. A blank entry clears it (NULL).
// The entry is written when it is finished (Tab, Enter, leaving it, a save).
class TzqcxDBSpinEdit : public TzqcxDBTextEdit
{
    Q_OBJECT
public:
    explicit TzqcxDBSpinEdit(QWidget *parent = nullptr);
    // A text shown before the number (a currency sign); typed or not, it is no part of the value.
    void setPrefix(const QString &prefix);
    QString prefix() const { return m_prefix; }
    // A narrower range of whole numbers than the column's, for a setting with limits of its own.
    void SetRange(qint64 minimum, qint64 maximum);
    // What the column holds, or nullptr while the editor is bound to no column of a table.
    const FieldDef *ColumnBounds() const;

protected:
    bool WritesWhileTyping() const override { return false; }
    QVariant ValueFromText(const QString &text, QString *problem) const override;
    QString TextFromValue(const QVariant &value) const override;

private:
    QString m_prefix;
    std::optional<std::pair<qint64, qint64>> m_range;
};
