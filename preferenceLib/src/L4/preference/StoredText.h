#pragma once

#include <QString>

namespace preference {

// A plain text as the central store keeps it: quotes as the shared quote tokens, and a token
// the text itself holds kept apart from them, so that every text reads back as written.
QString storedText(const QString& text);
QString textOfStored(const QString& stored);

} // namespace preference
