/*
 * Keeps variables as two parallel lists in which equal positions belong together; set() and
 * value() find the position through indexOf(), and capture() refills both lists from the process.
 */
#include "VnEnv.h"

#include <cstring>
#include <unistd.h>

extern char** environ;

int VnEnv::indexOf(const VnString& key) const
{
    for (int i = 0; i < m_keys.count(); ++i) {
        if (*m_keys.at(i) == key)
            return i;
    }
    return -1;
}

void VnEnv::set(const VnString& key, const VnString& value)
{
    const int index = indexOf(key);
    if (index < 0) {
        m_keys.add(key);
        m_values.add(value);
        return;
    }
    // A decoded record may carry fewer values than keys.
    while (m_values.count() <= index)
        m_values.add(VnString());
    *m_values.at(index) = value;
}

VnString VnEnv::value(const VnString& key) const
{
    const int index = indexOf(key);
    const VnString* found = index >= 0 ? m_values.at(index) : nullptr;
    // The check also covers a key that has no value at its position; it reads as empty text.
    return found ? *found : VnString();
}

void VnEnv::capture()
{
    m_keys.clear();
    m_values.clear();
    for (char** entry = environ; entry && *entry; ++entry) {
        const char* text = *entry;
        // Only the first '=' splits, so "A=b=c" gives key "A" and value "b=c".
        const char* equals = std::strchr(text, '=');
        if (equals) {
            m_keys.add(VnString(text, int(equals - text)));
            m_values.add(VnString(equals + 1));
        } else {
            m_keys.add(VnString(text));
            m_values.add(VnString());
        }
    }
    char folder[10240];
    // When getcwd() fails, for instance because the path does not fit the buffer, the previous
    // folder stays.
    if (getcwd(folder, sizeof folder))
        m_cwd = folder;
}
