/*
 * Opens the modify form for a list of jobs with the submission plugin found for the first of them.
 * startModification() looks that plugin up, works on a copy of it, gives the copy all the ids and
 * trims its base pages to the fields of the job-field table before running it. modifiablePages()
 * does the trimming against the label set that modifiableLabels() caches.
 */
#include "ui/widget/ModifyJobWidget.h"

#include "ui_ModifyJobWidget.h"

#include "plugin/pack/JobFieldTable.h"
#include "plugin/pack/SubmissionPlugin.h"
#include "ui/util/ModalDialogs.h"

#include "util/Assert.h"

#include <QSet>

namespace ui::widget {

namespace {

const QString SOURCE = QStringLiteral("vornui/src/L3/ui/widget/modifyJobWidget");

const QSet<QString>& modifiableLabels()
{
    // Built on the first call and kept for the run, so a later change to the labels goes unseen.
    static const QSet<QString> labels = [] {
        const QStringList list = plugin::pack::jobFieldLabels();
        return QSet<QString>(list.cbegin(), list.cend());
    }();
    return labels;
}

// The pages with only the fields the job-field table can change; emptied pages go.
plugin::PagedArgumentMap modifiablePages(const plugin::PagedArgumentMap& pages)
{
    plugin::PagedArgumentMap kept;
    for (const QString& pageName : pages.order) {
        if (kept.hasPage(pageName))
            continue;
        const plugin::ArgumentPage page = pages.page(pageName);
        plugin::ArgumentPage filtered;
        for (const QString& name : page.order) {
            // A field stays if the table lists it, the page has an argument for it and it was not
            // taken already: the order a, x, a with only a in the table gives a single a.
            if (!modifiableLabels().contains(name) || !page.arguments.contains(name) ||
                filtered.arguments.contains(name))
                continue;
            filtered.arguments.insert(name, page.arguments.value(name));
            filtered.order << name;
        }
        if (filtered.order.isEmpty())
            continue;
        kept.pages.insert(pageName, filtered);
        kept.order << pageName;
    }
    return kept;
}

} // namespace

ModifyJobWidget::ModifyJobWidget(const QStringList& jobIds, QWidget* parent)
    : QWidget(parent)
    , m_ui(new ::Ui::ModifyJobWidget)
    , m_jobIds(jobIds)
{
    m_ui->setupUi(this);
}

ModifyJobWidget::~ModifyJobWidget()
{
    delete m_ui;
}

void ModifyJobWidget::startModification()
{
    if (m_jobIds.isEmpty())
        return;
    bool ok = false;
    // Only the first id is parsed, and all of it must be a decimal number: 12a finds no job, just
    // as 0 and -3 do.
    const int first = m_jobIds.first().toInt(&ok, 10);
    // An id that is no job number is never asked for: the farm reads 0 as "every job".
    const auto found = ok && first > 0
                           ? plugin::pack::SubmissionPlugin::findPluginForJob(unsigned(first), true)
                           : nullptr;
    if (!found) {
        ui::util::information(
            parentWidget(), QStringLiteral("Could not modify job"),
            QStringLiteral("Could not modify job.\n\nThis is most probably because it does not "
                           "contain 'package.submitType' or it is an unsupported type.\n\nIf "
                           "this job was submitted using a different app try modifying it "
                           "there."));
        return;
    }
    m_plugin = found->copy();
    found->clearValuesLoaded();
    exception::assertCondition(m_plugin != nullptr, SOURCE, __LINE__,
                               QStringLiteral("Could not copy submission plugin for modification"));
    m_plugin->setModifyMode(true);
    m_plugin->setModifyJobIds(m_jobIds);
    m_plugin->setBasePages(modifiablePages(m_plugin->basePages()));
    // Recorded after the trimming and before run(), so that the baseline covers the pages the form
    // starts with.
    m_plugin->recordModifyBaseline();
    m_plugin->run(QVariant());
}

} // namespace ui::widget
