/*
 * Binds editor widgets to one column of a SqlDataSet. TzqcxDBEditorBase reloads the value when the
 * row, the state or that column changes, and writes edits back through WriteField, which first
 * puts the dataset into edit state. Each editor shows a value through ShowFieldValue and calls
 * WriteField when the user changes it. m_updating marks a reload in progress, so the widget's own
 * change signals write nothing back. The background follows focus, the linked
 * TzqcxFocusController's state colours and any unreadable entry, while an input gate holds back
 * input that would change the value when the dataset takes none.
 */
#include "gui/ZQCXDBEditControls.h"

#include "data/DataSet.h"
#include "data/FieldValue.h"
#include "base/Prompter.h"
#include "base/VarnexError.h"
#include "gui/TypedDateTime.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QRadioButton>
#include <QPainter>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QVBoxLayout>

#include <functional>

namespace {
// Disconnects each stored connection and empties the list, so a new binding starts with none.
void disconnectAll(QList<QMetaObject::Connection> &connections)
{
    for (const auto &c : std::as_const(connections))
        QObject::disconnect(c);
    connections.clear();
}

// Replaces the connections to a bound dataset with ones to dataSet (none when it is null): a move
// to another row and a change of state call rowOrStateChanged, a changed column fieldChanged.
void watchDataSet(QList<QMetaObject::Connection> &connections, SqlDataSet *dataSet, QObject *context,
                  const std::function<void()> &rowOrStateChanged,
                  const std::function<void(const QString &)> &fieldChanged)
{
    // The old connections go first, so a move to another dataset, or to null, leaves no earlier
    // slot running.
    disconnectAll(connections);
    if (!dataSet)
        return;
    // The context object ties each connection to the editor: the connection ends if the editor is
    // destroyed first.
    connections << QObject::connect(dataSet, &SqlDataSet::currentRowChanged, context, rowOrStateChanged);
    connections << QObject::connect(dataSet, &SqlDataSet::stateChanged, context, rowOrStateChanged);
    connections << QObject::connect(dataSet, &SqlDataSet::fieldChanged, context, fieldChanged);
}
} // namespace

// ------------------------------------------------------------------------------------------------
// TzqcxDBEditorBase

// Holds back the mouse, the wheel and the keys that would change the value of an editor that
// takes no input, for editors without a read-only mode of their own (check boxes, lists, radio
// buttons). Moving on (Tab), closing (Escape), the default button (Enter) and the shortcuts pass.
class TzqcxInputGate : public QObject
{
public:
    // owner is the editor's widget, so the gate is deleted along with it.
    TzqcxInputGate(TzqcxDBEditorBase *editor, QObject *owner) : QObject(owner), m_editor(editor) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // While m_holdingInput is false, every event passes.
        if (!m_editor->m_holdingInput)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        // Mouse and wheel input is dropped whole, so a click cannot toggle a check box or pick an
        // item.
        case QEvent::Wheel:
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // Only keys that would change the value are eaten; false lets every other key reach
            // the widget.
            return changesValue(static_cast<QKeyEvent *>(event));
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    static bool changesValue(const QKeyEvent *e)
    {
        switch (e->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Navigation and dialog keys pass, so the form can still be left, closed or submitted.
            return false;
        case Qt::Key_Space:
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_F4:
        case Qt::Key_Select:
            // Space toggles, the arrow and paging keys move a selection, and F4 and Select open a
            // list, so each of these would change the value.
            return true;
        default:
            break;
        }
        // The clipboard and undo shortcuts would change the text, so they are held too; other
        // shortcuts pass.
        if (e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut) || e->matches(QKeySequence::Undo)
            || e->matches(QKeySequence::Redo))
            return true;
        const QString text = e->text();
        // Any other key that types a printable character is held, for example 'a'. A key whose
        // text is empty or not printable passes.
        return !text.isEmpty() && text.at(0).isPrint();
    }

    TzqcxDBEditorBase *m_editor;
};

// The gate is a child of self, so it lives exactly as long as the widget.
TzqcxDBEditorBase::TzqcxDBEditorBase(QWidget *self, QPalette::ColorRole role)
    : FocusColor(0x00, 0x80, 0x00),
      UnFocusedColor(TzqcxFocusController::WindowColor()),
      m_self(self),
      m_role(role),
      m_gate(new TzqcxInputGate(this, self))
{
    // A widget coloured through its Window role is painted by its parent unless it fills its own
    // background, so without this the colour would not show.
    if (role == QPalette::Window)
        self->setAutoFillBackground(true);
    // The gate sees every event of the editor before the widget itself handles it.
    self->installEventFilter(m_gate);
}

TzqcxDBEditorBase::~TzqcxDBEditorBase()
{
    // Dataset connections are cut first, then the controller forgets the editor without sending it
    // anything.
    disconnectAll(m_connections);
    if (m_controller)
        m_controller->ForgetDestroyedControl(m_self);
}

