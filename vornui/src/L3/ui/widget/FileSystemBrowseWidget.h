#pragma once

#include "ui/widget/Widget.h"

#include "util/Path.h"

#include <QStringList>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace ui::widget {

// A path in a line edit ("pathText"), or in an editable combo box of proposed paths
// ("pathCombo"), with a "Browse..." button that opens the file or directory dialog.
class FileSystemBrowseWidget : public Widget
{
    Q_OBJECT

public:
    explicit FileSystemBrowseWidget(QWidget* parent = nullptr);
    ~FileSystemBrowseWidget() override;

    // The shown text as a path with the widget's flags.
    type::Path path() const;
    // The text as this widget's paths show it.
    QString normalised(const QString& text) const;

    void setComboMode(bool comboMode);
    bool isComboMode() const { return m_comboMode; }
    void setButtonText(const QString& text);
    void setFileMode(bool fileMode) { m_fileMode = fileMode; }
    bool isFileMode() const { return m_fileMode; }
    void setUseNativeSeparators(bool use) { m_useNativeSeparators = use; }
    void setBuildPath(bool buildPath) { m_buildPath = buildPath; }

    QLineEdit* lineEdit() const { return m_text; }
    QComboBox* comboBox() const { return m_combo; }
    QPushButton* browseButton() const { return m_browse; }

signals:
    void browseButtonClicked(bool checked);
    void textChanged(const QString& text);

public slots:
    // Shows the path in both editors; the combo box gains it as its last, current item.
    void setPath(const QString& path);
    // Replaces the combo box's items; the line edit is left alone.
    void setPath(const QStringList& paths);
    void browseFileSystem();

private:
    QComboBox* m_combo;
    QLineEdit* m_text;
    QPushButton* m_browse;
    bool m_comboMode = false;
    bool m_useNativeSeparators = false;
    bool m_buildPath = false;
    bool m_fileMode = false;
};

} // namespace ui::widget
