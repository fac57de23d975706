#pragma once

#include "gui/ZQCXDBTextEdit.h"

#include <QString>
#include <QVariant>

// A time of day, typed as TypedDateTime reads it (10:30, 1030, 10.30, 9:5) and shown as HH:mm
// (HH:mm:ss when it has seconds); written when the entry is finished.
class TzqcxDBTimeEdit : public TzqcxDBTextEdit
{
    Q_OBJECT
public:
    explicit TzqcxDBTimeEdit(QWidget *parent = nullptr);

protected:
    bool WritesWhileTyping() const override { return false; }
    QVariant ValueFromText(const QString &text, QString *problem) const override;
    QString TextFromValue(const QVariant &value) const override;
};
