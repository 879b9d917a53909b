/*
 * Writes a list as {"a", "b"} and reads it back by looking for double quotes alone, so braces,
 * commas and other text between items do not matter. The two static helpers hold the format and do
 * not need a converter object. An item that text::quoted split into adjacent parts is joined again
 * on reading.
 */
#include "util/pack/QStringListStringConverter.h"

#include "util/pack/ConverterText.h"

namespace util::pack {

QString QStringListStringConverter::writeList(const QStringList& items)
{
    // Even an empty list leaves one quoted stretch, so fromString does not report the text as
    // unreadable.
    if (items.isEmpty())
        return QStringLiteral("{\"\"}");
    QStringList quotedItems;
    for (const QString& item : items)
        quotedItems.append(text::quoted(item));
    return QLatin1Char('{') + quotedItems.join(QLatin1String(", ")) + QLatin1Char('}');
}

QStringList QStringListStringConverter::readQuotedItems(const QString& text)
{
    // After a closing quote, "'\"'\"" continues the same item with a double quote.
    const QString continuation = text::quoteInsideQuotes(QLatin1Char('"')).mid(1);
    QStringList items;
    int open = text.indexOf(QLatin1Char('"'));
    QString item;
    while (open >= 0) {
        const int close = text.indexOf(QLatin1Char('"'), open + 1);
        // An opening quote without a closing one ends the reading, and the unfinished item is
        // dropped.
        if (close < 0)
            break;
        item += text.midRef(open + 1, close - open - 1);
        // The item a"b is written "a"'"'"b". Its first part closes at index 2, the four characters
        // of the continuation follow, and open moves to index 6, the quote that starts the part
        // with b.
        if (text.midRef(close + 1, continuation.size()) == continuation) {
            item += QLatin1Char('"');
            open = close + continuation.size();
            continue;
        }
        // An adjacent quoted part continues the item too (a split store token).
        if (text.midRef(close + 1, 1) == QLatin1String("\"")) {
            // The second quote is at once the opening one of the next part, so "a""b" gives the
            // single item ab.
            open = close + 1;
            continue;
        }
        items.append(item);
        item.clear();
        open = text.indexOf(QLatin1Char('"'), close + 1);
    }
    return items;
}

QString QStringListStringConverter::toString(const QVariant& value) const
{
    if (value.userType() == QMetaType::QVariantList) {
        QStringList items;
        for (const QVariant& item : value.toList())
            items.append(item.toString());
        return writeList(items);
    }
    return writeList(value.toStringList());
}

QVariant QStringListStringConverter::fromString(const QString& text, bool* ok) const
{
    const QStringList items = readQuotedItems(text);
    // A blank text gives an empty list and counts as readable; other text without a quoted item
    // does not.
    text::reportReadable(ok, !items.isEmpty(), text);
    return items;
}

} // namespace util::pack