// Meant for child widgets that take input on their own, such as the buttons of a radio group. They
// share the single gate and its flag.
void TzqcxDBEditorBase::HoldBackInputOf(QWidget *widget)
{
    widget->installEventFilter(m_gate);
}

void TzqcxDBEditorBase::setBackground(const QColor &colour)
{
    // A disabled editor keeps the style's disabled look, so it does not pass for an open one.
    QPalette p = m_self->palette();
    p.setColor(QPalette::Active, m_role, colour);
    p.setColor(QPalette::Inactive, m_role, colour);
    m_self->setPalette(p);
}

void TzqcxDBEditorBase::paint(bool focused)
{
    // An unreadable entry overrides both the focus colours and the controller's colours until the
    // problem is cleared.
    if (!m_entryProblem.isEmpty())
        setBackground(zqcxUnreadableColor(focused));
    else
        setBackground(focused ? FocusColor : UnFocusedColor);
}

QColor TzqcxDBEditorBase::Background() const
{
    // zqcxFocusIn uses this to remember the colour an unlinked editor had before it took the
    // focus.
    return m_self->palette().color(m_role);
}

bool TzqcxDBEditorBase::zqcxHasFocus() const
{
    return m_self->hasFocus();
}

void TzqcxDBEditorBase::zqcxRecolour()
{
    // Without a controller or a bound dataset, the colours already held are kept and only
    // repainted.
    if (m_controller && m_controller->Datasource()) {
        const TzqcxControlState state = m_controller->CurrentState();
        FocusColor = m_controller->GetFocusColorForControl(m_self, state);
        UnFocusedColor = m_controller->GetColorForControl(m_self, state);
    }
    // The controller clears the hints of the entries it unmarks; an unreadable entry keeps its own.
    if (!m_entryProblem.isEmpty())
        m_self->setToolTip(m_entryProblem);
    paint(zqcxHasFocus());
}

void TzqcxDBEditorBase::zqcxUnlink()
{
    // The controller has already taken the editor off its list: only forget it.
    m_controller = nullptr;
    // Goes back to the application palette's colour for the role, which is the look of an editor
    // that is not linked.
    setBackground(QApplication::palette(m_self).color(m_role));
}

void TzqcxDBEditorBase::SetFocusController(TzqcxFocusController *controller)
{
    // Setting the same controller again does nothing, so the editor is never linked twice.
    if (controller == m_controller)
        return;
    if (m_controller) {
        TzqcxFocusController *old = m_controller;
        // Cleared before the removal call, so the editor no longer points at the old controller,
        // whatever that call does.
        m_controller = nullptr;
        old->RemoveControlLink(m_self);
    }
    if (!controller) {
        setBackground(QApplication::palette(m_self).color(m_role));
        return;
    }
    m_controller = controller;
    controller->AddControlLink(m_self);
    // Starts from the controller's plain focus and unfocus colours; zqcxRecolour later picks the
    // colours for the current state.
    FocusColor = controller->FocusColor;
    UnFocusedColor = controller->UnfocusColor;
    paint(false);
}

void TzqcxDBEditorBase::zqcxFocusIn()
{
    // An unlinked editor takes its current background as its unfocused colour, so focus-out
    // restores what it had. This is skipped while an entry problem shows, so the warning colour is
    // never remembered.
    if (!m_controller && m_entryProblem.isEmpty())
        UnFocusedColor = Background();
    paint(true);
}

void TzqcxDBEditorBase::zqcxFocusOut()
{
    paint(false);
}

void TzqcxDBEditorBase::SetEntryProblem(const QString &problem)
{
    // An unchanged problem is neither repainted nor reported again, so repeated commits of the
    // same bad text do not repeat the hint.
    if (problem == m_entryProblem)
        return;
    m_entryProblem = problem;
    paint(zqcxHasFocus());
    zqcxTellEntryProblem(m_self, problem);
}

void TzqcxDBEditorBase::ClearEntryProblem()
{
    if (m_entryProblem.isEmpty())
        return;
    m_entryProblem.clear();
    // The tooltip falls back to the controller's validation message for this editor, or to none.
    m_self->setToolTip(m_controller ? m_controller->InvalidEntryMessage(m_self) : QString());
    paint(zqcxHasFocus());
}

