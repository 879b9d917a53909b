#pragma once

#include "VnAddress.h"
#include "VnRecord.h"
#include "VnStringHash.h"
#include "VnStringList.h"

// A configuration in vn.conf form: options by name, kept in order of first appearance; wire
// class id 50 (a daemon's configuration travels in replies).
//
// The file format: "#" comments to the end of the line, "[section]" headers that are ignored
// (all keys share one name space), and key = value lines. Blanks inside a key are dropped.
// A value is 'single-quoted' or "double-quoted" (ends at the quote or the line end), {braced}
// (nested braces, may span lines) or plain (ends at a blank, "#", line end or a byte of 128 and
// above); the rest of its line is skipped. A later key replaces the value and keeps the first
// position.
class VnConfig : public VnRecord<VnConfig>
{
public:
    VN_RECORD(50, "config")

    VnConfig() = default;
    explicit VnConfig(const VnString& path) { read(path); }

    // Reads and parses the file; false when it cannot be opened.
    bool read(const VnString& path);
    // Parses a configuration text as read() does for a file.
    void parse(const VnString& text);
    bool isLoaded() const { return m_loaded; }

    // The value, or a shared empty text when the key is absent.
    const VnString& option(const VnString& key) const;
    bool hasOption(const VnString& key) const;
    VnStringList optionList() const { return m_optionList; }
    void setOption(const VnString& key, const VnString& value);

    const VnString& name() const { return m_name; }
    const VnAddress& address() const { return m_address; }

    static VnString localHostName();

    // Largest vn.conf read; the rest of a longer file is ignored.
    static constexpr int kMaxFileSize = 4 * 1024 * 1024;

    template<class F>
    void fields(F& field)
    {
        field(1, "address", m_address);
        field(3, "optionlist", m_optionList);
        field(0, "options", m_options);
        field(2, "name", m_name);
    }

private:
    VnAddress m_address;
    VnStringList m_optionList;
    VnStringHash m_options;
    VnString m_name;
    bool m_loaded = false; // not on the wire
};
