#pragma once

#include <QString>

#include <functional>

namespace ui::util {

// Asks a yes/no question before a consequential action, unless the user ticked "don't show
// again" for this settings key earlier; then the action runs at once. The tick is stored the
// moment it changes, whichever button is pressed afterwards.
void confirmWithDontAsk(const QString& title, const QString& text, const QString& informativeText,
                        const QString& key, const std::function<void()>& action);

} // namespace ui::util