// Returns the first editor under root, in findChildren order, whose entry is still unreadable
// after committing; returns null when there is none.
TzqcxDBEditorBase *TzqcxDBEditorBase::CommitEntries(const QWidget *root)
{
    // The editors first: committing one may show or drop a hint window among the children.
    QList<QPointer<QWidget>> editors;
    // findChildren searches recursively, so editors on tab pages that are not showing are
    // committed too.
    const auto widgets = root->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        // Editors are collected as guarded pointers and committed in a second pass, because
        // committing one editor can delete widgets the search found.
        if (dynamic_cast<TzqcxDBEditorBase *>(w))
            editors << w;
    }
    TzqcxDBEditorBase *first = nullptr;
    for (const QPointer<QWidget> &w : std::as_const(editors)) {
        // An editor whose guarded pointer was nulled by such a deletion is skipped.
        auto *editor = w ? dynamic_cast<TzqcxDBEditorBase *>(w.data()) : nullptr;
        if (!editor)
            continue;
        editor->CommitEntry();
        // Every editor is committed even after the first problem is found, so all unreadable
        // entries are marked.
        if (!first && !editor->EntryProblem().isEmpty())
            first = editor;
    }
    return first;
}

void TzqcxDBEditorBase::RequireReadableEntries(const QWidget *root)
{
    // Example: an unreadable date on a second tab page brings that page forward, focuses the date
    // and throws its problem as the error message.
    if (TzqcxDBEditorBase *unreadable = CommitEntries(root)) {
        TzqcxFocusController::ShowControl(unreadable->m_self);
        throw VarnexError(unreadable->EntryProblem());
    }
}

void TzqcxDBEditorBase::SetAlwaysReadOnly(bool readOnly)
{
    m_alwaysReadOnly = readOnly;
    updateInputState();
}

bool TzqcxDBEditorBase::TakesInput() const
{
    // An editor with no dataset bound always takes input.
    if (!m_dataSet)
        return true;
    // Input is taken only when the dataset is open, the column is writable, and the dataset is
    // either editing or edits automatically on the first write.
    return m_dataSet->isActive() && m_dataSet->isFieldWritable(m_field)
        && (m_dataSet->isEditing() || m_dataSet->autoEdit());
}

void TzqcxDBEditorBase::updateInputState()
{
    ShowInputState(TakesInput());
}

void TzqcxDBEditorBase::rowOrStateChanged()
{
    // The input state is refreshed on every row or state change, before any reload.
    updateInputState();
    // An entry of the officer that is not in the row yet stays when typing elsewhere puts the row
    // into edit state; another row, a post or a cancel shows the column again.
    if (m_updating || (m_dataSet && m_dataSet->state() == SqlDataSet::dsEdit && HoldsUnwrittenEntry()))
        return;
    // When m_updating is set, this editor's own write caused the change, so the value shown is
    // already the one written.
    ReloadField();
}

void TzqcxDBEditorBase::SetDataBinding(SqlDataSet *dataSet, const QString &fieldName)
{
    m_dataSet = dataSet;
    m_field = fieldName;
    // The column's own change is matched without regard to case, and it is ignored while this
    // editor is writing.
    watchDataSet(
        m_connections, dataSet, m_self, [this]() { rowOrStateChanged(); },
        [this](const QString &name) {
            if (!m_updating && name.compare(m_field, Qt::CaseInsensitive) == 0)
                ReloadField();
        });
    // The edit rules decide TakesInput, so a change to them refreshes only the input state, not
    // the value.
    if (dataSet)
        m_connections << QObject::connect(dataSet, &SqlDataSet::editRulesChanged, m_self, [this]() { updateInputState(); });
    updateInputState();
    // The input state is set first, so the value appears in an editor that is already read-only or
    // open.
    ReloadField();
}

void TzqcxDBEditorBase::ReloadField()
{
    // The value stays empty when no dataset is bound, the dataset is closed or the column is
    // missing; ShowFieldValue shows that as blank.
    QVariant v;
    if (m_dataSet && m_dataSet->isActive() && m_dataSet->hasField(m_field))
        v = m_dataSet->value(m_field);
    // m_updating stops the widget's change signals from writing the reloaded value back.
    m_updating = true;
    // A reload drops any unreadable-entry warning, because the text now comes from the field.
    ClearEntryProblem();
    ShowFieldValue(v);
    m_updating = false;
}

bool TzqcxDBEditorBase::WriteField(const QVariant &value)
{
    // Refuses to write during a reload or without an open dataset; false tells the caller that
    // nothing was stored.
    if (m_updating || !m_dataSet || !m_dataSet->isActive())
        return false;
    if (!TakesInput()) {
        // Input that slipped past a read-only editor changes nothing and raises nothing.
        ReloadField();
        return false;
    }
    m_updating = true;
    try {
        // Enters edit state first, so a dataset that edits automatically accepts the first
        // keystroke.
        if (!m_dataSet->isEditing())
            m_dataSet->edit();
        m_dataSet->setValue(m_field, value);
    } catch (const VarnexError &e) {
        // m_updating is reset before ReloadField, which sets and clears it itself. The stored
        // value then replaces the rejected one, and the dataset's message is shown.
        m_updating = false;
        ReloadField();
        Prompter::current().error(QStringLiteral("Error"), e.message());
        return false;
    }
    m_updating = false;
    return true;
}

