// Runs a fuzz target once over given files and directories, without libFuzzer: the ordinary test
// build replays the seeds and every saved finding this way.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>

// main sets the target up once, then passes each argument's files through runFile, which hands the
// whole content to the target. An unreadable file makes the exit code 1, but the rest still run.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

bool runFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return false;
    }
    const QByteArray bytes = file.readAll();
    // Printed before the call: if the target aborts, the last such line names the input that did
    // it.
    std::fprintf(stderr, "running %s\n", qPrintable(path));
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()),
                           size_t(bytes.size()));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    LLVMFuzzerInitialize(&argc, &argv);
    int ran = 0;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        if (QFileInfo(path).isDir()) {
            // Sorted by name for a repeatable order; subdirectories are not entered.
            const QStringList names = QDir(path).entryList(QDir::Files, QDir::Name);
            for (const QString &name : names) {
                // runFile stands left of &&, so an earlier failure cannot skip it.
                ok = runFile(QDir(path).filePath(name)) && ok;
                ++ran;
            }
        } else {
            ok = runFile(path) && ok;
            ++ran;
        }
    }
    std::printf("%d inputs ran\n", ran);
    return ok ? 0 : 1;
}
