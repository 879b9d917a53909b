#pragma once

namespace ui::util {

// Shows the wait cursor for one scope while a long step blocks the GUI thread. Guards nest:
// each restores only the cursor it set.
class WaitCursorGuard
{
public:
    WaitCursorGuard();
    ~WaitCursorGuard();

    WaitCursorGuard(const WaitCursorGuard&) = delete;
    WaitCursorGuard& operator=(const WaitCursorGuard&) = delete;

private:
    bool m_cursorSet = false;
};

} // namespace ui::util