// ------------------------------------------------------------------------------------------------
// Text edits

TzqcxDBTextEdit::TzqcxDBTextEdit(QWidget *parent) : TzqcxFocusColouredEditor(parent, QPalette::Base)
{
    // The upper-case path rewrites the text and puts the cursor back where it was. setText clears
    // the modified flag, so it is set again afterwards.
    connect(this, &QLineEdit::textEdited, this, [this]() {
        if (m_upperCase) {
            const QString upper = text().toUpper();
            if (upper != text()) {
                const int position = cursorPosition();
                setText(upper);
                setCursorPosition(position);
                setModified(true);
            }
        }
        // Editors that write while typing commit every edit; the others wait for editingFinished.
        if (WritesWhileTyping())
            commitText();
    });
    connect(this, &QLineEdit::editingFinished, this, &TzqcxDBTextEdit::PostEditValue);
}

void TzqcxDBTextEdit::PostEditValue()
{
    // Commits at the finish only when something was typed, or when an unreadable entry still shows
    // and must be checked again.
    if (!WritesWhileTyping() && (isModified() || !EntryProblem().isEmpty()))
        commitText();
}

bool TzqcxDBTextEdit::HoldsUnwrittenEntry() const
{
    // An unfinished typed entry counts as unwritten only for editors that put off the write.
    return TzqcxDBEditorBase::HoldsUnwrittenEntry() || (!WritesWhileTyping() && isModified());
}

void TzqcxDBTextEdit::ShowInputState(bool takesInput)
{
    setReadOnly(ReadOnlyWanted(takesInput));
}

void TzqcxDBTextEdit::commitText()
{
    if (isReadOnly())
        return;
    QString problem;
    // ValueFromText sets problem for text it cannot read; this base version accepts any text.
    const QVariant v = ValueFromText(text(), &problem);
    if (!problem.isEmpty()) {
        // Kept as typed (and still modified), so that the officer corrects it and nothing is lost.
        SetEntryProblem(problem);
        return;
    }
    // A failed write leaves the text modified, so the next finish tries again.
    if (WriteField(v)) {
        setModified(false);
        // A finished entry is shown as it is stored (a date typed 11/12/26 reads 11/12/2026).
        if (!WritesWhileTyping())
            ReloadField();
    }
}

