#pragma once

#include <QByteArray>
#include <QIODevice>

#include <utility>

// A file made as it is read: a head, one unit repeated, a tail, so that a file far larger than
// the test wants to hold can be read. It tells how far into the file it has given bytes; it can
// go back, as a file can.
class RepeatedBytes : public QIODevice
{
public:
    RepeatedBytes(QByteArray head, QByteArray unit, qint64 count, QByteArray tail)
        : m_head(std::move(head)), m_unit(std::move(unit)), m_tail(std::move(tail)),
          m_size(m_head.size() + m_unit.size() * count + m_tail.size())
    {
        open(QIODevice::ReadOnly);
    }
    qint64 size() const override { return m_size; }
    qint64 given() const { return m_furthest; }
    bool seek(qint64 pos) override
    {
        if (!QIODevice::seek(pos))
            return false;
        m_at = pos;
        return true;
    }

protected:
    qint64 readData(char *data, qint64 max) override
    {
        const qint64 bodyEnd = m_size - m_tail.size();
        qint64 n = 0;
        for (; n < max && m_at < m_size; ++n, ++m_at) {
            if (m_at < m_head.size())
                data[n] = m_head.at(m_at);
            else if (m_at < bodyEnd)
                data[n] = m_unit.at((m_at - m_head.size()) % m_unit.size());
            else
                data[n] = m_tail.at(m_at - bodyEnd);
        }
        m_furthest = qMax(m_furthest, m_at);
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_head, m_unit, m_tail;
    qint64 m_size;
    qint64 m_at = 0;
    qint64 m_furthest = 0;
};
