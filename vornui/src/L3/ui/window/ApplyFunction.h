#pragma once

#include "config/IConfig.h"

#include <QPointer>

namespace ui::window {

// Runs `apply` on the target now and whenever the preference changes; the preferences outlive
// the window's parts, so a change after the target went does nothing.
template<class Target>
void installApplyFunction(config::IConfig* preference, Target* target,
                          void (Target::*apply)(config::IConfig*))
{
    QPointer<Target> guarded(target);
    preference->setApplyFunction([guarded, apply](config::IConfig* changed) {
        if (guarded)
            (guarded->*apply)(changed);
    });
    (target->*apply)(preference);
}

} // namespace ui::window
