#pragma once

#include <QByteArray>

#include <algorithm>

// The bytes of one command: a range of a byte array that the range shares. A walk hands the
// model every command as a range of the script's one copy, so that a model of a million
// commands makes no allocation per command; a command built elsewhere shares its own array.
// It reads like a QByteArray and turns into one where one is needed (a copy, unless the range is
// the whole array).
class CommandBytes {
public:
    CommandBytes() = default;
    // Implicit, so that a byte array stands wherever a command's bytes are expected.
    CommandBytes(const QByteArray &bytes) : buffer(bytes), begin(0), length(bytes.size()) {}
    // The range [begin, begin + length) of buffer, cut to what buffer holds.
    CommandBytes(const QByteArray &buffer, int begin, int length)
        : buffer(buffer), begin(qBound(0, begin, buffer.size())),
          length(qBound(0, length, buffer.size() - this->begin))
    {
    }

    const char *constData() const { return buffer.constData() + begin; }
    int size() const { return length; }
    bool isEmpty() const { return length == 0; }
    char at(int i) const { return constData()[i]; }
    char operator[](int i) const { return at(i); }

    QByteArray toByteArray() const
    {
        if (begin == 0 && length == buffer.size())
            return buffer;
        return QByteArray(constData(), length);
    }
    operator QByteArray() const { return toByteArray(); }
    QByteArray left(int n) const { return mid(0, n); }
    QByteArray mid(int pos, int n = -1) const
    {
        pos = qBound(0, pos, length);
        if (n < 0 || n > length - pos)
            n = length - pos;
        return QByteArray(constData() + pos, n);
    }

    friend bool operator==(const CommandBytes &a, const CommandBytes &b)
    {
        return a.length == b.length &&
               (a.length == 0 ||
                std::equal(a.constData(), a.constData() + a.length, b.constData()));
    }
    friend bool operator!=(const CommandBytes &a, const CommandBytes &b) { return !(a == b); }
    friend bool operator==(const CommandBytes &a, const QByteArray &b)
    {
        return a == CommandBytes(b);
    }
    friend bool operator==(const QByteArray &a, const CommandBytes &b)
    {
        return CommandBytes(a) == b;
    }
    friend bool operator!=(const CommandBytes &a, const QByteArray &b) { return !(a == b); }
    friend bool operator!=(const QByteArray &a, const CommandBytes &b) { return !(a == b); }

private:
    QByteArray buffer;
    int begin = 0;
    int length = 0;
};
Q_DECLARE_TYPEINFO(CommandBytes, Q_MOVABLE_TYPE);
