#pragma once

#include <QStringList>
#include <QWidget>

#include <memory>

namespace Ui {
class ModifyJobWidget;
}

namespace plugin::pack {
class SubmissionPlugin;
}

namespace ui::widget {

// Prepares the modify form of the selected jobs: a copy of the first job's submission plugin
// in modify mode, showing only the base-page fields a modification can change. Never shown.
class ModifyJobWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ModifyJobWidget(const QStringList& jobIds, QWidget* parent = nullptr);
    ~ModifyJobWidget() override;

    // Returns when the modal form has closed.
    void startModification();
    std::shared_ptr<plugin::pack::SubmissionPlugin> plugin() const { return m_plugin; }

private:
    ::Ui::ModifyJobWidget* m_ui;
    QStringList m_jobIds;
    std::shared_ptr<plugin::pack::SubmissionPlugin> m_plugin;
};

} // namespace ui::widget