QVariant TzqcxDBTextEdit::ValueFromText(const QString &text, QString *problem) const
{
    // Empty text means NULL; any other text is stored as it stands, without trimming.
    problem->clear();
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QString TzqcxDBTextEdit::TextFromValue(const QVariant &value) const
{
    if (FieldValue::isNull(value))
        return QString();
    // Byte-array columns are decoded as UTF-8 rather than shown through QVariant's own conversion.
    if (value.metaType().id() == QMetaType::QByteArray)
        return QString::fromUtf8(value.toByteArray());
    return value.toString();
}

void TzqcxDBTextEdit::ShowFieldValue(const QVariant &value)
{
    const QString t = TextFromValue(value);
    // The text is replaced only when it differs, so reloading the same value does not move the
    // cursor.
    if (t != text())
        setText(t);
    // Cleared in every case, because the shown text now matches the stored value.
    setModified(false);
}

namespace {
// The "…" of a button edit as an icon: a line edit shows its actions by their icons only.
QIcon ellipsisIcon(const QWidget &owner)
{
    // Sized from the font height, so the dots scale with the text. Example: a 16-pixel line gives
    // a 32-pixel square with dots of radius 2.56 centred at x 7.2, 16 and 24.8 and y 20.
    const int side = owner.fontMetrics().height();
    QPixmap picture(side * 2, side * 2); // drawn at twice the size for sharp high-density screens
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(owner.palette().color(QPalette::Text));
    const qreal radius = side * 0.16;
    for (int i = -1; i <= 1; ++i)
        painter.drawEllipse(QPointF(side + i * side * 0.55, side * 1.25), radius, radius);
    painter.end();
    // A ratio of 2 makes the 2×side pixmap count as side logical pixels.
    picture.setDevicePixelRatio(2.0);
    return QIcon(picture);
}
} // namespace

TzqcxDBButtonEdit::TzqcxDBButtonEdit(QWidget *parent) : TzqcxDBTextEdit(parent)
{
    // addAction places the icon inside the line edit at its trailing end.
    m_button = addAction(ellipsisIcon(*this), QLineEdit::TrailingPosition);
    m_button->setText(QStringLiteral("…"));
    m_button->setToolTip(QStringLiteral("…"));
    connect(m_button, &QAction::triggered, this, &TzqcxDBButtonEdit::buttonClicked);
}

void TzqcxDBButtonEdit::keyPressEvent(QKeyEvent *e)
{
    if (zqcxIsDropDownKey(e)) {
        // A disabled button stops the key from opening the picker, but the key is still eaten.
        if (m_button->isEnabled())
            m_button->trigger();
        e->accept();
        return;
    }
    TzqcxDBTextEdit::keyPressEvent(e);
}

TzqcxDBTimeEdit::TzqcxDBTimeEdit(QWidget *parent) : TzqcxDBTextEdit(parent)
{
    setPlaceholderText(QStringLiteral("hh:mm"));
    setMaxLength(20);
}

QVariant TzqcxDBTimeEdit::ValueFromText(const QString &text, QString *problem) const
{
    problem->clear();
    // Blank or whitespace-only text means NULL.
    if (text.trimmed().isEmpty())
        return QVariant();
    // TypedDateTime reads the time in the current locale; an empty optional means the text cannot
    // be read.
    if (const std::optional<QTime> time = TypedDateTime::readTime(text, QLocale()))
        return *time;
    *problem = QStringLiteral("'%1' is not a time: type the hours and minutes, for example 10:30, 10.30 or 1030.")
                   .arg(text.trimmed());
    // Returns an empty value with problem set, so commitText keeps the typed text and shows the
    // problem.
    return QVariant();
}

QString TzqcxDBTimeEdit::TextFromValue(const QVariant &value) const
{
    if (FieldValue::isNull(value))
        return QString();
    const QTime t = value.metaType().id() == QMetaType::QDateTime ? value.toDateTime().time() : value.toTime();
    // Seconds are shown only when they are nonzero. Example: 10:30:00 shows as 10:30, and 10:30:15
    // shows as 10:30:15.
    return t.toString(t.second() ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
}

// ------------------------------------------------------------------------------------------------
// Memo

TzqcxDBMemo::TzqcxDBMemo(QWidget *parent) : TzqcxFocusColouredEditor(parent, QPalette::Base)
{
    connect(this, &QPlainTextEdit::textChanged, this, [this]() {
        // m_limiting skips the change made by the trimming itself; reloads and read-only text
        // write nothing.
        if (m_limiting || Updating() || isReadOnly())
            return;
        limitLength();
        const QString t = toPlainText();
        // Every change is written at once, and an emptied memo is written as NULL.
        WriteField(t.isEmpty() ? QVariant() : QVariant(t));
    });
}

void TzqcxDBMemo::limitLength()
{
    const int length = int(toPlainText().size());
    // A text already longer than the limit, for example one loaded from the field, may keep its
    // length but may not grow.
    const int allowed = qMax(m_maxLength, m_lastLength);
    if (m_maxLength > 0 && length > allowed) {
        // What was just typed or pasted ends at the cursor: its surplus is taken off there.
        QTextCursor c = textCursor();
        const int end = c.position();
        // Example: with a limit of 10, 8 characters held and 5 pasted, the cursor ends at 13. The
        // surplus of 3 is removed from 10 to 13, leaving the first 2 pasted characters. The start
        // is clamped at 0.
        const int from = qMax(0, end - (length - allowed));
        m_limiting = true;
        c.setPosition(from);
        c.setPosition(from + (length - allowed), QTextCursor::KeepAnchor);
        c.removeSelectedText();
        setTextCursor(c);
        m_limiting = false;
    }
    // The length after trimming becomes the allowance for the next change.
    m_lastLength = int(toPlainText().size());
}

void TzqcxDBMemo::ShowFieldValue(const QVariant &value)
{
    QString t;
    if (!FieldValue::isNull(value))
        t = value.metaType().id() == QMetaType::QByteArray ? QString::fromUtf8(value.toByteArray()) : value.toString();
    // A loaded value sets the allowance, so a stored text over the limit is not cut on the next
    // keystroke.
    m_lastLength = int(t.size());
    if (t != toPlainText())
        setPlainText(t);
}

// ------------------------------------------------------------------------------------------------
// Check box

TzqcxDBCheckBox::TzqcxDBCheckBox(QWidget *parent) : TzqcxFocusColouredEditor(parent, QPalette::Window)
{
    // clicked comes only from the user, not from setChecked, so a reload writes nothing.
    connect(this, &QCheckBox::clicked, this, [this](bool checked) { WriteField(checked ? ValueChecked : ValueUnchecked); });
}

void TzqcxDBCheckBox::ShowFieldValue(const QVariant &value)
{
    // NULL and any value other than ValueChecked show unchecked.
    setChecked(!FieldValue::isNull(value) && value.toString() == ValueChecked);
}

// ------------------------------------------------------------------------------------------------
// Date edit

TzqcxDBDateEdit::TzqcxDBDateEdit(QWidget *parent)
    : TzqcxDBTextEdit(parent),
      m_entry(
          this, [this]() { return date(); }, [this](QDate day) { setDate(day); })
{
    setPlaceholderText(QStringLiteral("dd/mm/yyyy"));
    setMaxLength(40);
}

void TzqcxDBDateEdit::setDisplayFormat(const QString &format)
{
    m_entry.SetDisplayFormat(format);
    if (!HoldsUnwrittenEntry())
        ReloadField();
}

QDate TzqcxDBDateEdit::date() const
{
    QString problem;
    return m_entry.Read(text(), &problem);
}

void TzqcxDBDateEdit::setDate(const QDate &date)
{
    setText(m_entry.TextOf(date));
    setModified(true);
    // The date is written at once through the finishing path, as a calendar choice is.
    PostEditValue();
}

void TzqcxDBDateEdit::OpenCalendar()
{
    m_entry.OpenCalendar(date());
}

QVariant TzqcxDBDateEdit::ValueFromText(const QString &text, QString *problem) const
{
    const QDate d = m_entry.Read(text, problem);
    if (!d.isValid())
        return QVariant();
    // A timestamp column keeps its time of day.
    QVariant current;
    if (DataSet() && DataSet()->isActive() && DataSet()->hasField(DataField()))
        current = DataSet()->value(DataField());
    if (!FieldValue::isNull(current) && current.metaType().id() == QMetaType::QDateTime)
        return QDateTime(d, current.toDateTime().time());
    return d;
}

QString TzqcxDBDateEdit::TextFromValue(const QVariant &value) const
{
    if (FieldValue::isNull(value))
        return QString();
    return m_entry.TextOf(value.metaType().id() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate());
}

void TzqcxDBDateEdit::ShowInputState(bool takesInput)
{
    TzqcxDBTextEdit::ShowInputState(takesInput);
    // The calendar button follows the read-only state, so a read-only date cannot be changed from
    // the calendar.
    m_entry.CalendarButton()->setEnabled(!isReadOnly());
}

void TzqcxDBDateEdit::keyPressEvent(QKeyEvent *e)
{
    // Calendar keys are consumed here, before the line edit sees them.
    if (TzqcxDateEntry::IsCalendarKey(e)) {
        OpenCalendar();
        return;
    }
    // Delete clears the date.
    if (e->key() == Qt::Key_Delete && !isReadOnly()) {
        setDate(QDate());
        return;
    }
    TzqcxDBTextEdit::keyPressEvent(e);
}

// ------------------------------------------------------------------------------------------------
// Spin and currency edits

TzqcxDBSpinEdit::TzqcxDBSpinEdit(QWidget *parent) : TzqcxFocusColouredEditor(parent, QPalette::Base)
{
    // Whole numbers by default; while decimals is 0 the value is written as a qint64.
    setDecimals(0);
    SetRange(0, 999999999);
    // The special value text shows at the minimum, which SetRange puts one step below the real
    // minimum, so the blank entry reads as a single space.
    setSpecialValueText(QStringLiteral(" "));
    // Starts at the blank entry that stands for NULL.
    setValue(nullValue());
    connect(this, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (Updating() || isReadOnly())
            return;
        // The blank entry writes NULL; with no decimals the value is written as an integer, so
        // 12.0 is stored as 12.
        if (v == nullValue())
            WriteField(QVariant());
        else if (decimals() == 0)
            WriteField(qint64(v));
        else
            WriteField(v);
    });
}

// Example: SetRange(0, 999999999) with a step of 1 gives a spin range of -1 to 999999999, where -1
// is the blank entry.
void TzqcxDBSpinEdit::SetRange(double minimum, double maximum)
{
    // One step below the minimum is the blank entry that stands for NULL.
    setRange(minimum - singleStep(), maximum);
}

void TzqcxDBSpinEdit::ShowFieldValue(const QVariant &value)
{
    setValue(FieldValue::isNull(value) ? nullValue() : value.toDouble());
}

void TzqcxDBSpinEdit::keyPressEvent(QKeyEvent *e)
{
    // Delete blanks the value only when the whole text is selected; otherwise it deletes
    // characters as usual.
    if (e->key() == Qt::Key_Delete && !isReadOnly() && lineEdit()->selectedText() == lineEdit()->text()) {
        setValue(nullValue());
        return;
    }
    // A blank entry shows a space. A caret left before it (a click into the left of the
    // right-aligned entry) would stay in front of the first digit once the space goes, and the
    // next digits would land before it ("2027" read 272): typing into a blank entry replaces it.
    if (!isReadOnly() && value() == nullValue() && !e->text().isEmpty() && e->text().at(0).isPrint())
        lineEdit()->selectAll();
    QDoubleSpinBox::keyPressEvent(e);
}

TzqcxDBCurrencyEdit::TzqcxDBCurrencyEdit(QWidget *parent) : TzqcxDBSpinEdit(parent)
{
    // Two decimals with a step of 0.01, so the blank entry sits at -0.01. SetRange must come after
    // setSingleStep, because it reads the step.
    setDecimals(2);
    setSingleStep(0.01);
    SetRange(0, 999999999.99);
    // Starts blank, because the minimum is the blank entry.
    setValue(minimum());
}

// ------------------------------------------------------------------------------------------------
// Combo boxes

TzqcxDBComboBox::TzqcxDBComboBox(QWidget *parent) : TzqcxFocusColouredEditor(parent, QPalette::Base)
{
    // Editable, so free text can be typed; NoInsert keeps typed text out of the list.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // Reached both by typing and by choosing from the list; an empty text is written as NULL.
    auto write = [this](const QString &t) {
        if (!Updating())
            WriteField(t.isEmpty() ? QVariant() : QVariant(t));
    };
    connect(lineEdit(), &QLineEdit::textEdited, this, write);
    connect(this, &QComboBox::textActivated, this, write);
}

void TzqcxDBComboBox::ShowFieldValue(const QVariant &value)
{
    const QString t = FieldValue::isNull(value) ? QString() : value.toString();
    // The text is replaced only when it differs, so the cursor is not reset.
    if (t != currentText())
        setEditText(t);
}

void TzqcxDBComboBox::ShowInputState(bool takesInput)
{
    // The list is held back, its text is read-only.
    TzqcxDBEditorBase::ShowInputState(takesInput);
    lineEdit()->setReadOnly(ReadOnlyWanted(takesInput));
}

// A list that is not editable is drawn as a button: its face takes the colours.
TzqcxDBImageComboBox::TzqcxDBImageComboBox(QWidget *parent) : TzqcxFocusColouredEditor(parent, QPalette::Button)
{
    // activated fires only on a user choice, not on setCurrentIndex during a reload.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!Updating())
            WriteField(index < 0 ? QVariant() : itemData(index));
    });
}

