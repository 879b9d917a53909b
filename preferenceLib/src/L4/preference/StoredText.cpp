#include "preference/StoredText.h"

#include "util/Constants.h"
#include "util/StringHelpers.h"

#include <QStringList>

namespace preference {

namespace {

// Both quote tokens start with this. The store's texts never hold a bare quote, so a quote
// right after the pipes marks a token the value itself held; rows without one read as ever.
const QString TOKEN_START = QStringLiteral("||INVERTED_COMMA");
const QString KEPT_TOKEN_START = QStringLiteral("||'INVERTED_COMMA");

} // namespace

QString storedText(const QString& text)
{
    QStringList parts = text.split(TOKEN_START);
    for (QString& part : parts)
        part = ::util::encodeQuotes(part);
    return parts.join(KEPT_TOKEN_START);
}

// Read from the left, one token or character at a time: replacing each token all over the
// text would also find tokens that a token's pipes and the text after it only seem to make.
QString textOfStored(const QString& stored)
{
    if (!stored.contains(TOKEN_START) && !stored.contains(KEPT_TOKEN_START))
        return stored;
    QString text;
    text.reserve(stored.size());
    const int size = stored.size();
    int i = 0;
    while (i < size) {
        if (stored.at(i) == QLatin1Char('|')) {
            const QStringRef rest = stored.midRef(i);
            if (rest.startsWith(INVERTED_COMMAS_TOKEN)) {
                text += QLatin1Char('"');
                i += INVERTED_COMMAS_TOKEN.size();
                continue;
            }
            if (rest.startsWith(INVERTED_COMMA_TOKEN)) {
                text += QLatin1Char('\'');
                i += INVERTED_COMMA_TOKEN.size();
                continue;
            }
            if (rest.startsWith(KEPT_TOKEN_START)) {
                text += TOKEN_START;
                i += KEPT_TOKEN_START.size();
                continue;
            }
        }
        text += stored.at(i);
        ++i;
    }
    return text;
}

} // namespace preference
