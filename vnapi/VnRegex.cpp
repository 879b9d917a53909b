/*
 * Compiles the stored pattern with PCRE2 on every call, runs it once over the subject and copies
 * the captured groups out of the offset vector. The unique_ptr deleters release the compiled code
 * and the match data on each return path.
 */
#include "VnRegex.h"

// Has to come before pcre2.h, which uses it to map the generic names to the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>

namespace {

// Room for the whole match and 33 groups.
constexpr uint32_t kRegexOffsetPairs = 34;

struct RegexCodeFree
{
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};

struct RegexMatchDataFree
{
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

} // namespace

VnRegex::VnRegex(const VnString& pattern, int options)
    : m_pattern(pattern)
    , m_options(options)
{
}

bool VnRegex::match(const VnString& subject, VnStringList& captures)
{
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    std::unique_ptr<pcre2_code, RegexCodeFree> code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(m_pattern.constData()), PCRE2_ZERO_TERMINATED,
                      uint32_t(m_options), &errorCode, &errorOffset, nullptr));
    if (!code) {
        PCRE2_UCHAR message[256];
        if (pcre2_get_error_message(errorCode, message, sizeof message) < 0)
            message[0] = 0;
        m_error = reinterpret_cast<const char*>(message);
        return false;
    }
    std::unique_ptr<pcre2_match_data, RegexMatchDataFree> data(
        pcre2_match_data_create(kRegexOffsetPairs, nullptr));
    if (!data)
        return false;
    // The subject's length is passed, so a zero byte inside it does not end the search; the
    // pattern does end at its first zero byte.
    const int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(subject.constData()),
                               PCRE2_SIZE(subject.length()), 0, 0, data.get(), nullptr);
    if (rc < 0)
        return false;
    // 0 means every pair was filled.
    const int pairs = rc == 0 ? int(kRegexOffsetPairs) : rc;
    const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data.get());
    // Pair 0 is the whole match and is skipped: with rc 3, groups 1 and 2 are added.
    for (int group = 1; group < pairs; ++group) {
        const PCRE2_SIZE start = offsets[2 * group];
        const PCRE2_SIZE end = offsets[2 * group + 1];
        // An unset group still adds an empty string, which keeps later groups in their places.
        if (start == PCRE2_UNSET || end < start)
            captures.add(VnString());
        else
            captures.add(VnString(subject.constData() + start, int(end - start)));
    }
    return true;
}