void TzqcxDBImageComboBox::AddItem(const QString &description, const QVariant &value)
{
    addItem(description, value);
    // Each added item triggers a reload, so the stored value is selected as soon as its item
    // exists.
    ReloadField();
}

void TzqcxDBImageComboBox::ShowFieldValue(const QVariant &value)
{
    int index = -1;
    if (!FieldValue::isNull(value)) {
        for (int i = 0; i < count() && index < 0; ++i) {
            // Items are matched by their text form: an item whose data is 3 matches a stored "3".
            if (itemData(i).toString() == value.toString())
                index = i;
        }
    }
    // An index of -1 leaves no item selected, for NULL or for a value the list does not hold.
    setCurrentIndex(index);
    // A value that is not among the items stays visible instead of looking empty.
    setPlaceholderText(index < 0 && !FieldValue::isNull(value) ? value.toString() : QString());
}

void TzqcxDBImageComboBox::keyPressEvent(QKeyEvent *e)
{
    // Delete empties the choice.
    if (e->key() == Qt::Key_Delete) {
        // The choice is emptied only when NULL was written; Delete is consumed either way.
        if (WriteField(QVariant()))
            setCurrentIndex(-1);
        return;
    }
    QComboBox::keyPressEvent(e);
}

void TzqcxDBLookupComboBox::SetLookupItems(const QList<QPair<QVariant, QString>> &keysAndDescriptions)
{
    // The list is replaced whole, then the stored key is shown again.
    clear();
    for (const auto &item : keysAndDescriptions)
        addItem(item.second, item.first);
    ReloadField();
}

