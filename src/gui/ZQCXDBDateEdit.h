#pragma once

#include "gui/ZQCXDBTextEdit.h"
#include "gui/ZQCXDateEntry.h"

#include <QDate>
#include <QString>
#include <QVariant>

class QKeyEvent;

// A date, typed as TypedDateTime reads it or chosen from the calendar (the button at the end, F4
// or Alt+Down), written when the entry is finished. Delete or a blank entry clears it (NULL). A
// timestamp column keeps its time of day: the editor shows and changes only the date.
class TzqcxDBDateEdit : public TzqcxDBTextEdit
{
    Q_OBJECT
public:
    explicit TzqcxDBDateEdit(QWidget *parent = nullptr);
    // "dd/MM/yyyy" unless set (a QLocale date format).
    void setDisplayFormat(const QString &format);
    void SetDateRange(const QDate &minimum, const QDate &maximum) { m_entry.SetDateRange(minimum, maximum); }
    // The date the editor shows; invalid when it shows none or an entry it cannot read.
    QDate date() const;
    // Enters the date as a choice from the calendar does (an invalid date clears it).
    void setDate(const QDate &date);
    void OpenCalendar();
    const TzqcxDateEntry &Entry() const { return m_entry; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void ShowInputState(bool takesInput) override;
    bool WritesWhileTyping() const override { return false; }
    QVariant ValueFromText(const QString &text, QString *problem) const override;
    QString TextFromValue(const QVariant &value) const override;

private:
    TzqcxDateEntry m_entry;
};
