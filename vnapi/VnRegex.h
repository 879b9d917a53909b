#pragma once

#include "VnStringList.h"

// A regular expression (Perl syntax), compiled afresh for each match.
class VnRegex
{
public:
    explicit VnRegex(const VnString& pattern, int options = 0);

    // True when the pattern matches somewhere in subject; appends the text of every captured
    // group from the first up to the last that took part (empty for a group that did not).
    bool match(const VnString& subject, VnStringList& captures);

    const VnString& pattern() const { return m_pattern; }
    // The last compile error; empty until one happens.
    const VnString& errorText() const { return m_error; }

private:
    VnString m_pattern;
    VnString m_error;
    int m_options = 0;
};
