#pragma once

#include <QString>
#include <QVector>

namespace plugin {
namespace shell {

// A value as one word of a POSIX shell. Plain values stay as they are; others go in double
// quotes so that $NAME and ${NAME} still expand on the worker, and a leading ~/ stays outside
// them so that it expands too. Every other character reaches the command as typed.
QString quotedWord(const QString& text);

// What the shell makes of one word, expansions aside: the quotes and escapes taken away.
// False, leaving text alone, while a quote of the word is still open.
bool wordText(const QString& word, QString* text);

// Where the words of a command line are: start and length, quotes kept, split at white space
// that no quote or backslash holds. A quote left open runs to the end of the line.
struct WordSpan
{
    int start = 0;
    int length = 0;
};
QVector<WordSpan> wordSpans(const QString& line);

} // namespace shell
} // namespace plugin
