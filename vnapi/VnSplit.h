#pragma once

#include "VnStringList.h"

// Pieces between top-level commas; quotes and braces protect commas and are kept; trimmed.
void vn_split_list(const VnString& text, VnStringList& out);
// Pieces between separators; a last empty piece is dropped.
void vn_split_at(const VnString& text, char separator, VnStringList& out);
void vn_split_tabs(const VnString& text, VnStringList& out);
// key=value; white space is dropped from the key. False when the text holds no "=".
bool vn_split_key_value(const VnString& text, VnString& key, VnString& value);
// head before the first ".", tail after it.
void vn_split_at_dot(const VnString& text, VnString& head, VnString& tail);
// Operator, word and string tokens of a filter expression.
void vn_tokenize_expression(const VnString& text, VnStringList& out);
// Comma, word, quoted and braced tokens.
void vn_tokenize_list(const VnString& text, VnStringList& out);

// Whether text is exactly `groups` runs of digits in `base` (10 or 16), each at most
// maxValue, separated by single separator characters, with nothing before or after.
bool vn_is_digit_groups(const VnString& text, char separator, int base, int groups, int maxValue);
