#include "script/ThreadCodec.h"

#include <QHash>
#include <QMutex>
#include <QTextCodec>

#include <memory>

namespace {

constexpr int MaxWrappedCodecs = 8;

class OpenConverterCodec : public QTextCodec {
public:
    OpenConverterCodec(QTextCodec *base, int slot)
        : base(base), slot(slot), wrappedName("zelvar-cli " + base->name()), mib(base->mibEnum())
    {
    }

    QByteArray name() const override { return wrappedName; }
    // Asked for every piece of text a walk decodes; the toolkit's codec looks it up by name each
    // time.
    int mibEnum() const override { return mib; }

protected:
    QString convertToUnicode(const char *in, int length, ConverterState *state) const override
    {
        if (state)
            return base->toUnicode(in, length, state);
        ConverterState &open = openState(2 * slot);
        const QString text = base->toUnicode(in, length, &open);
        // A conversion without a state drops the bytes of a character left unfinished at the
        // end; the open converter keeps them for the next text (and does not count them in
        // remainingChars). A text ending in a byte below 0x80 ends no character early. After
        // any other, one line feed more finishes or rejects what is pending: it comes back
        // alone when nothing was.
        if (length > 0 && static_cast<unsigned char>(in[length - 1]) >= 0x80) {
            const QString probe = base->toUnicode("\n", 1, &open);
            if (probe != QLatin1String("\n"))
                resetState(2 * slot);
        }
        return text;
    }

    QByteArray convertFromUnicode(const QChar *in, int length, ConverterState *state) const override
    {
        if (state)
            return base->fromUnicode(in, length, state);
        // A text ending in half a surrogate pair would leave that half in the converter.
        if (length > 0 && in[length - 1].isHighSurrogate())
            return base->fromUnicode(in, length);
        ConverterState &open = openState(2 * slot + 1);
        return base->fromUnicode(in, length, &open);
    }

private:
    static std::unique_ptr<ConverterState> &stateSlot(int index)
    {
        thread_local std::unique_ptr<ConverterState> states[2 * MaxWrappedCodecs];
        return states[index];
    }
    static ConverterState &openState(int index)
    {
        std::unique_ptr<ConverterState> &state = stateSlot(index);
        if (!state)
            state.reset(new ConverterState);
        return *state;
    }
    static void resetState(int index) { stateSlot(index).reset(); }

    QTextCodec *const base;
    const int slot;
    const QByteArray wrappedName;
    const int mib;
};

} // namespace

QTextCodec *threadFriendlyCodec(QTextCodec *codec)
{
    if (!codec)
        return nullptr;
    static QMutex mutex;
    static QHash<QTextCodec *, QTextCodec *> wrapped;
    const QMutexLocker lock(&mutex);
    const auto found = wrapped.constFind(codec);
    if (found != wrapped.constEnd())
        return found.value();
    if (wrapped.size() >= MaxWrappedCodecs)
        return codec;
    // The toolkit registers the new codec and deletes it when the application ends.
    QTextCodec *const result = new OpenConverterCodec(codec, wrapped.size());
    wrapped.insert(codec, result);
    return result;
}
