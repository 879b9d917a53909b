/*
 * Translates between flag masks and the names of their bits. One parser, shared by the job and
 * client tables, turns text into a mask by looking up each listed name. The worker table is walked
 * the other way, from mask to text.
 */
#include "VnFlags.h"

#include "VnSplit.h"

namespace {

struct VnFlagName
{
    int bit;
    const char* name;
};

// Bit 0x1 has two spellings, so a text with either or both gives 1.
const VnFlagName kVnJobFlagNames[] = {
    {0x1, "uninterruptible"},
    {0x1, "uninterruptable"},
    {0x2, "memory_hard_limit"},
    {0x4, "grid"},
    {0x8, "auto_mount"},
    {0x10, "export_environment"},
    {0x20, "expand"},
    {0x40, "thrifty"},
    {0x100, "host_list"},
    {0x200, "elite"},
    {0x400, "mail"},
    {0x800, "disable_windows_job_object"},
    {0x1000, "disable_cpu_limit"},
    {0x2000, "disable_auto_complete"},
    {0x4000, "auto_wrangling"},
    {0x8000, "p_agenda"},
    {0x10000, "migrate_on_frame_retry"},
    {0x20000, "convert_path"},
    {0x40000, "enable_windows_job_object"},
    {0x80000, "no_defaults"},
};

const VnFlagName kVnClientFlagNames[] = {
    {64, "ssl"},
    {128, "restrict_domain"},
};

// In the order the names are written.
const VnFlagName kVnWorkerFlagNames[] = {
    {0x2, "dynamic"},       {0x1, "dedicated"},       {0x4, "auto_mount"},
    {0x8, "remove_logs"},   {0x10, "load_profile"},   {0x40, "rotate_logs"},
    {0x20, "ssl"},          {0x80, "enable_winbind"}, {0x100, "disable_quickboot"},
    {0x200, "auto_remove"},
};

// N is deduced from the table, so a row can be added without updating a count.
template<size_t N> int vnFlagsFromText(const VnString& text, const VnFlagName (&names)[N])
{
    // A number is returned unmasked, before any name is looked up: "12" gives 12.
    if (text.isInteger())
        return text.toInt();
    VnStringList items;
    vn_split_list(text, items);
    int flags = 0;
    for (int i = 0; i < items.count(); ++i) {
        const VnString& item = *items.at(i);
        // The hits are ORed together: "ssl,restrict_domain" in the client table gives 64 | 128 =
        // 192.
        for (const VnFlagName& entry : names) {
            if (item == VnString(entry.name))
                flags |= entry.bit;
        }
    }
    return flags;
}

} // namespace

int vn_job_flags_from_string(const VnString& text)
{
    return vnFlagsFromText(text, kVnJobFlagNames);
}

int vn_client_flags_from_string(const VnString& text)
{
    return vnFlagsFromText(text, kVnClientFlagNames);
}

VnString vn_worker_flags_to_string(int flags)
{
    VnStringList names;
    for (const VnFlagName& entry : kVnWorkerFlagNames) {
        // Bits without a row are dropped; 0x22 gives "dynamic,ssl".
        if (flags & entry.bit)
            names.add(VnString(entry.name));
    }
    return names.isEmpty() ? VnString("0") : names.join(VnString(","));
}
