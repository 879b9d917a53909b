#pragma once

#include "ui/widget/CodeEditor.h"

namespace plugin::pack {

// The panel editor's colours: white on black, in the text and in the line-number column.
ui::widget::CodeEditorDesign pythonEditorDesign();
// The 13 highlighting rules of Python text in the panel editor, in the order they apply.
QList<ui::widget::SyntaxRule> PythonHighlightRules();

} // namespace plugin::pack
