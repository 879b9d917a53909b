/*
 * Writes a choice as its list followed by the selection, as in {"a", "b"}, "a", and reads it back
 * as one run of quoted items. Both directions build on QStringListStringConverter, so quoting is
 * the same as for plain lists.
 */
#include "util/pack/ChoiceValueStringConverter.h"

#include "util/ChoiceValue.h"
#include "util/pack/ConverterText.h"
#include "util/pack/QStringListStringConverter.h"

namespace util::pack {

QString ChoiceValueStringConverter::toString(const QVariant& value) const
{
    const ChoiceValue choice = value.value<ChoiceValue>();
    return QStringListStringConverter::writeList(choice.first) + QLatin1String(", ") +
           text::quoted(choice.second);
}

QVariant ChoiceValueStringConverter::fromString(const QString& text, bool* ok) const
{
    QStringList items = QStringListStringConverter::readQuotedItems(text);
    text::reportReadable(ok, !items.isEmpty(), text);
    if (items.isEmpty())
        return QVariant();
    // The selection is written last, so it must come off before the rest becomes the list: a, b, a
    // gives the list a, b with a selected.
    const QString selection = items.takeLast();
    return QVariant::fromValue(ChoiceValue(items, selection));
}

} // namespace util::pack
