// The start of the two window programs, Velmo and Velmo1_2: what they answer
// before Qt needs a display (--help, --version), the file names a desktop or
// a shell passes them, and what they set up once their QApplication exists.
#pragma once
#include <QString>
#include <QStringList>

struct ProgramUsage {
    const char* name;      // "Velmo"
    const char* synopsis;  // "[FILE]"
    const char* text;      // what the program does with its arguments, ending in a line break
    int maxFiles;
};

// --help (-h) or --version among the arguments: prints the answer on standard
// output and returns 0. Otherwise returns -1 and the program goes on to make
// its QApplication.
int AnswerBeforeQt(const ProgramUsage& usage, int argc, char** argv);

// The file names among the arguments once QApplication has taken its own
// options (-style, -platform ...) out of them, each made absolute; a server
// URI stays as it is. After "--" every argument is a name. An unknown option
// or too many names: prints why and the usage on standard error and returns
// false.
bool FileArguments(const ProgramUsage& usage, int argc, char** argv, QStringList* files);

// The program's name and the design font "ＭＳ Ｐゴシック", 12 pixels, mapped to the
// installed IPA fonts. No application display name is set: Qt would add it to
// every window caption and box title, and those are the program's own.
// Large blocks of memory go back to the system when they are freed.
void SetUpProgram(const QString& name);
