#pragma once

#include "VnList.h"

class VnPackage;
using VnPackageList = VnBaseList<VnPackage>;

// One node of the nested name/value package a job keeps in its data text:
// "(" name "=" value children ")", a backslash making the next character literal.
class VnPackage : public VnBase
{
public:
    static constexpr int kClassId = 167;
    int classId() const override { return kClassId; }

    enum ObjectType { Table = 1, List = 2, Value = 4 };

    // Parses from the start of the text; false when it does not begin with "(".
    bool parse(const VnString& text);
    // Parses one node at position and moves position past it.
    bool parse(const VnString& text, int& position);

    const VnString& name() const { return m_name; }
    const VnString& value() const { return m_value; }
    int childCount() const { return m_children.count(); }
    // The child at index, or null; the node keeps ownership.
    VnPackage* child(int index) const { return m_children.at(index); }
    // Value without children, List when the first child has no name, else Table.
    int objectType() const;

private:
    bool parseAt(const VnString& text, int& position, int depth);

    VnString m_name;
    VnString m_value;
    VnPackageList m_children;
};
