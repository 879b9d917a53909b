#include "VnField.h"

bool VnField::isSignCharacter(char c)
{
    switch (c) {
    case '~':
    case '=':
    case '>':
    case '<':
    case '%':
    case '*':
        return true;
    default:
        return false;
    }
}

VnField::VnField(const VnString& text)
{
    setText(text);
}

void VnField::setText(const VnString& text)
{
    // Only the first character counts: "<=5" gives the sign "<" and the name "=5".
    if (!text.isEmpty() && isSignCharacter(text.at(0))) {
        m_sign = text.at(0);
        m_name.assign(text.constData() + 1, text.length() - 1);
    } else {
        m_name = text;
    }
}
