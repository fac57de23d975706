/*
 * Keeps the process-wide current prompter as a plain pointer and falls back to a BatchPrompter
 * made on first use; it also holds the two implementations here. BatchPrompter turns every call
 * into one UTF-8 line, the kind name with an optional title, written to its sink or to standard
 * error, and declines every question and choice. RecordingPrompter appends each call to m_calls
 * and takes answers from three separate queues, so a test queues answers in the order its prompts
 * will come. ScopedPrompter saves and restores the pointer around a scope.
 */
#include "base/Prompter.h"

#include <QIODevice>

#include <cstdio>

namespace {
// Null means the fallback answers; the prompter pointed to stays owned by whoever installed it.
Prompter *g_currentPrompter = nullptr;

BatchPrompter &fallback()
{
    // Built on first call and kept for the rest of the run; with no sink it writes to standard
    // error.
    static BatchPrompter prompter;
    return prompter;
}
} // namespace

QString Prompter::boxText(const QString &text)
{
    // A text of 2000 characters comes back whole; one of 2500 becomes its first 2000 characters
    // and a note of 500 more.
    if (text.size() <= BoxTextLimit)
        return text;
    // Never half a character: a surrogate pair stays whole or goes whole.
    qsizetype cut = BoxTextLimit;
    // If index 1999 holds a high surrogate, the cut moves to 1999 so its low half is not left
    // alone; the note for a 2500-character text then says 501.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut)
        + QStringLiteral("\n\n(The message goes on for %1 more characters; the whole of it is in the program's log.)")
              .arg(text.size() - cut);
}

Prompter &Prompter::current()
{
    return g_currentPrompter ? *g_currentPrompter : fallback();
}

void Prompter::setCurrent(Prompter *prompter)
{
    g_currentPrompter = prompter;
}

QString Prompter::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Information:
        return QStringLiteral("Information");
    case Kind::Warning:
        return QStringLiteral("Warning");
    case Kind::Error:
        return QStringLiteral("Error");
    case Kind::Question:
        return QStringLiteral("Question");
    case Kind::TextInput:
        return QStringLiteral("Input");
    case Kind::SaveFile:
        return QStringLiteral("Save file");
    case Kind::OpenFile:
        return QStringLiteral("Open file");
    }
    // Reached only for a value outside the enumerators, which gets an empty name.
    return {};
}

// Reads the raw pointer rather than current(), so a scope opened before any install puts back
// null, and with it the fallback.
ScopedPrompter::ScopedPrompter(Prompter *prompter) : m_previous(g_currentPrompter)
{
    Prompter::setCurrent(prompter);
}

ScopedPrompter::~ScopedPrompter()
{
    Prompter::setCurrent(m_previous);
}

void BatchPrompter::write(const QString &line)
{
    // The newline is added after encoding, so each call writes exactly one line.
    const QByteArray bytes = line.toUtf8() + '\n';
    if (m_sink) {
        m_sink->write(bytes);
        return;
    }
    // Flushed at once so each line appears in order with other output on standard error.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

void BatchPrompter::message(Kind kind, const QString &title, const QString &text)
{
    QString line = kindName(kind);
    // A Warning titled "Save" with text "X" gives "Warning (Save): X"; an empty title drops the
    // parentheses.
    if (!title.isEmpty())
        line += QStringLiteral(" (%1)").arg(title);
    write(line + QStringLiteral(": ") + text);
}

bool BatchPrompter::question(const QString &title, const QString &text, bool)
{
    // defaultYes is ignored and the answer is always No; confirm and questionWithCancel are not
    // overridden here, so they also come out false and No.
    message(Kind::Question, title, text + QStringLiteral(" [answered No: no one to ask]"));
    return false;
}

std::optional<QString> BatchPrompter::textInput(const QString &title, const QString &label, const QString &, bool)
{
    message(Kind::TextInput, title, label + QStringLiteral(" [cancelled: no one to ask]"));
    return std::nullopt;
}

std::optional<QString> BatchPrompter::saveFileName(const QString &title, const QString &, const QString &filter,
                                                  const QString &)
{
    message(Kind::SaveFile, title, filter + QStringLiteral(" [cancelled: no one to ask]"));
    return std::nullopt;
}

std::optional<QString> BatchPrompter::openFileName(const QString &title, const QString &, const QString &filter)
{
    message(Kind::OpenFile, title, filter + QStringLiteral(" [cancelled: no one to ask]"));
    return std::nullopt;
}

void RecordingPrompter::message(Kind kind, const QString &title, const QString &text)
{
    // The fourth field stays empty for plain messages.
    m_calls.append({kind, title, text, {}});
}

bool RecordingPrompter::question(const QString &title, const QString &text, bool)
{
    m_calls.append({Kind::Question, title, text, {}});
    // An empty queue answers No; a queued Cancel is false too, since only Yes counts.
    return !m_answers.isEmpty() && m_answers.takeFirst() == Answer::Yes;
}

Prompter::Answer RecordingPrompter::questionWithCancel(const QString &title, const QString &text)
{
    m_calls.append({Kind::Question, title, text, {}});
    // Unlike question, a queued Cancel comes back as Cancel.
    return m_answers.isEmpty() ? Answer::No : m_answers.takeFirst();
}

std::optional<QString> RecordingPrompter::textInput(const QString &title, const QString &label,
                                                    const QString &initialText, bool)
{
    // The label is recorded as the text; masked is not recorded.
    m_calls.append({Kind::TextInput, title, label, initialText});
    return m_texts.isEmpty() ? std::nullopt : m_texts.takeFirst();
}

std::optional<QString> RecordingPrompter::saveFileName(const QString &title, const QString &suggestedName,
                                                      const QString &filter, const QString &)
{
    m_calls.append({Kind::SaveFile, title, filter, suggestedName});
    // Save and open choices share m_fileNames, so one queued name goes to whichever choice comes
    // first.
    return m_fileNames.isEmpty() ? std::nullopt : m_fileNames.takeFirst();
}

std::optional<QString> RecordingPrompter::openFileName(const QString &title, const QString &startFolder,
                                                      const QString &filter)
{
    m_calls.append({Kind::OpenFile, title, filter, startFolder});
    return m_fileNames.isEmpty() ? std::nullopt : m_fileNames.takeFirst();
}

QStringList RecordingPrompter::texts() const
{
    QStringList out;
    for (const Call &c : m_calls)
        out << c.text;
    return out;
}

QStringList RecordingPrompter::texts(Kind kind) const
{
    QStringList out;
    for (const Call &c : m_calls)
        if (c.kind == kind)
            out << c.text;
    return out;
}

// Empties the record and all three answer queues, so leftover answers from one test case cannot
// feed the next.
void RecordingPrompter::clear()
{
    m_calls.clear();
    m_answers.clear();
    m_texts.clear();
    m_fileNames.clear();
}
