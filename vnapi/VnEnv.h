#pragma once

#include "VnRecord.h"
#include "VnStringHash.h"
#include "VnStringList.h"

// The environment of a job: variables as parallel key and value lists, the file creation mask,
// the working folder and mapped drives; wire class id 49.
class VnEnv : public VnRecord<VnEnv>
{
public:
    VN_RECORD(49, "env")

    // Replaces the value of the first equal key (case-sensitive), else appends the pair.
    void set(const VnString& key, const VnString& value);
    // The value of the first equal key, or empty text.
    VnString value(const VnString& key) const;
    // Takes the variables and working folder of the running process; the mounts are kept.
    void capture();
    void copy(const VnEnv& other) { *this = other; }

    const VnStringList& keys() const { return m_keys; }
    const VnStringList& values() const { return m_values; }
    int32_t umask() const { return m_umask; }
    const VnString& cwd() const { return m_cwd; }
    const VnStringHash& mounts() const { return m_mounts; }

    template<class F>
    void fields(F& field)
    {
        field(1, "keys", m_keys);
        field(2, "values", m_values);
        field(3, "umask", m_umask);
        field(4, "cwd", m_cwd);
        field(5, "mounts", m_mounts);
    }

private:
    int indexOf(const VnString& key) const;

    VnStringList m_keys;
    VnStringList m_values;
    int32_t m_umask = 0;
    VnString m_cwd;
    VnStringHash m_mounts;
};
