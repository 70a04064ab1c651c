#include "app/platform/programstart.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <cstdio>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <cstring>

#include "app/render/fonts.h"
#include "common/velmo_version.h"
#include "datastore/udao.h"

namespace {

void PrintUsage(const ProgramUsage& u, FILE* out) {
    std::fprintf(out, "usage: %s %s\n       %s --help | --version\n%s", u.name, u.synopsis, u.name, u.text);
}

}  // namespace

int AnswerBeforeQt(const ProgramUsage& u, int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--")) break;
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            PrintUsage(u, stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--version")) {
            std::printf("%s %s\n", u.name, VELMO_VERSION);
            return 0;
        }
    }
    return -1;
}

bool FileArguments(const ProgramUsage& u, int argc, char** argv, QStringList* files) {
    files->clear();
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        QString a = QString::fromLocal8Bit(argv[i]);
        if (options && a == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (options && a.size() > 1 && a.startsWith('-')) {
            std::fprintf(stderr, "%s: ｵﾌﾟｼｮﾝ '%s' はありません。\n", u.name, argv[i]);
            PrintUsage(u, stderr);
            return false;
        }
        if (files->size() == u.maxFiles) {
            std::fprintf(stderr, "%s: 指定できるﾌｧｲﾙ名は %d つまでです。\n", u.name, u.maxFiles);
            PrintUsage(u, stderr);
            return false;
        }
        // A file's path is made absolute and clean, as the file dialogs give
        // it; the data store keeps any other address as it is typed (its
        // absolute form of a name not from the root is the name itself).
        std::string typed = a.toStdString();
        bool asTyped = a.isEmpty() || (QDir::isRelativePath(a) && AbsoluteDataPath(typed) == typed);
        *files << (asTyped ? a : QFileInfo(a).absoluteFilePath());
    }
    return true;
}

void SetUpProgram(const QString& name) {
#if defined(__GLIBC__)
    // Blocks of 128 KiB and more (the lists and tables of a large structure)
    // come from the system and go back to it when freed. glibc would raise
    // that limit after the first such block is freed and keep the later ones
    // in the heap, whose freed middle a window program then holds until it
    // ends.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    QApplication::setApplicationName(name);
    InstallFontSubstitutions();
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(12);
    QApplication::setFont(font);
}