void TzqcxDBLookupComboBox::SetListSource(QAbstractItemModel *model, const QString &keyField,
                                          const QString &descriptionField)
{
    // Connections to the previous model go first, so only the new model can rebuild the list.
    disconnectAll(m_sourceConnections);
    m_source = model;
    m_keyField = keyField;
    m_descriptionField = descriptionField;
    if (model) {
        const auto rebuild = [this]() { rebuildFromSource(); };
        m_sourceConnections << connect(model, &QAbstractItemModel::modelReset, this, rebuild);
        m_sourceConnections << connect(model, &QAbstractItemModel::layoutChanged, this, rebuild);
        m_sourceConnections << connect(model, &QAbstractItemModel::rowsInserted, this, rebuild);
        m_sourceConnections << connect(model, &QAbstractItemModel::rowsRemoved, this, rebuild);
        // Any change to the model rebuilds the whole list.
        m_sourceConnections << connect(model, &QAbstractItemModel::dataChanged, this, rebuild);
    }
    rebuildFromSource();
}

void TzqcxDBLookupComboBox::rebuildFromSource()
{
    // Signals stay blocked while the list is cleared and refilled, and while ReloadField runs at
    // the end of this scope.
    const QSignalBlocker block(this);
    clear();
    const int keyColumn = sourceColumn(m_keyField);
    const int descriptionColumn = sourceColumn(m_descriptionField);
    // Without a key column, nothing is listed.
    if (m_source && keyColumn >= 0) {
        for (int r = 0; r < m_source->rowCount(); ++r) {
            // The EditRole key is what gets written to the field, while the DisplayRole text is
            // what is shown. Example: key 7 with the description North shows as "7 - North".
            const QVariant key = m_source->index(r, keyColumn).data(Qt::EditRole);
            const QString code = m_source->index(r, keyColumn).data(Qt::DisplayRole).toString();
            const QString text = descriptionColumn >= 0
                                     ? code + QStringLiteral(" - ") + m_source->index(r, descriptionColumn).data(Qt::DisplayRole).toString()
                                     : code;
            addItem(text, key);
        }
    }
    ReloadField();
}

