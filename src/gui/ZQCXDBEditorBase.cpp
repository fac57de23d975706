#include "gui/ZQCXDBEditorBase.h"

#include "base/Prompter.h"
#include "base/VarnexError.h"
#include "gui/ZQCXDataSetWatch.h"
#include "gui/ZQCXEditorFocus.h"

#include <QApplication>
#include <QKeyEvent>

// Holds back the mouse, the wheel and the keys that would change the value of an editor that
// takes no input, for editors without a read-only mode of their own (check boxes, lists, radio
// buttons). Moving on (Tab), closing (Escape), the default button (Enter) and the shortcuts pass;
// a key letter (Alt+letter) of the editor itself only gives it the focus.
class TzqcxInputGate : public QObject
{
public:
    TzqcxInputGate(TzqcxDBEditorBase *editor, QObject *owner) : QObject(owner), m_editor(editor) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_editor->m_holdingInput)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return changesValue(static_cast<QKeyEvent *>(event));
        case QEvent::Shortcut:
            if (auto *widget = qobject_cast<QWidget *>(watched))
                widget->setFocus(Qt::ShortcutFocusReason);
            return true;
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
            return true;
        default:
            break;
        }
        if (e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut) || e->matches(QKeySequence::Undo)
            || e->matches(QKeySequence::Redo))
            return true;
        const QString text = e->text();
        return !text.isEmpty() && text.at(0).isPrint();
    }

    TzqcxDBEditorBase *m_editor;
};

TzqcxDBEditorBase::TzqcxDBEditorBase(QWidget *self, QPalette::ColorRole role)
    : FocusColor(0x00, 0x80, 0x00),
      UnFocusedColor(TzqcxFocusController::WindowColor()),
      m_self(self),
      m_role(role),
      m_gate(new TzqcxInputGate(this, self))
{
    if (role == QPalette::Window)
        self->setAutoFillBackground(true);
    self->installEventFilter(m_gate);
}

TzqcxDBEditorBase::~TzqcxDBEditorBase()
{
    zqcx::disconnectAll(m_connections);
    if (m_controller)
        m_controller->ForgetDestroyedControl(m_self);
}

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
    if (!m_entryProblem.isEmpty())
        setBackground(zqcxUnreadableColor(focused));
    else
        setBackground(focused ? FocusColor : UnFocusedColor);
}

QColor TzqcxDBEditorBase::Background() const
{
    return m_self->palette().color(m_role);
}

bool TzqcxDBEditorBase::zqcxHasFocus() const
{
    return m_self->hasFocus();
}

void TzqcxDBEditorBase::zqcxRecolour()
{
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
    setBackground(QApplication::palette(m_self).color(m_role));
}

void TzqcxDBEditorBase::SetFocusController(TzqcxFocusController *controller)
{
    if (controller == m_controller)
        return;
    if (m_controller) {
        TzqcxFocusController *old = m_controller;
        m_controller = nullptr;
        old->RemoveControlLink(m_self);
    }
    if (!controller) {
        setBackground(QApplication::palette(m_self).color(m_role));
        return;
    }
    m_controller = controller;
    controller->AddControlLink(m_self);
    FocusColor = controller->FocusColor;
    UnFocusedColor = controller->UnfocusColor;
    paint(false);
}

void TzqcxDBEditorBase::zqcxFocusIn()
{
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
    m_self->setToolTip(m_controller ? m_controller->InvalidEntryMessage(m_self) : QString());
    paint(zqcxHasFocus());
}

TzqcxDBEditorBase *TzqcxDBEditorBase::CommitEntries(const QWidget *root)
{
    // The editors first: committing one may show or drop a hint window among the children.
    QList<QPointer<QWidget>> editors;
    const auto widgets = root->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        if (dynamic_cast<TzqcxDBEditorBase *>(w))
            editors << w;
    }
    TzqcxDBEditorBase *first = nullptr;
    for (const QPointer<QWidget> &w : std::as_const(editors)) {
        auto *editor = w ? dynamic_cast<TzqcxDBEditorBase *>(w.data()) : nullptr;
        if (!editor)
            continue;
        editor->CommitEntry();
        if (!first && !editor->EntryProblem().isEmpty())
            first = editor;
    }
    return first;
}

void TzqcxDBEditorBase::RequireReadableEntries(const QWidget *root)
{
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
    if (!m_dataSet)
        return true;
    return m_dataSet->isActive() && m_dataSet->isFieldWritable(m_field)
        && (m_dataSet->isEditing() || m_dataSet->autoEdit());
}

void TzqcxDBEditorBase::updateInputState()
{
    ShowInputState(TakesInput());
}

void TzqcxDBEditorBase::rowOrStateChanged()
{
    updateInputState();
    // An entry of the officer that is not in the row yet stays when typing elsewhere puts the row
    // into edit state; another row, a post or a cancel shows the column again.
    if (m_updating || (m_dataSet && m_dataSet->state() == SqlDataSet::dsEdit && HoldsUnwrittenEntry()))
        return;
    ReloadField();
}

void TzqcxDBEditorBase::SetDataBinding(SqlDataSet *dataSet, const QString &fieldName)
{
    m_dataSet = dataSet;
    m_field = fieldName;
    zqcx::watchDataSet(
        m_connections, dataSet, m_self, [this]() { rowOrStateChanged(); },
        [this](const QString &name) {
            if (!m_updating && name.compare(m_field, Qt::CaseInsensitive) == 0)
                ReloadField();
        });
    if (dataSet)
        m_connections << QObject::connect(dataSet, &SqlDataSet::editRulesChanged, m_self, [this]() { updateInputState(); });
    updateInputState();
    ReloadField();
}

void TzqcxDBEditorBase::ReloadField()
{
    QVariant v;
    if (m_dataSet && m_dataSet->isActive() && m_dataSet->hasField(m_field))
        v = m_dataSet->value(m_field);
    m_updating = true;
    ClearEntryProblem();
    ShowFieldValue(v);
    m_updating = false;
}

bool TzqcxDBEditorBase::WriteField(const QVariant &value)
{
    if (m_updating || !m_dataSet || !m_dataSet->isActive())
        return false;
    if (!TakesInput()) {
        // Input that slipped past a read-only editor changes nothing and raises nothing.
        ReloadField();
        return false;
    }
    m_updating = true;
    try {
        if (!m_dataSet->isEditing())
            m_dataSet->edit();
        m_dataSet->setValue(m_field, value);
    } catch (const VarnexError &e) {
        m_updating = false;
        ReloadField();
        Prompter::current().error(QStringLiteral("Error"), e.message());
        return false;
    }
    m_updating = false;
    return true;
}
