/*
 * Adds a date picker to a given line edit: a calendar button at the line's end, a reader that
 * checks the range, and a popup calendar. The owner supplies shownDate, which is asked on each
 * press, and picked, which is called with the chosen day. Read and TextOf convert between text and
 * dates using m_format and the range m_minimum to m_maximum. SetDateRange's limits also bound the
 * calendar each time it opens.
 */
#include "gui/ZQCXDateEntry.h"
#include "gui/ZQCXEditorFocus.h"

#include "base/Clock.h"
#include "gui/TypedDateTime.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A small leaf of a calendar, drawn in the text colour so that it suits any style.
QIcon calendarIcon(const QWidget &owner)
{
    return zqcxDrawnIcon(owner, [](QPainter &painter, qreal side, const QColor &ink) {
        // The leaf sits inside the square of twice side: with side 10 it spans x 3 to 17 and y 4
        // to 17, leaving room for the pen.
        const QRectF leaf(side * 0.3, side * 0.4, side * 1.4, side * 1.3);
        painter.setPen(QPen(ink, side * 0.12));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(leaf, side * 0.12, side * 0.12);
        // A filled band across the top, then two rows of three small squares below it.
        painter.fillRect(QRectF(leaf.left(), leaf.top(), leaf.width(), side * 0.35), ink);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 3; ++column)
                painter.drawRect(QRectF(leaf.left() + side * (0.22 + column * 0.38),
                                        leaf.top() + side * (0.55 + row * 0.35), side * 0.2, side * 0.2));
        }
    });
}

QString rangeText(const QDate &date)
{
    // A fixed day/month/year form for the range message, whatever m_format is.
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace

TzqcxDateEntry::TzqcxDateEntry(QLineEdit *edit, std::function<QDate()> shownDate, std::function<void(QDate)> picked)
    : m_edit(edit), m_picked(std::move(picked))
{
    // The action belongs to the line edit, so the button goes when the line does.
    m_button = edit->addAction(calendarIcon(*edit), QLineEdit::TrailingPosition);
    m_button->setText(QStringLiteral("Calendar"));
    m_button->setToolTip(QStringLiteral("Choose the date from a calendar (F4)"));
    // shownDate is moved into the lambda and called on each press, so the calendar opens on the
    // date the line holds then, not at construction.
    QObject::connect(m_button, &QAction::triggered, edit, [this, shownDate = std::move(shownDate)]() { OpenCalendar(shownDate()); });
}

void TzqcxDateEntry::SetDateRange(const QDate &minimum, const QDate &maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
}

QString TzqcxDateEntry::TextOf(const QDate &date) const
{
    // An invalid date shows as an empty line.
    return date.isValid() ? QLocale().toString(date, m_format) : QString();
}

QDate TzqcxDateEntry::Read(const QString &text, QString *problem) const
{
    problem->clear();
    if (text.trimmed().isEmpty())
        return QDate();
    const std::optional<QDate> date = TypedDateTime::readDate(text, QLocale(), Clock::instance().today().year());
    if (!date) {
        *problem = QStringLiteral("'%1' is not a date: type the day, month and year, for example 11/12/2026, "
                                  "11/12/26 or 11 Dec 2026.")
                       .arg(text.trimmed());
        return QDate();
    }
    // A date that reads but falls outside the range is refused with both limits named, rather than
    // moved into the range.
    if (*date < m_minimum || *date > m_maximum) {
        *problem = QStringLiteral("'%1' is outside the dates this field takes (%2 to %3).")
                       .arg(text.trimmed(), rangeText(m_minimum), rangeText(m_maximum));
        return QDate();
    }
    return *date;
}

void TzqcxDateEntry::OpenCalendar(const QDate &shown)
{
    // A read-only or disabled line opens no calendar, whether from the button or the key.
    if (m_edit->isReadOnly() || !m_edit->isEnabled())
        return;
    // A Qt::Popup frame closes itself on a click outside it, and WA_DeleteOnClose then frees it
    // together with the calendar.
    auto *popup = new QFrame(m_edit, Qt::Popup);
    popup->setObjectName(QStringLiteral("calendarPopup"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *calendar = new QCalendarWidget(popup);
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setDateRange(m_minimum, m_maximum);
    calendar->setGridVisible(true);
    const QDate today = Clock::instance().today();
    // Opens on the editor's date, or on today when the editor holds none.
    calendar->setSelectedDate(shown.isValid() ? shown : today);
    layout->addWidget(calendar);
    // The popup is closed before the owner hears of the day. It is the connections' context, so
    // they end with it.
    const auto choose = [this, popup](QDate day) {
        popup->close();
        m_picked(day);
    };
    QObject::connect(calendar, &QCalendarWidget::clicked, popup, choose);
    // Both a mouse click and activated (Enter or a double-click) choose the day.
    QObject::connect(calendar, &QCalendarWidget::activated, popup, choose);
    popup->adjustSize();
    // Placed just below the line, with its left edge at the line's left edge.
    popup->move(m_edit->mapToGlobal(QPoint(0, m_edit->height())));
    popup->show();
    // The calendar takes the focus at once, so arrows and Enter work without a click.
    calendar->setFocus(Qt::PopupFocusReason);
}

bool TzqcxDateEntry::IsCalendarKey(const QKeyEvent *e)
{
    return zqcxIsDropDownKey(e);
}
