#pragma once

#include "gui/ZQCXController.h"
#include "data/SqlDataSet.h"

#include <QColor>
#include <QList>
#include <QMetaObject>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

// What every data-aware Tzqcx editor shares: the colours it takes from its focus controller, the
// background it shows on gaining and losing the focus, and its binding to one column of a
// dataset. The editor shows the column of the current row; what the user enters is written to
// the row, putting the dataset into edit state first when its auto-edit allows it. Empty input
// writes NULL.
//
// An editor takes input only while its column can be written from it (TakesInput): otherwise it
// is read-only, and the mouse and the keys that would change a value do nothing. An entry the
// editor cannot read (a date or time it cannot make out) stays as typed, marked red with its
// problem as the hint, and is written nowhere until it is corrected.
class TzqcxDBEditorBase : public IzqcxLinkedControl
{
public:
    QColor FocusColor;
    QColor UnFocusedColor;

    TzqcxFocusController *FocusController() const { return m_controller; }
    // Links the editor to the controller (or unlinks it with nullptr).
    void SetFocusController(TzqcxFocusController *controller);

    void SetDataBinding(SqlDataSet *dataSet, const QString &fieldName);
    SqlDataSet *DataSet() const { return m_dataSet; }
    QString DataField() const { return m_field; }

    // A value the officer reads and never changes, whatever the state of the row.
    void SetAlwaysReadOnly(bool readOnly);
    // Whether what the user does reaches the column now: the dataset is open and may be changed,
    // the column is one it writes, and the row is being edited or typing may start editing it
    // (auto-edit). An editor without a dataset takes input and writes nowhere.
    bool TakesInput() const;

    // Why the entry shown cannot be written; empty when there is no such entry.
    QString EntryProblem() const { return m_entryProblem; }
    // Writes what was typed and not written yet, as leaving the editor would.
    virtual void CommitEntry() {}
    // Commits the entries of every data-aware editor under root; the first editor left with an
    // entry it cannot read, or nullptr.
    static TzqcxDBEditorBase *CommitEntries(const QWidget *root);
    // Commits them and refuses (throws VarnexError with its problem) when one cannot be read,
    // after showing that editor: its tab pages made current and the focus on it.
    static void RequireReadableEntries(const QWidget *root);

    // The background the editor shows now.
    QColor Background() const;
    QWidget *Widget() const { return m_self; }

    void zqcxRecolour() override;
    void zqcxUnlink() override;

protected:
    TzqcxDBEditorBase(QWidget *self, QPalette::ColorRole role);
    ~TzqcxDBEditorBase() override;

    void zqcxFocusIn();
    void zqcxFocusOut();
    // True while the editor or a child of it has the focus.
    virtual bool zqcxHasFocus() const;
    // Writes what the user entered; returns false (and shows the current value again) when it
    // could not be written. An editor that takes no input writes nothing and says nothing.
    bool WriteField(const QVariant &value);
    void ReloadField();
    virtual void ShowFieldValue(const QVariant &value) = 0;
    bool Updating() const { return m_updating; }
    // Whether the editor holds an entry of the officer that is not in the row yet (typed and not
    // finished, or not readable); such an entry survives the row going into edit state.
    virtual bool HoldsUnwrittenEntry() const { return !m_entryProblem.isEmpty(); }
    void SetEntryProblem(const QString &problem);
    void ClearEntryProblem();
    // Shows whether the editor takes input. By default the mouse, the wheel and the keys that
    // would change the value are held back while it takes none; editors with a read-only mode
    // use that instead (ReadOnlyWanted).
    virtual void ShowInputState(bool takesInput) { m_holdingInput = ReadOnlyWanted(takesInput); }
    bool ReadOnlyWanted(bool takesInput) const { return m_alwaysReadOnly || !takesInput; }
    // Holds back the input of a widget of the editor (a button of a group) while it takes none.
    void HoldBackInputOf(QWidget *widget);

    QWidget *m_self;

private:
    friend class TzqcxInputGate;
    void setBackground(const QColor &colour);
    void paint(bool focused);
    void updateInputState();
    void rowOrStateChanged();

    QPalette::ColorRole m_role;
    QPointer<TzqcxFocusController> m_controller;
    QPointer<SqlDataSet> m_dataSet;
    QString m_field;
    QList<QMetaObject::Connection> m_connections;
    QString m_entryProblem;
    QObject *m_gate;
    bool m_updating = false;
    bool m_alwaysReadOnly = false;
    bool m_holdingInput = false;
};