int TzqcxDBLookupComboBox::sourceColumn(const QString &field) const
{
    // Returns -1 when there is no model or no field name.
    if (!m_source || field.isEmpty())
        return -1;
    for (int c = 0; c < m_source->columnCount(); ++c) {
        // Columns are found by their header text, compared without regard to case; the first match
        // wins.
        if (m_source->headerData(c, Qt::Horizontal).toString().compare(field, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

// ------------------------------------------------------------------------------------------------
// Radio group

TzqcxDBRadioGroup::TzqcxDBRadioGroup(QWidget *parent)
    : QGroupBox(parent), TzqcxDBEditorBase(this, QPalette::Window), m_group(new QButtonGroup(this))
{
    // The layout is owned by the group box; SetItems adds the buttons to it.
    new QVBoxLayout(this);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        // Ids are indexes into m_values, so a button without a matching value writes nothing.
        if (id >= 0 && id < m_values.size())
            WriteField(m_values[id]);
    });
    // The group counts as focused while one of its buttons has the focus.
    zqcxWatchGroupFocus(this, [this](bool focused) {
        if (focused)
            zqcxFocusIn();
        else
            zqcxFocusOut();
    });
}

void TzqcxDBRadioGroup::SetItems(const QStringList &captions, const QVariantList &values)
{
    for (QAbstractButton *b : m_group->buttons()) {
        // Each old button is taken out of the group before it is deleted.
        m_group->removeButton(b);
        delete b;
    }
    m_values = values;
    for (int i = 0; i < captions.size(); ++i) {
        auto *b = new QRadioButton(captions[i], this);
        // Each button gets the editor's input gate, so a group that takes no input cannot be
        // clicked through its buttons.
        HoldBackInputOf(b);
        layout()->addWidget(b);
        // The button's id is its index, which matches m_values and ShowFieldValue.
        m_group->addButton(b, i);
    }
    ReloadField();
}

int TzqcxDBRadioGroup::ItemIndex() const
{
    // Returns -1 when no button is checked.
    return m_group->checkedId();
}

QRadioButton *TzqcxDBRadioGroup::Button(int index) const
{
    return qobject_cast<QRadioButton *>(m_group->button(index));
}

bool TzqcxDBRadioGroup::zqcxHasFocus() const
{
    QWidget *f = QApplication::focusWidget();
    // True when the focus is on the group box itself or on any widget inside it.
    return f && (f == this || isAncestorOf(f));
}

void TzqcxDBRadioGroup::ShowFieldValue(const QVariant &value)
{
    int index = -1;
    if (!FieldValue::isNull(value)) {
        for (int i = 0; i < m_values.size() && index < 0; ++i) {
            // Values are compared as text; with no match, every button is unchecked.
            if (m_values[i].toString() == value.toString())
                index = i;
        }
    }
    // Exclusive groups cannot uncheck their last button; switch exclusivity off for a moment.
    m_group->setExclusive(false);
    for (QAbstractButton *b : m_group->buttons())
        b->setChecked(m_group->id(b) == index);
    m_group->setExclusive(true);
}

// ------------------------------------------------------------------------------------------------
// Label

TzqcxDBLabel::TzqcxDBLabel(QWidget *parent) : QLabel(parent) {}

void TzqcxDBLabel::SetDataBinding(SqlDataSet *dataSet, const QString &fieldName)
{
    m_dataSet = dataSet;
    m_field = fieldName;
    // Any row, state or field change reloads the label, whichever column changed.
    watchDataSet(m_connections, dataSet, this, [this]() { reload(); }, [this](const QString &) { reload(); });
    reload();
}

void TzqcxDBLabel::reload()
{
    // Shows the dataset's text form of the column; the label is cleared when no dataset is bound,
    // the dataset is closed or the column is missing.
    if (m_dataSet && m_dataSet->isActive() && m_dataSet->hasField(m_field))
        setText(m_dataSet->text(m_field));
    else
        clear();
}
